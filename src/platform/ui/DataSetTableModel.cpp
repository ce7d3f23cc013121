#include "platform/ui/DataSetTableModel.h"

#include "platform/data/ClientDataSet.h"

namespace quillon {

DataSetTableModel::DataSetTableModel(ClientDataSet* dataSet, QObject* parent)
    : QAbstractTableModel(parent), ds_(dataSet) {
    rows_ = rowCount();
    columns_ = columnCount();
    connect(dataSet, &ClientDataSet::recordChanged, this, &DataSetTableModel::dataSetChanged);
}

int DataSetTableModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !ds_->active()) return 0;
    return ds_->recordCount() + (ds_->state() == DataSetState::Insert ? 1 : 0);
}

int DataSetTableModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid() || !ds_->active()) return 0;
    return ds_->fieldCount();
}

bool DataSetTableModel::isInsertRow(int row) const {
    return ds_->state() == DataSetState::Insert && row == ds_->recordCount();
}

QVariant DataSetTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    if (index.row() >= rowCount() || index.column() >= columnCount()) return {};
    if (isInsertRow(index.row())) return ds_->fields(index.column()).asString();
    return ds_->textAt(index.row(), index.column());
}

QVariant DataSetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return section + 1;
    if (!ds_->active() || section < 0 || section >= ds_->fieldCount()) return {};
    return ds_->fieldDefs().at(section).name;
}

Qt::ItemFlags DataSetTableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && ds_->active() && index.column() < ds_->fieldCount() &&
        ds_->fieldDefs().at(index.column()).type != FieldType::AutoInc)
        f |= Qt::ItemIsEditable;
    return f;
}

bool DataSetTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
    moveTo(index.row());
    if (ds_->state() == DataSetState::Browse) ds_->edit();
    ds_->fields(index.column()).setAsString(value.toString());
    return true;
}

int DataSetTableModel::currentRow() const {
    if (!ds_->active()) return -1;
    if (ds_->state() == DataSetState::Insert) return ds_->recordCount();
    return ds_->recNo() - 1;
}

void DataSetTableModel::moveTo(int row) {
    if (!ds_->active() || row < 0 || row >= rowCount() || row == currentRow() || isInsertRow(row)) return;
    ds_->gotoRecordKey(ds_->keyAt(row));
}

void DataSetTableModel::dataSetChanged() {
    const int rows = rowCount();
    const int columns = columnCount();
    if (rows != rows_ || columns != columns_) {
        beginResetModel();
        rows_ = rows;
        columns_ = columns;
        endResetModel();
    } else if (rows > 0 && columns > 0) {
        emit dataChanged(index(0, 0), index(rows - 1, columns - 1));
    }
}

}  // namespace quillon
