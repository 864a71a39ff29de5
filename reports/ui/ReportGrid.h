// The report grid: a read-only table over a report result that asks for
// more rows as the view scrolls, with a column menu for showing and hiding
// columns. The window feeds rows in; the grid never runs a query itself.
#pragma once

#include <QAbstractTableModel>
#include <QWidget>
#include <functional>

#include "reports/CallsReport.h"

class QTableView;

namespace reports {

class TReportModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using QAbstractTableModel::QAbstractTableModel;

  void SetFormats(TDisplayFormats formats) { formats_ = std::move(formats); }
  const TDisplayFormats& Formats() const { return formats_; }
  // Called when the view wants more rows; Append answers it later.
  void SetMoreRequest(std::function<void()> request) { requestMore_ = std::move(request); }
  void Reset(std::vector<TColumnInfo> columns, std::vector<TRow> rows, bool atEnd);
  void Append(std::vector<TRow> rows, bool atEnd);
  void Clear();
  const TReportTable& Table() const { return table_; }
  bool AtEnd() const { return atEnd_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

 private:
  TReportTable table_;
  TDisplayFormats formats_;
  bool atEnd_ = true;
  bool waiting_ = false;
  std::function<void()> requestMore_;
};

class TFrameReportGrid : public QWidget {
  Q_OBJECT
 public:
  explicit TFrameReportGrid(QWidget* parent = nullptr);
  TReportModel& Model() { return *model_; }
  QTableView* Grid() const { return grid_; }
  // Shows a new result with each column's default width and visibility, or
  // laid out as layout says (its columns first, in its order).
  void ShowResult(std::vector<TColumnInfo> columns, std::vector<TRow> rows, bool atEnd,
                  const std::vector<TColumnInfo>& layout = {});
  // The columns in display order, with visibility as shown.
  std::vector<TColumnInfo> DisplayColumns() const;
  // Shows another model (a descendant that fills itself); the frame takes
  // it over and frees the one it had.
  void UseModel(TReportModel* model);
  // Columns the column menu does not offer (their visibility is the
  // program's to decide).
  void SetFixedColumns(std::vector<std::string> names) { fixedColumns_ = std::move(names); }

 private:
  void ColumnMenu(const QPoint& at);
  TReportModel* model_;
  std::vector<std::string> fixedColumns_;
  QTableView* grid_;
};

}  // namespace reports
