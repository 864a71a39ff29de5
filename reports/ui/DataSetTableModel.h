// The report grid's model over a TDataSetTable: one grid column per
// descriptor, each with its caption, its width in characters and its value.
// A column shows a table value formatted like the calls report (money,
// date-time, ...) or a text of its own (the limit, the COR).
#pragma once

#include <QString>

#include <functional>
#include <vector>

#include "reports/DataSetEditor.h"
#include "reports/ui/ReportGrid.h"

namespace reports {

struct TGridColumn {
  QString name;      // objectName-like identifier ("CODE", "LIMIT")
  QString caption;
  int widthChars = 0;  // 0: ten characters
  // A text of the column's own; without one the table value of sortColumn
  // is shown in the report format of kind.
  std::function<QString(const TRow&)> display;
  int sortColumn = -1;  // table column clicking the title sorts by (-1: none)
  TColumnKind kind = TColumnKind::kText;
};

class TDataSetTableModel final : public TReportModel {
  Q_OBJECT
 public:
  TDataSetTableModel(TDataSetTable& table, std::vector<TGridColumn> columns, QObject* parent = nullptr);

  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  void sort(int column, Qt::SortOrder order) override;

  const std::vector<TGridColumn>& Columns() const { return columns_; }
  // The grid's columns as the report grid and the print layout see them.
  std::vector<TColumnInfo> ColumnInfos() const;
  int ColumnByName(const QString& name) const;
  TDataSetTable& DataSet() const { return table_; }

  // The table's rows changed (reopened, filtered, sorted).
  void Reset();

  // Dragging: when set, rows whose drag payload is not empty can be dragged.
  std::function<QMimeData*(const TRow&)> dragPayload;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  QStringList mimeTypes() const override;
  Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

 private:
  std::vector<TRow> Rows() const;

  TDataSetTable& table_;
  std::vector<TGridColumn> columns_;
};

}  // namespace reports
