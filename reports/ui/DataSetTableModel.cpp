#include "reports/ui/DataSetTableModel.h"

#include <QMimeData>

#include "reports/ui/ExtPinDragObject.h"

namespace reports {

TDataSetTableModel::TDataSetTableModel(TDataSetTable& table, std::vector<TGridColumn> columns,
                                       QObject* parent)
    : QAbstractTableModel(parent), table_(table), columns_(std::move(columns)) {}

int TDataSetTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : table_.RowCount();
}

int TDataSetTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant TDataSetTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= table_.RowCount()) return {};
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  const TGridColumn& column = columns_.at(index.column());
  return column.display ? column.display(table_.Row(index.row())) : QString();
}

QVariant TDataSetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < columnCount()) {
    return columns_[section].caption;
  }
  if (orientation == Qt::Horizontal && role == Qt::ToolTipRole) return tr("Click column headers to sort.");
  return {};
}

Qt::ItemFlags TDataSetTableModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = QAbstractTableModel::flags(index);
  if (index.isValid() && dragPayload) flags |= Qt::ItemIsDragEnabled;
  return flags;
}

void TDataSetTableModel::sort(int column, Qt::SortOrder order) {
  if (column < 0 || column >= columnCount()) return;
  table_.SortBy(columns_[column].sortColumn, order == Qt::AscendingOrder);
}

int TDataSetTableModel::ColumnByName(const QString& name) const {
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (columns_[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

void TDataSetTableModel::Reset() {
  beginResetModel();
  endResetModel();
}

QMimeData* TDataSetTableModel::mimeData(const QModelIndexList& indexes) const {
  if (!dragPayload || indexes.isEmpty() || indexes.first().row() >= table_.RowCount()) return nullptr;
  return dragPayload(table_.Row(indexes.first().row()));
}

QStringList TDataSetTableModel::mimeTypes() const { return {TExtPinDragObject::kMimeType}; }

}  // namespace reports
