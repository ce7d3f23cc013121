#pragma once
// The texts of the history lists' rows, made from a record of a history data set.
#include "platform/data/ClientDataSet.h"
#include "platform/ui/RowList.h"

#include <QStringList>

namespace quillon {

// Photo rows show "source - name" (also kept as the row's style name).
QString photoRowLabel(const QString& source, const QString& name);
// MediaName - MediaDesc - MediaPath - DateSentRecv - Rating, of the current record.
QString mediaRowText(ClientDataSet& media);
// EventName - begin date - begin time - end key - end time, of the current record.
QString calendarRowText(ClientDataSet& calendar);
// Begin date, a blank, the trimmed begin time and "M": the start the planner is moved to.
QString calendarRowTag(ClientDataSet& calendar);
// ContactTitle, then " - " + City, Phone1, EMail1 where they hold more than blanks.
QString contactRowTitle(ClientDataSet& contacts);
// The record ID a contact row ends with: the text after its last "-", trimmed.
// Throws when that is not a whole number.
qint64 contactRowId(const QString& rowText);
// Moves `ds` to the record a history row stands for: by the row's record ID, or, for a row without
// one, by the key fields and values given.
bool locateRowRecord(ClientDataSet& ds, const RowItem& item, const QString& keyFields,
                     const QVariantList& keys);
// The first `count` pieces of a row text cut at " - " from the left; the last piece is the rest.
QStringList rowPieces(const QString& text, int count);

}  // namespace quillon
