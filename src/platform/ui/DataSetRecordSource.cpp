#include "platform/ui/DataSetRecordSource.h"

#include "platform/data/ClientDataSet.h"

namespace quillon {

DataSetRecordSource::DataSetRecordSource(ClientDataSet* dataSet, QObject* parent) : RecordSource(parent), ds_(dataSet) {
    connect(dataSet, &ClientDataSet::recordChanged, this, &RecordSource::recordChanged);
}

int DataSetRecordSource::fieldIndex(const QString& name) const { return ds_->active() ? ds_->fieldIndex(name) : -1; }

qint64 DataSetRecordSource::recordKey() const { return ds_->active() ? ds_->recordKey() : 0; }

QString DataSetRecordSource::fieldText(int pos) const {
    if (!ds_->active() || pos < 0 || pos >= ds_->fieldCount()) return {};
    return ds_->fields(pos).asString();
}

void DataSetRecordSource::startEdit() {
    if (ds_->active() && ds_->state() == DataSetState::Browse) ds_->edit();
}

void DataSetRecordSource::setFieldText(int pos, const QString& text) {
    startEdit();
    ds_->fields(pos).setAsString(text);
}

}  // namespace quillon
