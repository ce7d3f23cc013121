#pragma once
// Layouts of the program's own data files: the four history files and Options.cds.
#include "platform/data/ClientDataSet.h"

#include <functional>

namespace quillon {

QList<FieldDef> photoHistoryFields();    // Photos.cds, index "SentRecv;PhotoPath"
QList<FieldDef> mediaHistoryFields();    // MMedia.cds, index "SentRecv;MediaName"
QList<FieldDef> calendarHistoryFields(); // Calndr.cds, index "SentRecv;EventName"
QList<FieldDef> contactHistoryFields();  // Contacts.cds, index "ContactTitle"
QList<FieldDef> optionsFields();         // Options.cds, index "ID"

// Binds the data set to `path`, reads the file when it exists or starts empty from `defs` when it
// does not (no file is written then), and sets the index.
void openOrCreate(ClientDataSet& ds, const QString& path, const QList<FieldDef>& defs,
                  const QString& indexFieldNames);

}  // namespace quillon
