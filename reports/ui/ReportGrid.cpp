/*
 * Backs the report grid with a table model that holds every row read so far and, while a search is
 * set, a list of the table indices that match it. rowCount, data and TableRow all read rows
 * through that list. Rows come in by Reset for a new result and by Append for the next batch after
 * fetchMore has called the request handler; waiting_ keeps the view from asking again until Append
 * answers. Sorting reorders the stored rows themselves and then rebuilds the match list. The frame
 * puts a QTableView over the model, lays out its columns from a saved layout, reads that layout
 * back, and offers a menu to hide or show columns.
 */
#include "reports/ui/ReportGrid.h"

#include "reports/ReportPreset.h"
#include "reports/ui/ReportTexts.h"

#include <QHeaderView>
#include <QMenu>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace reports {

// Replaces columns and rows in one model reset and keeps the current search. Clearing waiting_
// lets the view ask for more rows again, and the match list is rebuilt inside the reset, so the
// view never sees indices into the old rows.
void TReportModel::Reset(std::vector<TColumnInfo> columns, std::vector<TRow> rows, bool atEnd) {
  beginResetModel();
  table_.columns = std::move(columns);
  table_.rows = std::move(rows);
  atEnd_ = atEnd;
  waiting_ = false;
  Rematch();
  endResetModel();
}

// waiting_ and atEnd_ are updated even for an empty batch, so an empty final answer still stops
// further requests.
void TReportModel::Append(std::vector<TRow> rows, bool atEnd) {
  waiting_ = false;
  atEnd_ = atEnd;
  if (rows.empty()) return;
  // With a search active, only matching new rows become grid rows, and their table indices count
  // on from the old row count. Example: 100 stored rows and 5 shown, then a batch of 3 where the
  // first and third match: added is {100, 102} and grid rows 5 to 6 are inserted.
  if (shown_) {
    std::vector<std::size_t> added;
    const std::size_t base = table_.rows.size();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (Matches(rows[i])) added.push_back(base + i);
    }
    for (TRow& row : rows) table_.rows.push_back(std::move(row));
    // Rows that match nothing are still stored, so a later change of search can find them; the
    // view is told nothing.
    if (added.empty()) return;
    const int first = static_cast<int>(shown_->size());
    beginInsertRows({}, first, first + static_cast<int>(added.size()) - 1);
    shown_->insert(shown_->end(), added.begin(), added.end());
    endInsertRows();
    return;
  }
  // Without a search, grid rows are table rows, so the batch goes in right after the last stored
  // row.
  const int first = static_cast<int>(table_.rows.size());
  beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
  for (TRow& row : rows) table_.rows.push_back(std::move(row));
  endInsertRows();
}

void TReportModel::Clear() { Reset({}, {}, true); }

// Looks only at text and integer cells and skips nulls and any cell past the shorter of row and
// columns. The first cell whose text contains the search, case ignored, makes the row match.
bool TReportModel::Matches(const TRow& row) const {
  for (std::size_t c = 0; c < table_.columns.size() && c < row.size(); ++c) {
    const TColumnKind kind = table_.columns[c].kind;
    if (kind != TColumnKind::kText && kind != TColumnKind::kInteger) continue;
    if (db::IsNull(row[c])) continue;
    if (QString::fromStdString(db::AsString(row[c])).contains(search_, Qt::CaseInsensitive)) return true;
  }
  return false;
}

// An empty search leaves no match list, so rowCount and TableRow fall back to the whole table.
// Otherwise every stored row is tested, in table order.
void TReportModel::Rematch() {
  if (search_.isEmpty()) {
    shown_.reset();
    return;
  }
  std::vector<std::size_t> shown;
  for (std::size_t r = 0; r < table_.rows.size(); ++r) {
    if (Matches(table_.rows[r])) shown.push_back(r);
  }
  shown_ = std::move(shown);
}

void TReportModel::SetSearch(const QString& text) {
  // A trimmed text equal to the current search changes nothing and needs no model reset.
  const QString trimmed = text.trimmed();
  if (trimmed == search_) return;
  beginResetModel();
  search_ = trimmed;
  Rematch();
  endResetModel();
}

// Sorts the stored rows in place, so the order of Table() changes too; an out-of-range column is
// ignored.
void TReportModel::sort(int column, Qt::SortOrder order) {
  if (column < 0 || column >= columnCount()) return;
  const auto c = static_cast<std::size_t>(column);
  const bool text = table_.columns[c].kind == TColumnKind::kText;
  // A null sorts before a non-null, and two nulls count as equal. Non-text columns compare as
  // numbers when both cells convert to double, and otherwise by a locale-aware text compare.
  auto less = [c, text](const TRow& a, const TRow& b) {
    const bool aNull = db::IsNull(a[c]), bNull = db::IsNull(b[c]);
    if (aNull || bNull) return aNull && !bNull;
    if (!text) {
      const std::optional<double> x = db::AsDouble(a[c]), y = db::AsDouble(b[c]);
      if (x && y) return *x < *y;
    }
    return QString::fromStdString(db::AsString(a[c])).localeAwareCompare(QString::fromStdString(db::AsString(b[c]))) < 0;
  };
  // The layout signals bracket the reorder so the view remaps its rows. The match list is rebuilt
  // before layoutChanged because its indices point at the old order.
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  if (order == Qt::AscendingOrder) {
    std::stable_sort(table_.rows.begin(), table_.rows.end(), less);
  } else {
    // Descending swaps the arguments instead of reversing the result, so equal keys keep their
    // order and nulls come last.
    std::stable_sort(table_.rows.begin(), table_.rows.end(), [&less](const TRow& a, const TRow& b) { return less(b, a); });
  }
  Rematch();
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int TReportModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return static_cast<int>(shown_ ? shown_->size() : table_.rows.size());
}

int TReportModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(table_.columns.size());
}

// The grid row is mapped through TableRow, so a search shows only matching rows. Text columns
// align left and every other kind aligns right.
QVariant TReportModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const TColumnInfo& column = table_.columns[static_cast<std::size_t>(index.column())];
  if (role == Qt::DisplayRole) {
    return QString::fromStdString(
        CellText(column, table_.rows[TableRow(index.row())][static_cast<std::size_t>(index.column())], formats_));
  }
  if (role == Qt::TextAlignmentRole) {
    return column.kind == TColumnKind::kText ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                             : QVariant(Qt::AlignRight | Qt::AlignVCenter);
  }
  return {};
}

QVariant TReportModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
  if (section < 0 || section >= columnCount()) return {};
  return ui::ReportText(table_.columns[static_cast<std::size_t>(section)].caption);
}

// More rows are offered only at the top level, and only while the result is not at its end, no
// request is pending and a request handler is set.
bool TReportModel::canFetchMore(const QModelIndex& parent) const {
  return !parent.isValid() && !atEnd_ && !waiting_ && requestMore_;
}

// waiting_ is set before the handler runs, so the view cannot start a second request meanwhile;
// Append or Reset clears it.
void TReportModel::fetchMore(const QModelIndex& parent) {
  if (!canFetchMore(parent)) return;
  waiting_ = true;
  requestMore_();
}

// Builds a read-only table view that selects whole rows, over a new model owned by the frame.
// Headings stay clickable while the view's own sorting is off, so clicks go through the handler
// below.
TFrameReportGrid::TFrameReportGrid(QWidget* parent) : QWidget(parent) {
  setObjectName("TFrameReportGrid");
  model_ = new TReportModel(this);
  grid_ = new QTableView(this);
  grid_->setObjectName("grid");
  grid_->setModel(model_);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setAlternatingRowColors(true);
  grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 6);
  grid_->verticalHeader()->hide();
  grid_->horizontalHeader()->setSectionsMovable(true);
  // Sorting by a heading: the frame decides (SetSortRequest), so a
  // partly read report is read whole first.
  grid_->horizontalHeader()->setSectionsClickable(true);
  grid_->horizontalHeader()->setSortIndicatorShown(false);
  connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
    if (grid_->isSortingEnabled()) return;  // the view sorts through the model itself
    // The header has turned its indicator already: first click ascending
    // or the other way round on the same column.
    QHeaderView* header = grid_->horizontalHeader();
    // A click on another column, or the first click after a new result, starts ascending; after
    // that the header's indicator gives the order.
    Qt::SortOrder order = header->sortIndicatorOrder();
    if (!header->isSortIndicatorShown() || header->sortIndicatorSection() != column) {
      order = Qt::AscendingOrder;
      header->setSortIndicator(column, order);
    }
    header->setSortIndicatorShown(true);
    // With a sort handler the frame only passes on the column and order; without one it sorts the
    // rows it already holds.
    if (sortRequest_) sortRequest_(column, order);
    else model_->sort(column, order);
  });
  grid_->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
  grid_->setContextMenuPolicy(Qt::CustomContextMenu);
  grid_->setToolTip(tr("Tip: try right-clicking, resizing or moving columns."));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(grid_);
  // The cells and the headings open the same column menu.
  connect(grid_, &QWidget::customContextMenuRequested, this, &TFrameReportGrid::ColumnMenu);
  connect(grid_->horizontalHeader(), &QWidget::customContextMenuRequested, this, &TFrameReportGrid::ColumnMenu);
}

void TFrameReportGrid::ShowResult(std::vector<TColumnInfo> columns, std::vector<TRow> rows, bool atEnd,
                                  const std::vector<TColumnInfo>& layout) {
  // The display order comes from the saved layout and the new columns, worked out before the
  // columns are moved into the model.
  const std::vector<TColumnInfo> display = ArrangeColumns(layout, columns);
  model_->Reset(std::move(columns), std::move(rows), atEnd);
  // A new result comes in the report's own order.
  grid_->horizontalHeader()->setSortIndicatorShown(false);
  const TDisplayFormats& formats = model_->Formats();
  QHeaderView* header = grid_->horizontalHeader();
  // Widths are in characters; a digit plus a little is a fair character.
  const int charWidth = grid_->fontMetrics().horizontalAdvance(QLatin1Char('0')) + 1;
  // Each display column is found in the model by name and its section moved to its display
  // position; a layout column that the result lacks is skipped.
  for (int v = 0; v < model_->columnCount() && v < static_cast<int>(display.size()); ++v) {
    const TColumnInfo& column = display[static_cast<std::size_t>(v)];
    const int i = model_->Table().ColumnIndex(column.name);
    if (i < 0) continue;
    header->moveSection(header->visualIndex(i), v);
    grid_->setColumnHidden(i, !column.visible);
    int width = std::max(column.width * charWidth + 16,
                         grid_->fontMetrics().horizontalAdvance(ui::ReportText(column.caption)) + 14);
    // Date-times are as wide as their format makes them.
    if (column.kind == TColumnKind::kDateTime) {
      // Date-time columns are at least as wide as a fixed value formatted with the current
      // pattern, plus 14 pixels.
      width = std::max(width, grid_->fontMetrics().horizontalAdvance(QString::fromStdString(
                                  FormatDateTimePattern(formats.dateTime, 46082.99999))) + 14);
    }
    grid_->setColumnWidth(i, width);
  }
}

// Walks the header's visual order back to logical columns, so moved columns come out in the order
// the user sees.
std::vector<TColumnInfo> TFrameReportGrid::DisplayColumns() const {
  std::vector<TColumnInfo> columns;
  const QHeaderView* header = grid_->horizontalHeader();
  // charWidth is at least 1, so the division below is never by zero.
  const int charWidth = std::max(1, grid_->fontMetrics().horizontalAdvance(QLatin1Char('0')) + 1);
  for (int visual = 0; visual < model_->columnCount(); ++visual) {
    const int logical = header->logicalIndex(visual);
    TColumnInfo column = model_->Table().columns[static_cast<std::size_t>(logical)];
    column.visible = !grid_->isColumnHidden(logical);
    // Any positive section size other than the width-based default is turned back into characters.
    // Example: a charWidth of 8 and a 200-pixel section give (200-16)/8 = 23.
    const int defaultWidth = std::max(column.width * charWidth + 16, 1);
    // A resized column keeps its share on paper.
    if (header->sectionSize(logical) != defaultWidth && header->sectionSize(logical) > 0) {
      column.width = std::max(1, (header->sectionSize(logical) - 16) / charWidth);
    }
    columns.push_back(column);
  }
  return columns;
}

// The view is switched to the new model before the old one is deleted, so it never holds a freed
// model. The new model is reparented to the frame and is freed with it.
void TFrameReportGrid::UseModel(TReportModel* model) {
  if (model == model_) return;
  model->setParent(this);
  grid_->setModel(model);
  delete model_;
  model_ = model;
}

// Lists every column not named in fixedColumns_, checked when visible; toggling an entry hides or
// shows that logical column at once. No menu appears when every column is fixed.
void TFrameReportGrid::ColumnMenu(const QPoint&) {
  QMenu menu(this);
  for (int i = 0; i < model_->columnCount(); ++i) {
    const std::string& name = model_->Table().columns[static_cast<std::size_t>(i)].name;
    if (std::find(fixedColumns_.begin(), fixedColumns_.end(), name) != fixedColumns_.end()) continue;
    QAction* action = menu.addAction(ui::ReportText(model_->Table().columns[static_cast<std::size_t>(i)].caption));
    action->setCheckable(true);
    action->setChecked(!grid_->isColumnHidden(i));
    connect(action, &QAction::toggled, this, [this, i](bool on) { grid_->setColumnHidden(i, !on); });
  }
  if (!menu.isEmpty()) menu.exec(QCursor::pos());
}

}  // namespace reports
