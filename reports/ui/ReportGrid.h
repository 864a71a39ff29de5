// The report grid: a read-only table over a report result that asks for
// more rows as the view scrolls, with a column menu for showing and hiding
// columns. The window feeds rows in; the grid never runs a query itself.
#pragma once

#include <QAbstractTableModel>
#include <QWidget>
#include <functional>
#include <optional>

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

  // Sorts the rows read so far by a column (stable, nulls first; text by
  // its characters, everything else by value). The next result comes in
  // the report's own order again.
  void sort(int column, Qt::SortOrder order) override;
  // Shows only rows with a text or whole-number cell that contains text
  // (case ignored); empty shows all. Table() keeps every row.
  void SetSearch(const QString& text);
  const QString& Search() const { return search_; }
  // The table row a grid row shows.
  std::size_t TableRow(int row) const {
    return shown_ ? (*shown_)[static_cast<std::size_t>(row)] : static_cast<std::size_t>(row);
  }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

 private:
  bool Matches(const TRow& row) const;
  void Rematch();
  TReportTable table_;
  QString search_;
  std::optional<std::vector<std::size_t>> shown_;  // none: every row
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
  // A click on a column heading sorts by it. With a handler the frame asks
  // it first (the report fetches every row, then sorts); without, it sorts
  // the rows it has.
  void SetSortRequest(std::function<void(int column, Qt::SortOrder order)> request) {
    sortRequest_ = std::move(request);
  }

 private:
  void ColumnMenu(const QPoint& at);
  TReportModel* model_;
  std::vector<std::string> fixedColumns_;
  std::function<void(int, Qt::SortOrder)> sortRequest_;
  QTableView* grid_;
};

}  // namespace reports
