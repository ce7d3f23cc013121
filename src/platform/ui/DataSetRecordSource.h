#pragma once
// The current record of a ClientDataSet as a RecordSource, for FieldBinder.
#include "platform/ui/FieldBinder.h"

namespace quillon {

class ClientDataSet;

class DataSetRecordSource : public RecordSource {
public:
    explicit DataSetRecordSource(ClientDataSet* dataSet, QObject* parent = nullptr);

    int fieldIndex(const QString& name) const override;
    qint64 recordKey() const override;
    QString fieldText(int pos) const override;
    void startEdit() override;
    void setFieldText(int pos, const QString& text) override;

private:
    ClientDataSet* ds_;
};

}  // namespace quillon
