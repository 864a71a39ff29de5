#include "reports/ui/ReportGrid.h"

#include "reports/ReportPreset.h"

#include <QHeaderView>
#include <QMenu>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace reports {

void TReportModel::Reset(std::vector<TColumnInfo> columns, std::vector<TRow> rows, bool atEnd) {
  beginResetModel();
  table_.columns = std::move(columns);
  table_.rows = std::move(rows);
  atEnd_ = atEnd;
  waiting_ = false;
  endResetModel();
}

void TReportModel::Append(std::vector<TRow> rows, bool atEnd) {
  waiting_ = false;
  atEnd_ = atEnd;
  if (rows.empty()) return;
  const int first = static_cast<int>(table_.rows.size());
  beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
  for (TRow& row : rows) table_.rows.push_back(std::move(row));
  endInsertRows();
}

void TReportModel::Clear() { Reset({}, {}, true); }

int TReportModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(table_.rows.size());
}

int TReportModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(table_.columns.size());
}

QVariant TReportModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const TColumnInfo& column = table_.columns[static_cast<std::size_t>(index.column())];
  if (role == Qt::DisplayRole) {
    return QString::fromStdString(CellText(column, table_.rows[static_cast<std::size_t>(index.row())]
                                                           [static_cast<std::size_t>(index.column())],
                                           formats_));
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
  return QString::fromStdString(table_.columns[static_cast<std::size_t>(section)].caption);
}

bool TReportModel::canFetchMore(const QModelIndex& parent) const {
  return !parent.isValid() && !atEnd_ && !waiting_ && requestMore_;
}

void TReportModel::fetchMore(const QModelIndex& parent) {
  if (!canFetchMore(parent)) return;
  waiting_ = true;
  requestMore_();
}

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
  grid_->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
  grid_->setContextMenuPolicy(Qt::CustomContextMenu);
  grid_->setToolTip(tr("Tip: try right-clicking, resizing or moving columns."));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(grid_);
  connect(grid_, &QWidget::customContextMenuRequested, this, &TFrameReportGrid::ColumnMenu);
  connect(grid_->horizontalHeader(), &QWidget::customContextMenuRequested, this, &TFrameReportGrid::ColumnMenu);
}

void TFrameReportGrid::ShowResult(std::vector<TColumnInfo> columns, std::vector<TRow> rows, bool atEnd,
                                  const std::vector<TColumnInfo>& layout) {
  const std::vector<TColumnInfo> display = ArrangeColumns(layout, columns);
  model_->Reset(std::move(columns), std::move(rows), atEnd);
  const TDisplayFormats& formats = model_->Formats();
  QHeaderView* header = grid_->horizontalHeader();
  // Widths are in characters; a digit plus a little is a fair character.
  const int charWidth = grid_->fontMetrics().horizontalAdvance(QLatin1Char('0')) + 1;
  for (int v = 0; v < model_->columnCount() && v < static_cast<int>(display.size()); ++v) {
    const TColumnInfo& column = display[static_cast<std::size_t>(v)];
    const int i = model_->Table().ColumnIndex(column.name);
    if (i < 0) continue;
    header->moveSection(header->visualIndex(i), v);
    grid_->setColumnHidden(i, !column.visible);
    int width = std::max(column.width * charWidth + 16,
                         grid_->fontMetrics().horizontalAdvance(QString::fromStdString(column.caption)) + 14);
    // Date-times are as wide as their format makes them.
    if (column.kind == TColumnKind::kDateTime) {
      width = std::max(width, grid_->fontMetrics().horizontalAdvance(QString::fromStdString(
                                  FormatDateTimePattern(formats.dateTime, 46082.99999))) + 14);
    }
    grid_->setColumnWidth(i, width);
  }
}

std::vector<TColumnInfo> TFrameReportGrid::DisplayColumns() const {
  std::vector<TColumnInfo> columns;
  const QHeaderView* header = grid_->horizontalHeader();
  const int charWidth = std::max(1, grid_->fontMetrics().horizontalAdvance(QLatin1Char('0')) + 1);
  for (int visual = 0; visual < model_->columnCount(); ++visual) {
    const int logical = header->logicalIndex(visual);
    TColumnInfo column = model_->Table().columns[static_cast<std::size_t>(logical)];
    column.visible = !grid_->isColumnHidden(logical);
    const int defaultWidth = std::max(column.width * charWidth + 16, 1);
    // A resized column keeps its share on paper.
    if (header->sectionSize(logical) != defaultWidth && header->sectionSize(logical) > 0) {
      column.width = std::max(1, (header->sectionSize(logical) - 16) / charWidth);
    }
    columns.push_back(column);
  }
  return columns;
}

void TFrameReportGrid::UseModel(TReportModel* model) {
  if (model == model_) return;
  model->setParent(this);
  grid_->setModel(model);
  delete model_;
  model_ = model;
}

void TFrameReportGrid::ColumnMenu(const QPoint&) {
  QMenu menu(this);
  for (int i = 0; i < model_->columnCount(); ++i) {
    const std::string& name = model_->Table().columns[static_cast<std::size_t>(i)].name;
    if (std::find(fixedColumns_.begin(), fixedColumns_.end(), name) != fixedColumns_.end()) continue;
    QAction* action = menu.addAction(QString::fromStdString(model_->Table().columns[static_cast<std::size_t>(i)].caption));
    action->setCheckable(true);
    action->setChecked(!grid_->isColumnHidden(i));
    connect(action, &QAction::toggled, this, [this, i](bool on) { grid_->setColumnHidden(i, !on); });
  }
  if (!menu.isEmpty()) menu.exec(QCursor::pos());
}

}  // namespace reports
