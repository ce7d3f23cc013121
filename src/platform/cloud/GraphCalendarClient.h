#pragma once
// The user's Outlook calendars through Microsoft Graph: the calendars (/me/calendars), the events
// of one calendar in a range of days (its calendarView, every page) and creating, changing and
// deleting events. The client keeps the last fetched events (items()). Times travel in UTC: a
// timed event's local start and end are converted to UTC and sent with timeZone "UTC", and read
// back to local time; an all-day event's days go as they are, at 00:00:00 "UTC", and come back as
// days. A change (PATCH) sends only the modelled fields that differ from the event as fetched, so
// an HTML body stays as it is unless the description was changed. Calls block in the shared wait
// and throw on failure.
#include "platform/cloud/MicrosoftService.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

namespace quillon {

struct GraphCalendar {
    QString id;
    QString name;
    bool readOnly = false;  // the service's canEdit is false
};

struct GraphEvent {
    QString id;
    QString etag;
    QString calendarId;
    QString subject;
    QString description;  // the whole body as text (an HTML body converted)
    QString location;     // location.displayName
    // Local times. All-day events: the days (eventDay: 0:00 UTC), the end as the service keeps it
    // (exclusive).
    QDateTime start;
    QDateTime end;
    bool allDay = false;
    // The service's sensitivity as fetched ("normal", "personal", "private", "confidential", or
    // any later value); sent back unchanged unless the visibility is changed.
    QString sensitivity = QStringLiteral("normal");
    // The event as the service last sent it (empty for one not yet created): what an update
    // compares with.
    QJsonObject fetched;

    // 0 public ("normal"), 1 private (every other sensitivity).
    int visibility() const;
    // Sets the sensitivity for 0 public or 1 private; one that already means it stays.
    void setVisibility(int visibility);
};

using GraphEventPtr = std::shared_ptr<GraphEvent>;

class GraphCalendarClient : public MicrosoftService {
    Q_OBJECT
public:
    explicit GraphCalendarClient(QObject* parent = nullptr);

    // Every calendar of the account (all pages). Also kept in calendars().
    QList<GraphCalendar> listCalendars();
    const QList<GraphCalendar>& calendars() const { return calendars_; }

    // Replaces items() by the calendar's events from the first instant of `from` to that of the day
    // after `to` (local time), every page, ordered by start.
    void fetchEvents(const QString& calendarId, const QDate& from, const QDate& to);
    QList<GraphEventPtr>& items() { return items_; }
    // The fetched event with this ID, or none.
    GraphEventPtr find(const QString& id) const;

    // Creates the event in its calendarId; the event takes the service's id and etag.
    void insertEvent(GraphEvent& event);
    // Sends the modelled fields that changed since the fetch; the event takes the new etag.
    void updateEvent(GraphEvent& event);
    void deleteEvent(const GraphEvent& event);

    static QJsonObject modelledFields(const GraphEvent& event);
    // The modelled fields that differ from the event as fetched (all of them for a new event).
    static QJsonObject changedFields(const GraphEvent& event);
    static GraphEvent fromJson(const QJsonObject& json, const QString& calendarId);

private:
    QList<GraphCalendar> calendars_;
    QList<GraphEventPtr> items_;
};

}  // namespace quillon
