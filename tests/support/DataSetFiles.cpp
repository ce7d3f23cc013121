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

}  // namespace quillon
