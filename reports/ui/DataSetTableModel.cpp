/*
 * Adapts a TDataSetTable to the report grid's model. Each TGridColumn becomes a column info, and
 * each table row is copied into a grid row, cell by cell: either the column's display text or the
 * table value at its sortColumn. The copy is made at construction and again on Reset, so Reset has
 * to follow every change of the table's rows. Sorting goes to the table rather than the copy.
 * Dragging builds its payload from the dragPayload callback.
 */
#include "reports/ui/DataSetTableModel.h"

#include <QMimeData>

#include "reports/ui/ExtPinDragObject.h"

namespace reports {

TDataSetTableModel::TDataSetTableModel(TDataSetTable& table, std::vector<TGridColumn> columns,
                                       QObject* parent)
    : TReportModel(parent), table_(table), columns_(std::move(columns)) {
  TReportModel::Reset(ColumnInfos(), Rows(), true);
}

std::vector<TColumnInfo> TDataSetTableModel::ColumnInfos() const {
  std::vector<TColumnInfo> infos;
  for (const TGridColumn& column : columns_) {
    TColumnInfo info;
    info.name = column.name.toStdString();
    info.caption = column.caption.toStdString();
    // A width of zero or less falls back to ten characters.
    info.width = column.widthChars > 0 ? column.widthChars : 10;
    // A column with a display text holds a string, so it is shown as text whatever its kind says.
    info.kind = column.display ? TColumnKind::kText : column.kind;
    infos.push_back(std::move(info));
  }
  return infos;
}

std::vector<TRow> TDataSetTableModel::Rows() const {
  std::vector<TRow> rows;
  rows.reserve(static_cast<std::size_t>(table_.RowCount()));
  for (int r = 0; r < table_.RowCount(); ++r) {
    const TRow& source = table_.Row(r);
    TRow row;
    row.reserve(columns_.size());
    for (const TGridColumn& column : columns_) {
      if (column.display) {
        row.emplace_back(column.display(source).toStdString());
      } else if (column.sortColumn >= 0 && column.sortColumn < static_cast<int>(source.size())) {
        row.push_back(source[static_cast<std::size_t>(column.sortColumn)]);
      } else {
        row.emplace_back();
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

void TDataSetTableModel::Reset() { TReportModel::Reset(ColumnInfos(), Rows(), true); }

QVariant TDataSetTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  // A long name is read whole in the tip.
  if (role == Qt::ToolTipRole) return TReportModel::data(index, Qt::DisplayRole);
  return TReportModel::data(index, role);
}

QVariant TDataSetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::ToolTipRole) return tr("Click column headers to sort.");
  return TReportModel::headerData(section, orientation, role);
}

Qt::ItemFlags TDataSetTableModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = TReportModel::flags(index);
  // Rows can be dragged only when a payload callback is set.
  if (index.isValid() && dragPayload) flags |= Qt::ItemIsDragEnabled;
  return flags;
}

void TDataSetTableModel::sort(int column, Qt::SortOrder order) {
  if (column < 0 || column >= columnCount()) return;
  // The grid column is mapped to its table column; a column without one passes -1 on to SortBy.
  table_.SortBy(columns_[static_cast<std::size_t>(column)].sortColumn, order == Qt::AscendingOrder);
}

int TDataSetTableModel::ColumnByName(const QString& name) const {
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (columns_[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

QMimeData* TDataSetTableModel::mimeData(const QModelIndexList& indexes) const {
  // Only the first index's row is dragged, which matches the grid's single-row selection.
  if (!dragPayload || indexes.isEmpty() || indexes.first().row() >= table_.RowCount()) return nullptr;
  return dragPayload(table_.Row(indexes.first().row()));
}

QStringList TDataSetTableModel::mimeTypes() const { return {TExtPinDragObject::kMimeType}; }

}  // namespace reports
