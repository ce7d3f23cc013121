#pragma once
// What the calendar windows' event editors share (Google Calendar, Live Calendar): the two
// quarter-hour time lists, the description memo's line rule, turning the editor's days and time
// entries into an event's start and end, the event list's row texts, the texts asking for a
// selection, and reading the ticked schedule-picker rows for an import.
#include "platform/cloud/GoogleCalendarClient.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

class QCheckBox;
class QDateEdit;
class QListWidget;
class QListWidgetItem;
class QWidget;

namespace quillon {

extern const QString kSelectEventFirst;  // "Please select an Event first."
extern const QString kSelectTimesFirst;  // "Please select the Start and End Time of the Event."
extern const QString kTimesUnreadable;   // "This event's times cannot be read; it is left as it is."

// A time list (120 by 44) named `name` holding the 96 quarter-hour entries, none selected; screen
// readers call it `spoken` ("Start time").
QListWidget* makeTimeList(QWidget* parent, const QString& name, const QString& spoken);
// Selects entry `index` and scrolls to it; -1 (or out of range) leaves no entry selected.
void selectTimeEntry(QListWidget* list, int index);
// The selected entry, -1 when none.
int selectedTimeEntry(const QListWidget* list);
// The selected entry's text, empty when none.
QString selectedTimeText(const QListWidget* list);

// The memo's line rule: a text split into lines, where a trailing line break makes no extra line;
// the lines written back each followed by a line break (the last one too); the text a memo shows
// for a text; and the lines of what a memo shows (one per line on screen, none when it is empty).
QStringList memoLines(const QString& text);
QString memoText(const QStringList& lines);
QString memoShown(const QString& text);
QStringList memoShownLines(const QString& shown);

// The start and end an editor describes. All day: both days (eventDay). Otherwise each day at the
// time of its entry, seconds 0, as a local instant (wallTime: the first of a time named twice); an
// entry of -1 keeps the event's own time of day where it has one (a time off the quarter-hour grid,
// which no entry shows) and gives 0:00 otherwise.
struct EditorTimes {
    QDateTime start;
    QDateTime end;
};
EditorTimes editorTimes(bool allDay, const QDate& startDay, int startEntry, const QDate& endDay, int endEntry,
                        const QTime& ownStart = {}, const QTime& ownEnd = {});

// Whether an event's start and end could be read from the service.
bool eventTimesReadable(const QDateTime& start, const QDateTime& end);
// Shows an event's start and end in the editor: the days, and the entries of its own times (none
// for a time off the grid). Times that cannot be read leave both days blank and no entry selected,
// so nothing of the event shown before stays. The days are date fields made by prepareDateField.
void showEventTimes(QDateEdit* startDay, QListWidget* startTime, QDateEdit* endDay, QListWidget* endTime,
                    const QDateTime& start, const QDateTime& end);

// An editor's time fields (the two days, the two time lists, the all-day box). A wall time cannot
// name every instant (the repeated hour when the clocks go back names two), so an event keeps its
// own start while the all-day box, the start day and the start entry still show what show() filled
// in, and the same for its end; only what the user changed is built from the fields.
class EventTimeFields {
public:
    EventTimeFields(QDateEdit* startDay, QListWidget* startTime, QDateEdit* endDay, QListWidget* endTime,
                    QCheckBox* allDay);
    // Shows the event's times (showEventTimes) and whether it lasts all day, and remembers them.
    void show(const QDateTime& start, const QDateTime& end, bool allDay);
    // Forgets what show() filled in: the fields describe a new event.
    void forget();
    // The start and end the fields describe for an event whose own times are these (invalid for a
    // new event).
    EditorTimes times(const QDateTime& ownStart, const QDateTime& ownEnd) const;

private:
    struct Shown {
        QDate day;
        int entry = -1;
    };
    Shown now(const QDateEdit* day, const QListWidget* time) const;
    bool unchanged(const Shown& filled, const Shown& shown) const;

    QDateEdit* startDay_;
    QListWidget* startTime_;
    QDateEdit* endDay_;
    QListWidget* endTime_;
    QCheckBox* allDay_;
    bool filled_ = false;
    bool filledAllDay_ = false;
    Shown start_, end_;
};

// An event list row: start and end as "dd/MM/yyyy HH:mm", the subject (summary), the description
// (texts of several lines on one line, their lines side by side).
QStringList eventRowTextsFrom(const QDateTime& start, const QDateTime& end, const QString& subject,
                              const QString& description);
QStringList eventRowTexts(const CalendarEvent& event);

// The attendees as the calendar history keeps them: name and e-mail of each, one per line.
QStringList attendeeHistoryLines(const QList<EventAttendee>& attendees);

// A ticked row of the schedule picker read for an import: "Dunmorel<ID>" as the name, the entry's
// text as the description, its day and the time-list entries of its begin and end (-1 when off
// the grid). Throws "Cannot read the date <text>" when the row's date text reads as no date.
struct ScheduleImport {
    QString name;
    QString description;
    QDate day;
    int beginEntry = -1;
    int endEntry = -1;
};
ScheduleImport readScheduleImport(const QListWidgetItem& row);
// The rows of the picker's list that are ticked, in list order.
QList<const QListWidgetItem*> tickedRows(const QListWidget& list);

}  // namespace quillon
