#include "pim/CalendarEditor.h"

#include "pim/CalendarTimes.h"
#include "pim/SelCalndr.h"
#include "platform/cloud/CalendarDays.h"
#include "platform/ui/FilledFields.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QListWidget>
#include <QRegularExpression>

#include <stdexcept>

namespace quillon {

const QString kSelectEventFirst = QStringLiteral("Please select an Event first.");
const QString kSelectTimesFirst = QStringLiteral("Please select the Start and End Time of the Event.");
const QString kTimesUnreadable = QStringLiteral("This event's times cannot be read; it is left as it is.");

QListWidget* makeTimeList(QWidget* parent, const QString& name, const QString& spoken) {
    auto* list = new QListWidget(parent);
    list->setObjectName(name);
    list->setAccessibleName(spoken);
    list->setFixedSize(120, 44);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->addItems(quarterHourTexts());
    list->setCurrentRow(-1);
    return list;
}

void selectTimeEntry(QListWidget* list, int index) {
    if (index < 0 || index >= list->count()) {
        list->clearSelection();
        list->setCurrentRow(-1);
        return;
    }
    list->setCurrentRow(index);
    list->scrollToItem(list->item(index), QAbstractItemView::PositionAtTop);
}

int selectedTimeEntry(const QListWidget* list) {
    const QList<QListWidgetItem*> selected = list->selectedItems();
    return selected.isEmpty() ? -1 : list->row(selected.first());
}

QString selectedTimeText(const QListWidget* list) {
    const int i = selectedTimeEntry(list);
    return i < 0 ? QString() : list->item(i)->text();
}

QStringList memoLines(const QString& text) {
    if (text.isEmpty()) return {};
    static const QRegularExpression breaks("\r\n|\n|\r");
    QStringList lines = text.split(breaks);
    if (lines.last().isEmpty()) lines.removeLast();
    return lines;
}

QString memoText(const QStringList& lines) {
    QString out;
    for (const QString& line : lines) out += line + "\n";
    return out;
}

QString memoShown(const QString& text) { return memoLines(text).join("\n"); }

QStringList memoShownLines(const QString& shown) { return shown.isEmpty() ? QStringList() : shown.split('\n'); }

namespace {
QTime entryTime(int entry, const QTime& own) { return entry < 0 && own.isValid() ? own : quarterHourTime(entry); }
}  // namespace

EditorTimes editorTimes(bool allDay, const QDate& startDay, int startEntry, const QDate& endDay, int endEntry,
                        const QTime& ownStart, const QTime& ownEnd) {
    if (allDay) return {eventDay(startDay), eventDay(endDay)};
    return {wallTime(startDay, entryTime(startEntry, ownStart)), wallTime(endDay, entryTime(endEntry, ownEnd))};
}

EventTimeFields::EventTimeFields(QDateEdit* startDay, QListWidget* startTime, QDateEdit* endDay, QListWidget* endTime,
                                 QCheckBox* allDay)
    : startDay_(startDay), startTime_(startTime), endDay_(endDay), endTime_(endTime), allDay_(allDay) {}

void EventTimeFields::show(const QDateTime& start, const QDateTime& end, bool allDay) {
    showEventTimes(startDay_, startTime_, endDay_, endTime_, start, end);
    allDay_->setChecked(allDay);
    filled_ = true;
    filledAllDay_ = allDay;
    start_ = now(startDay_, startTime_);
    end_ = now(endDay_, endTime_);
}

void EventTimeFields::forget() { filled_ = false; }

EventTimeFields::Shown EventTimeFields::now(const QDateEdit* day, const QListWidget* time) const {
    return {dateFieldDate(day), selectedTimeEntry(time)};
}

bool EventTimeFields::unchanged(const Shown& filled, const Shown& shown) const {
    return filled_ && allDay_->isChecked() == filledAllDay_ && filled.day == shown.day && filled.entry == shown.entry;
}

EditorTimes EventTimeFields::times(const QDateTime& ownStart, const QDateTime& ownEnd) const {
    const Shown start = now(startDay_, startTime_), end = now(endDay_, endTime_);
    EditorTimes t = editorTimes(allDay_->isChecked(), start.day, start.entry, end.day, end.entry, ownStart.time(),
                                ownEnd.time());
    if (ownStart.isValid() && unchanged(start_, start)) t.start = ownStart;
    if (ownEnd.isValid() && unchanged(end_, end)) t.end = ownEnd;
    return t;
}

bool eventTimesReadable(const QDateTime& start, const QDateTime& end) { return start.isValid() && end.isValid(); }

void showEventTimes(QDateEdit* startDay, QListWidget* startTime, QDateEdit* endDay, QListWidget* endTime,
                    const QDateTime& start, const QDateTime& end) {
    if (!eventTimesReadable(start, end)) {
        showDateField(startDay, QDate());
        showDateField(endDay, QDate());
        selectTimeEntry(startTime, -1);
        selectTimeEntry(endTime, -1);
        return;
    }
    showDateField(startDay, start.date());
    showDateField(endDay, end.date());
    // The entries come from the event's own times, so no locale format can move them.
    selectTimeEntry(startTime, quarterHourIndex(start.time()));
    selectTimeEntry(endTime, quarterHourIndex(end.time()));
}

QStringList eventRowTextsFrom(const QDateTime& start, const QDateTime& end, const QString& subject,
                              const QString& description) {
    const QString format = QStringLiteral("dd/MM/yyyy HH:mm");
    // A row is one line high: the lines of a text stand side by side.
    const auto oneLine = [](const QString& text) { return memoLines(text).join(QLatin1Char(' ')); };
    return {start.toString(format), end.toString(format), oneLine(subject), oneLine(description)};
}

QStringList eventRowTexts(const CalendarEvent& event) {
    return eventRowTextsFrom(event.start, event.end, event.summary, event.description);
}

QStringList attendeeHistoryLines(const QList<EventAttendee>& attendees) {
    QStringList lines;
    for (const EventAttendee& a : attendees) lines << a.name << a.email;
    return lines;
}

ScheduleImport readScheduleImport(const QListWidgetItem& row) {
    const ScheduleSlot slot = splitScheduleSlot(row.data(RowTagString).toString());
    const std::optional<QDate> day = readScheduleDate(slot.date);
    if (!day) throw std::runtime_error(("Cannot read the date " + slot.date).toStdString());
    ScheduleImport in;
    in.name = row.data(RowStyleName).toString();
    in.description = row.data(RowStyleLookup).toString();
    in.day = *day;
    in.beginEntry = findTimeIndex(slot.begin, false);
    in.endEntry = findTimeIndex(slot.end, false);
    return in;
}

QList<const QListWidgetItem*> tickedRows(const QListWidget& list) {
    QList<const QListWidgetItem*> rows;
    for (int i = 0; i < list.count(); ++i)
        if (list.item(i)->checkState() == Qt::Checked) rows << list.item(i);
    return rows;
}

}  // namespace quillon
