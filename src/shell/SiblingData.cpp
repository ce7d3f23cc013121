#include "shell/SiblingData.h"

#include "platform/core/FileNames.h"

#include <QFileInfo>

namespace quillon {

namespace {
FieldDef autoInc(const QString& n) { return {n, FieldType::AutoInc, 0}; }
FieldDef str(const QString& n, int size) { return {n, FieldType::String, size}; }
FieldDef memo(const QString& n) { return {n, FieldType::Memo, 0}; }
FieldDef blob(const QString& n) { return {n, FieldType::Blob, 0}; }
FieldDef largeInt(const QString& n) { return {n, FieldType::LargeInt, 0}; }
}  // namespace

QList<FieldDef> corvellaFields() {
    return {autoInc("ID"),      str("RecordType", 2), str("Name", 50),     str("Description", 150),
            str("Path", 200),   str("LinkName", 50),  str("Priority", 25), str("Type", 20),
            str("SearchWord", 25), memo("Comments"),  str("LastUpdated", 25)};
}

QList<FieldDef> tessamorFields() {
    return {autoInc("ID"),          str("Group", 20),       str("GroupName", 50),
            str("GroupDesc", 100),  str("GroupIconPath", 150), str("DateCreated", 20)};
}

QList<FieldDef> tessamorDetailFields() {
    return {autoInc("ID"),        str("Group", 20),     str("GroupName", 50), str("FileName", 50),
            str("FileDesc", 100), str("FilePath", 150), str("DateCreated", 20)};
}

QList<FieldDef> scheduleFields() {
    return {autoInc("ID"),         str("Date", 10),       str("DispDate", 10),   str("BTime", 15),
            str("ETime", 15),      str("EventDescription", 20), memo("Event"),   largeInt("TitleBkClr"),
            largeInt("TitleFntClr"), largeInt("SchdBkClr"), largeInt("SchdFntClr"), str("LastUpdated", 25)};
}

QList<FieldDef> addressFields() {
    return {autoInc("ID"),       str("LastName", 50), str("FirstName", 50), str("MiddleName", 30),
            str("Salutation", 5), str("Address", 50), str("Address2", 50),  str("City", 50),
            str("StateProv", 20), str("ZipCode", 10), str("Phone1", 20),    str("Phone2", 20),
            str("Email1", 40),    str("Email2", 40),  memo("Comments"),     blob("Picture"),
            str("LastUpdated", 25)};
}

void openSiblingFile(ClientDataSet& ds, const QString& path, const QList<FieldDef>& defs) {
    const QString real = resolveCaseInsensitive(path);
    if (ds.active()) ds.close();
    ds.setFileName(real);
    if (QFileInfo::exists(real)) {
        ds.open();
    } else {
        ds.setFieldDefs(defs);
        ds.createDataSet();
    }
}

}  // namespace quillon
