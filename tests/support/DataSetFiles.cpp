#include "support/DataSetFiles.h"

namespace quillon {

void writeNewDataSet(const QString& path, const QList<FieldDef>& defs,
                     const std::function<void(ClientDataSet&)>& fill) {
    ClientDataSet ds;
    ds.setFileName(path);
    ds.setFieldDefs(defs);
    ds.createDataSet();
    fill(ds);
    ds.saveToFile();
    ds.close();
}

void writeNewDataSet(const QString& path, const QList<FieldDef>& defs, const QList<FieldValues>& records) {
    writeNewDataSet(path, defs, [&](ClientDataSet& ds) {
        for (const FieldValues& record : records) {
            ds.append();
            for (auto it = record.begin(); it != record.end(); ++it) ds.fields(it.key()).setValue(it.value());
            ds.post();
        }
    });
}

}  // namespace quillon
