#pragma once
// Google Calendar (Calendar API v3) on the shared Google sign-in: the account's calendars, the
// events of one calendar in a range of days, and creating, changing and deleting events. The client
// keeps the last fetched events (items()); windows and the planner share those objects. A change
// sends only the fields the program models, so everything else of an event (reminders, recurrence,
// conference data, ...) stays as it is at the service; an update sends only the modelled fields
// that differ from the event as fetched. Calls block in the shared wait and throw on failure.
#include "platform/cloud/GoogleService.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

namespace quillon {

struct CalendarInfo {
    QString id;
    QString summary;
};

struct EventAttendee {
    QString name;   // displayName
    QString email;
    // The service's responseStatus ("needsAction", "declined", "tentative", "accepted"), kept as
    // fetched and sent back unchanged; unknown values stay as text.
    QString responseStatus = QStringLiteral("needsAction");
    // The attendee's object as the service sent it (optional, comment, additionalGuests, resource,
    // ...); empty for one added here. It goes back as it came, with the fields above on top.
    QJsonObject json;
    // 0 needs action, 1 declined, 2 tentative, 3 accepted (unknown values read as 0).
    int status() const;
};

// The user-visible text of a status (0 "needs action" ... 3 "accepted").
QString attendeeStatusText(int status);

struct CalendarEvent {
    QString id;
    QString etag;
    QString calendarId;
    QString summary;
    QString description;
    QString location;
    // Local times. All-day events: the days (eventDay: 0:00 UTC), the end as the service keeps it
    // (exclusive).
    QDateTime start;
    QDateTime end;
    bool allDay = false;
    // 0 default, 1 public, 2 private ("confidential" reads as private).
    int visibility = 0;
    QList<EventAttendee> attendees;
    // The event as the service last sent it (empty for one not yet created): what an update
    // compares with, so that only the fields changed here are sent.
    QJsonObject fetched;
};

using CalendarEventPtr = std::shared_ptr<CalendarEvent>;

class GoogleCalendarClient : public GoogleService {
    Q_OBJECT
public:
    static constexpr int kMaxEvents = 250;

    explicit GoogleCalendarClient(QObject* parent = nullptr);

    // Every calendar of the account (all pages). Also kept in calendars().
    QList<CalendarInfo> listCalendars();
    const QList<CalendarInfo>& calendars() const { return calendars_; }

    // Replaces items() by the calendar's events from the first instant of `from` to that of the day
    // after `to` (local time), single occurrences ordered by start: the first `max` of them (one page).
    void fetchEvents(const QString& calendarId, const QDate& from, const QDate& to, int max = kMaxEvents);
    QList<CalendarEventPtr>& items() { return items_; }
    // The fetched event with this ID, or none.
    CalendarEventPtr find(const QString& id) const;

    // Creates the event in its calendarId; the event takes the service's answer (id, etag, ...).
    void insertEvent(CalendarEvent& event);
    // Sends the modelled fields that differ from the event as fetched (a PATCH; an empty one when
    // nothing differs); the event takes the service's answer.
    void updateEvent(CalendarEvent& event);
    void deleteEvent(const CalendarEvent& event);

    // The JSON pieces (for tests): the modelled fields of an event, and an event
    // read from the service's JSON.
    static QJsonObject modelledFields(const CalendarEvent& event);
    // The modelled fields that differ from the event as fetched (all of them for a new event).
    static QJsonObject changedFields(const CalendarEvent& event);
    static CalendarEvent fromJson(const QJsonObject& json, const QString& calendarId);

signals:
    // items() was replaced by a fetch (the previous event objects are no longer listed).
    void eventsFetched();

private:
    QUrl api(const QString& encodedPath, const QList<std::pair<QString, QString>>& query = {}) const;
    HttpHeaders auth() const;
    static void adoptAnswer(CalendarEvent& event, const QJsonObject& answer);

    QList<CalendarInfo> calendars_;
    QList<CalendarEventPtr> items_;
};

}  // namespace quillon
