/*
 * Talks to the Calendar v3 REST service through the shared GoogleService transport, turning its
 * event JSON into CalendarEvent values and back. Reading goes through fromJson, which keeps the
 * whole received object in fetched. Writing goes through modelledFields, and an update sends
 * changedFields, which compares the event's modelled fields with those rebuilt from fetched. Each
 * write's answer is adopted back into the event, so the next update compares with what the service
 * now holds. fetchEvents replaces the shared items_ list and announces it with eventsFetched.
 */
#include "platform/cloud/GoogleCalendarClient.h"

#include "platform/cloud/CalendarDays.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <QUrlQuery>

namespace quillon {

namespace {

const QString kApiBase = QStringLiteral("https://www.googleapis.com/calendar/v3");

// Percent-encodes the whole ID, so characters such as '@', '/' or '#' in a calendar or event ID
// stay inside one path segment.
QString enc(const QString& id) { return QString::fromLatin1(QUrl::toPercentEncoding(id)); }

// RFC 3339 with the local offset from UTC ("2024-01-05T14:30:00+01:00").
QString rfc3339(const QDateTime& local) {
    // Pins the time to its own offset so the printed clock time and the suffix agree; the suffix
    // is built from whole minutes, e.g. +3600 s gives a = 60 and "+01:00", -16200 s gives a = 270
    // and "-04:30".
    const QDateTime t = local.toOffsetFromUtc(local.offsetFromUtc());
    QString s = t.toString("yyyy-MM-dd'T'HH:mm:ss");
    const int off = t.offsetFromUtc();
    const int a = std::abs(off) / 60;
    s += QString("%1%2:%3").arg(off < 0 ? '-' : '+').arg(a / 60, 2, 10, QChar('0')).arg(a % 60, 2, 10, QChar('0'));
    return s;
}

// A "date" key marks an all-day boundary and wins over "dateTime"; otherwise the timestamp is
// parsed with its offset and turned into local time, and an object with neither gives an invalid
// QDateTime with isDate false.
QDateTime readTime(const QJsonObject& o, bool* isDate) {
    const QString date = o.value("date").toString();
    if (!date.isEmpty()) {
        *isDate = true;
        const QDate day = QDate::fromString(date, Qt::ISODate);
        return eventDay(day);
    }
    *isDate = false;
    return QDateTime::fromString(o.value("dateTime").toString(), Qt::ISODate).toLocalTime();
}

}  // namespace

// "needsAction", an empty string and any unknown text all give 0, the value attendeeStatusText
// shows as "needs action".
int EventAttendee::status() const {
    if (responseStatus == "declined") return 1;
    if (responseStatus == "tentative") return 2;
    if (responseStatus == "accepted") return 3;
    return 0;
}

QString attendeeStatusText(int status) {
    switch (status) {
    case 1: return QStringLiteral("declined");
    case 2: return QStringLiteral("tentative");
    case 3: return QStringLiteral("accepted");
    default: return QStringLiteral("needs action");
    }
}

GoogleCalendarClient::GoogleCalendarClient(QObject* parent) : GoogleService(parent) {
    setScopes({QStringLiteral("https://www.googleapis.com/auth/calendar")});
}

QUrl GoogleCalendarClient::api(const QString& encodedPath, const QList<std::pair<QString, QString>>& query) const {
    QUrl u = endpoint(kApiBase);
    // The encoded path is appended in tolerant mode, so its %XX sequences are kept rather than
    // encoded again; query values are percent-encoded before being added.
    u.setPath(u.path(QUrl::FullyEncoded) + encodedPath, QUrl::TolerantMode);
    if (!query.isEmpty()) {
        QUrlQuery q;
        for (const auto& [k, v] : query)
            q.addQueryItem(k, QString::fromLatin1(QUrl::toPercentEncoding(v)));
        u.setQuery(q.query(QUrl::FullyEncoded), QUrl::StrictMode);
    }
    return u;
}

HttpHeaders GoogleCalendarClient::auth() const { return bearer(tokens_.accessToken); }

// Follows nextPageToken until a page has none; calendars_ is replaced only after every page is
// read, so a request that throws leaves the previous list.
QList<CalendarInfo> GoogleCalendarClient::listCalendars() {
    QList<CalendarInfo> out;
    QString page;
    do {
        QList<std::pair<QString, QString>> q{{"maxResults", "250"}};
        if (!page.isEmpty()) q.append({"pageToken", page});
        const QJsonObject json = http().get(api("/users/me/calendarList", q), auth()).json();
        for (const QJsonValue& v : json.value("items").toArray()) {
            const QJsonObject c = v.toObject();
            out.append({c.value("id").toString(), c.value("summary").toString()});
        }
        page = json.value("nextPageToken").toString();
    } while (!page.isEmpty());
    calendars_ = out;
    return out;
}

// allDay follows the start boundary alone, and a missing responseStatus reads as "needsAction".
CalendarEvent GoogleCalendarClient::fromJson(const QJsonObject& j, const QString& calendarId) {
    CalendarEvent e;
    e.id = j.value("id").toString();
    e.etag = j.value("etag").toString();
    e.calendarId = calendarId;
    e.summary = j.value("summary").toString();
    e.fetched = j;
    e.description = j.value("description").toString();
    e.location = j.value("location").toString();
    bool startIsDate = false, endIsDate = false;
    e.start = readTime(j.value("start").toObject(), &startIsDate);
    e.end = readTime(j.value("end").toObject(), &endIsDate);
    e.allDay = startIsDate;
    const QString vis = j.value("visibility").toString();
    // "confidential" folds into 2; "default", a missing key or any other text gives 0.
    e.visibility = vis == "public" ? 1 : (vis == "private" || vis == "confidential") ? 2 : 0;
    for (const QJsonValue& v : j.value("attendees").toArray()) {
        const QJsonObject a = v.toObject();
        EventAttendee at;
        at.name = a.value("displayName").toString();
        at.email = a.value("email").toString();
        at.responseStatus = a.value("responseStatus").toString(QStringLiteral("needsAction"));
        at.json = a;
        e.attendees.append(at);
    }
    return e;
}

QJsonObject GoogleCalendarClient::modelledFields(const CalendarEvent& e) {
    QJsonObject o;
    o["summary"] = e.summary;
    o["description"] = e.description;
    o["location"] = e.location;
    QJsonObject s, t;
    // Each boundary sends its unused form as null, so a PATCH that turns a timed event into an
    // all-day one, or back, clears the form no longer used.
    if (e.allDay) {
        const auto [first, last] = allDayRange(e.start, e.end);
        s["date"] = first.toString(Qt::ISODate);
        s["dateTime"] = QJsonValue::Null;
        t["date"] = last.toString(Qt::ISODate);
        t["dateTime"] = QJsonValue::Null;
    } else {
        s["dateTime"] = rfc3339(e.start);
        s["date"] = QJsonValue::Null;
        t["dateTime"] = rfc3339(e.end);
        t["date"] = QJsonValue::Null;
    }
    o["start"] = s;
    o["end"] = t;
    static const char* kVis[] = {"default", "public", "private"};
    // Out-of-range values are clamped: -1 sends "default", 5 sends "private".
    o["visibility"] = kVis[std::clamp(e.visibility, 0, 2)];
    QJsonArray att;
    for (const EventAttendee& a : e.attendees) {
        // The attendee's own object, with what the program models on top; a status the service
        // left out (it means needs action) stays left out.
        QJsonObject x = a.json;
        x["email"] = a.email;
        if (!a.name.isEmpty()) x["displayName"] = a.name;
        const QString status = a.responseStatus.isEmpty() ? QStringLiteral("needsAction") : a.responseStatus;
        // A new attendee (empty json) always gets a status; a fetched one only when it differs
        // from what it came with, a missing key counting as "needsAction", so an untouched
        // attendee is rebuilt exactly as read.
        if (a.json.isEmpty() || a.json.value("responseStatus").toString(QStringLiteral("needsAction")) != status)
            x["responseStatus"] = status;
        att.append(x);
    }
    o["attendees"] = att;
    return o;
}

QJsonObject GoogleCalendarClient::changedFields(const CalendarEvent& e) {
    if (e.fetched.isEmpty()) return modelledFields(e);
    // Both sides are built by modelledFields, the fetched side after a round trip through
    // fromJson, so they differ only where values were changed here.
    return fieldsThatDiffer(modelledFields(e), modelledFields(fromJson(e.fetched, e.calendarId)));
}

// E.g. from = to = 5 Jan asks for 5 Jan 0:00 up to 6 Jan 0:00 local time.
void GoogleCalendarClient::fetchEvents(const QString& calendarId, const QDate& from, const QDate& to, int max) {
    const QList<std::pair<QString, QString>> q{
        {"timeMin", rfc3339(firstInstantOf(from))},
        {"timeMax", rfc3339(firstInstantOf(to.addDays(1)))},
        {"singleEvents", "true"},
        {"orderBy", "startTime"},
        {"maxResults", QString::number(max)}};
    const QJsonObject json = http().get(api("/calendars/" + enc(calendarId) + "/events", q), auth()).json();
    QList<CalendarEventPtr> fetched;
    for (const QJsonValue& v : json.value("items").toArray()) {
        // Only one page is read; cancelled occurrences are skipped and the list is cut at max.
        if (fetched.size() >= max) break;
        if (v.toObject().value("status").toString() == "cancelled") continue;
        fetched.append(std::make_shared<CalendarEvent>(fromJson(v.toObject(), calendarId)));
    }
    items_ = fetched;
    emit eventsFetched();
}

CalendarEventPtr GoogleCalendarClient::find(const QString& id) const {
    // Linear search over the last fetch, skipping null entries; no match returns an empty pointer.
    for (const CalendarEventPtr& e : items_)
        if (e && e->id == id) return e;
    return {};
}

void GoogleCalendarClient::insertEvent(CalendarEvent& event) {
    const QJsonObject answer =
        http().postJson(api("/calendars/" + enc(event.calendarId) + "/events"), QJsonDocument(modelledFields(event)), auth())
            .json();
    adoptAnswer(event, answer);
}

void GoogleCalendarClient::updateEvent(CalendarEvent& event) {
    // When nothing differs the body is an empty object and the PATCH is still sent.
    const QJsonObject body = changedFields(event);
    const QJsonObject answer =
        http().sendJson("PATCH", api("/calendars/" + enc(event.calendarId) + "/events/" + enc(event.id)),
                        QJsonDocument(body), auth())
            .json();
    adoptAnswer(event, answer);
}

// The service's answer: a whole event (as the service answers a write) becomes the event, with what
// others changed meanwhile (an attendee's reply), so that nothing of it is sent back later; of a
// shorter answer the event takes the id and etag. Either is what the next update compares with.
void GoogleCalendarClient::adoptAnswer(CalendarEvent& event, const QJsonObject& answer) {
    if (answer.contains("start") && answer.contains("end")) {
        event = fromJson(answer, event.calendarId);
        return;
    }
    // A short answer without an id keeps the event's id.
    if (!answer.value("id").toString().isEmpty()) event.id = answer.value("id").toString();
    event.etag = answer.value("etag").toString();
    event.fetched = answer;
}

void GoogleCalendarClient::deleteEvent(const CalendarEvent& event) {
    http().deleteResource(api("/calendars/" + enc(event.calendarId) + "/events/" + enc(event.id)), auth());
}

}  // namespace quillon
