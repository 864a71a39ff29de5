// A read-only Qt model over a TDataSetTable: one grid column per descriptor,
// each with its caption, its width in characters and how it displays a row.
#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <functional>
#include <vector>

#include "reports/DataSetEditor.h"

namespace reports {

struct TGridColumn {
  QString name;      // objectName-like identifier ("CODE", "LIMIT")
  QString caption;
  int widthChars = 0;  // 0: the view's default
  std::function<QString(const TRow&)> display;
  int sortColumn = -1;  // table column clicking the title sorts by (-1: none)
};

class TDataSetTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  TDataSetTableModel(TDataSetTable& table, std::vector<TGridColumn> columns, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  void sort(int column, Qt::SortOrder order) override;

  const std::vector<TGridColumn>& Columns() const { return columns_; }
  int ColumnByName(const QString& name) const;
  TDataSetTable& Table() const { return table_; }

  // The table's rows changed (reopened, filtered, sorted).
  void Reset();

  // Dragging: when set, rows whose drag payload is not empty can be dragged.
  std::function<QMimeData*(const TRow&)> dragPayload;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  QStringList mimeTypes() const override;
  Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

 private:
  TDataSetTable& table_;
  std::vector<TGridColumn> columns_;
};

}  // namespace reports
