#include "shell/HistoryData.h"

#include <QFileInfo>

namespace quillon {

namespace {
FieldDef autoInc(const QString& n) { return {n, FieldType::AutoInc, 0}; }
FieldDef str(const QString& n, int size) { return {n, FieldType::String, size}; }
FieldDef memo(const QString& n) { return {n, FieldType::Memo, 0}; }
FieldDef boolean(const QString& n) { return {n, FieldType::Boolean, 0}; }
FieldDef dateTime(const QString& n) { return {n, FieldType::DateTime, 0}; }
FieldDef blob(const QString& n) { return {n, FieldType::Blob, 0}; }
FieldDef integer(const QString& n) { return {n, FieldType::Integer, 0}; }
FieldDef largeInt(const QString& n) { return {n, FieldType::LargeInt, 0}; }
}  // namespace

QList<FieldDef> photoHistoryFields() {
    return {autoInc("ID"),        str("PhotoName", 50), str("PhotoDesc", 150),
            str("PhotoPath", 200), str("SentRecv", 1),  str("SourceDst", 20),
            str("DateSentRecv", 26), memo("Comments"),  str("Tags", 200),
            str("PhotoAlb", 50),  str("UserID", 25),    str("UserName", 25),
            str("AlbFrApp", 1),   dateTime("DateCreated")};
}

QList<FieldDef> mediaHistoryFields() {
    return {autoInc("ID"),         str("MediaName", 50),    str("MediaDesc", 150),
            str("MediaPath", 200), str("SentRecv", 1),      str("DateSentRecv", 26),
            str("Rating", 20),     str("Link", 200),        dateTime("DateCreated")};
}

QList<FieldDef> calendarHistoryFields() {
    return {autoInc("ID"),           str("EventName", 50),   str("EventBegDate", 10),
            str("EventEndDate", 10), str("EventBegTime", 15), str("EventEndTime", 15),
            boolean("AllDay"),       str("Visibility", 20),   memo("Event"),
            memo("Attendees"),       str("SentRecv", 1),      str("DateCreated", 26),
            dateTime("LastUpdated")};
}

QList<FieldDef> contactHistoryFields() {
    return {autoInc("ID"),         str("ContactTitle", 50), str("LastName", 100),
            str("FirstName", 50),  str("NickName", 20),     str("City", 50),
            str("ZipCode", 10),    str("Phone1", 12),       str("Phone2", 12),
            str("EMail1", 50),     str("EMail2", 50),       str("Group", 20),
            str("WebSite", 100),   blob("Photo"),           str("Company", 50),
            str("JobTitle", 50),   str("SentRecv", 1),      str("FrToSource", 20),
            memo("Comments"),      str("LastUpdated", 26)};
}

QList<FieldDef> optionsFields() {
    return {autoInc("ID"),          str("Style", 25),          str("LumaretPath", 200),
            str("KestrovaPath", 200), str("DunmorelPath", 200), str("DunmorelPath3", 200),
            integer("Left"),        integer("Top"),            integer("Height"),
            integer("Width"),       boolean("UseLumaret"),     boolean("UseKestrova"),
            boolean("UseDunmorel"), boolean("UseDunmorel3"),   str("UserName", 50),
            integer("NumEmailRead"), largeInt("SchTitleBkClr"), largeInt("SchtitleFntClt"),
            largeInt("SchItmBkClr"), largeInt("SchItmFntClr"),  dateTime("LastUpdate")};
}

void openOrCreate(ClientDataSet& ds, const QString& path, const QList<FieldDef>& defs,
                  const QString& indexFieldNames) {
    ds.setFileName(path);
    if (QFileInfo::exists(path)) {
        ds.open();
    } else {
        ds.setFieldDefs(defs);
        ds.createDataSet();
    }
    ds.setIndexFieldNames(indexFieldNames);
}

}  // namespace quillon
