/*
 * Reads and writes Microsoft Graph calendar events. listCalendars and fetchEvents read every page
 * into calendars_ and items_, and fromJson turns an event into a GraphEvent that keeps the raw
 * JSON in fetched. modelledFields builds the fields this client writes; updateEvent sends only
 * what changedFields finds different from the fetched copy. Insert and update store the answer's
 * id, etag and JSON back into the event, and kPrefer asks for UTC times and text bodies.
 */
#include "platform/cloud/GraphCalendarClient.h"

#include "platform/cloud/CalendarDays.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTextDocumentFragment>
#include <QTimeZone>

namespace quillon {

namespace {

// Times come back in UTC and the description as text.
const HttpHeaders kPrefer{{"Prefer", R"(outlook.timezone="UTC", outlook.body-content-type="text")"}};

// No zone suffix or fraction is written, since the zone goes in the separate timeZone field: local
// 09:00 at UTC+2 becomes "…T07:00:00".
QString utcText(const QDateTime& t) { return t.toUTC().toString("yyyy-MM-dd'T'HH:mm:ss"); }

QJsonObject dateTimeTimeZone(const QString& dateTime) {
    return {{"dateTime", dateTime}, {"timeZone", "UTC"}};
}

// A dateTimeTimeZone as the service writes it ("2024-05-05T07:00:00.0000000", "UTC").
QDateTime readDateTime(const QJsonObject& o) {
    const QString text = o.value("dateTime").toString();
    // Date and time read apart: as one local text they would not exist where the local clock
    // skips that hour.
    const QDate day = QDate::fromString(text.left(10), "yyyy-MM-dd");
    // mid(11, 8) takes "07:00:00" and drops the service's fraction ".0000000".
    const QTime time = QTime::fromString(text.mid(11, 8), "HH:mm:ss");
    // A text shorter than 19 characters or without 'T' gives a null QDateTime, e.g. a bare
    // "2024-05-05".
    if (text.size() < 19 || text.at(10) != QLatin1Char('T') || !day.isValid() || !time.isValid()) return {};
    QString zone = o.value("timeZone").toString();
    QTimeZone tz = QTimeZone::utc();
    // A zone name is tried as an IANA id, then as a Windows id mapped to its default IANA id; an
    // unknown name falls back to UTC.
    if (!zone.isEmpty() && zone != "UTC") {
        QTimeZone named(zone.toUtf8());
        if (!named.isValid()) named = QTimeZone(QTimeZone::windowsIdToDefaultIanaId(zone.toUtf8()));
        if (named.isValid()) tz = named;
    }
    return QDateTime(day, time, tz);
}

}  // namespace

// Only "normal" gives 0; any other sensitivity counts as 1. setVisibility returns early when the
// value is unchanged, so a sensitivity other than "private" that still maps to 1 is kept.
int GraphEvent::visibility() const { return sensitivity == QLatin1String("normal") ? 0 : 1; }

void GraphEvent::setVisibility(int v) {
    if (v == visibility()) return;
    sensitivity = v == 1 ? QStringLiteral("private") : QStringLiteral("normal");
}

GraphCalendarClient::GraphCalendarClient(QObject* parent) : MicrosoftService(parent) {
    setScopes({QStringLiteral("User.Read"), QStringLiteral("Calendars.ReadWrite")});
}

QList<GraphCalendar> GraphCalendarClient::listCalendars() {
    QList<GraphCalendar> out;
    // canEdit counts as true when absent, so the third value is true only when the service says
    // canEdit is false.
    readAllPages(graphUrl("/me/calendars", {{"$select", "id,name,canEdit"}}), [&out](const QJsonObject& c) {
        out.append({c.value("id").toString(), c.value("name").toString(), !c.value("canEdit").toBool(true)});
    });
    calendars_ = out;
    return out;
}

GraphEvent GraphCalendarClient::fromJson(const QJsonObject& j, const QString& calendarId) {
    GraphEvent e;
    e.id = j.value("id").toString();
    e.etag = j.value("@odata.etag").toString();
    e.calendarId = calendarId;
    e.subject = j.value("subject").toString();
    const QJsonObject body = j.value("body").toObject();
    // The whole event is kept so changedFields can compare edits against it.
    e.fetched = j;
    // The service converts the body to text as asked; one that still comes as HTML is converted here
    // (the whole body, never the shortened bodyPreview).
    e.description = body.value("contentType").toString().compare("html", Qt::CaseInsensitive) == 0
                        ? QTextDocumentFragment::fromHtml(body.value("content").toString()).toPlainText()
                        : body.value("content").toString();
    e.location = j.value("location").toObject().value("displayName").toString();
    e.allDay = j.value("isAllDay").toBool();
    const QJsonObject s = j.value("start").toObject(), t = j.value("end").toObject();
    if (e.allDay) {
        // The days as the service names them, never moved by a zone.
        const QDate first = QDate::fromString(s.value("dateTime").toString().left(10), Qt::ISODate);
        const QDate last = QDate::fromString(t.value("dateTime").toString().left(10), Qt::ISODate);
        e.start = eventDay(first);
        e.end = eventDay(last);
    } else {
        e.start = readDateTime(s).toLocalTime();
        e.end = readDateTime(t).toLocalTime();
    }
    const QString sensitivity = j.value("sensitivity").toString();
    // Without a sensitivity in the answer, the GraphEvent's default stays.
    if (!sensitivity.isEmpty()) e.sensitivity = sensitivity;
    return e;
}

QJsonObject GraphCalendarClient::modelledFields(const GraphEvent& e) {
    QJsonObject o;
    o["subject"] = e.subject;
    o["body"] = QJsonObject{{"contentType", "text"}, {"content", e.description}};
    o["location"] = QJsonObject{{"displayName", e.location}};
    o["isAllDay"] = e.allDay;
    if (e.allDay) {
        // allDayRange turns the start and end into dates written at midnight UTC; timed events go
        // out in UTC, and an empty sensitivity is sent as "normal".
        const auto [first, last] = allDayRange(e.start, e.end);
        o["start"] = dateTimeTimeZone(first.toString(Qt::ISODate) + "T00:00:00");
        o["end"] = dateTimeTimeZone(last.toString(Qt::ISODate) + "T00:00:00");
    } else {
        o["start"] = dateTimeTimeZone(utcText(e.start));
        o["end"] = dateTimeTimeZone(utcText(e.end));
    }
    o["sensitivity"] = e.sensitivity.isEmpty() ? QStringLiteral("normal") : e.sensitivity;
    return o;
}

QJsonObject GraphCalendarClient::changedFields(const GraphEvent& e) {
    // A new event, with nothing fetched, sends every field. Otherwise the fetched copy goes
    // through fromJson and modelledFields, the same conversions as the edit, so only real edits
    // differ.
    if (e.fetched.isEmpty()) return modelledFields(e);
    return fieldsThatDiffer(modelledFields(e), modelledFields(fromJson(e.fetched, e.calendarId)));
}

void GraphCalendarClient::fetchEvents(const QString& calendarId, const QDate& from, const QDate& to) {
    // The range runs from the first instant of `from` to the first instant of the day after `to`,
    // in UTC, so from = to = May 5 covers all of May 5; each page holds up to 100 events.
    const FormFields q{{"startDateTime", firstInstantOf(from).toUTC().toString(Qt::ISODate)},
                       {"endDateTime", firstInstantOf(to.addDays(1)).toUTC().toString(Qt::ISODate)},
                       {"$orderby", "start/dateTime"},
                       {"$top", "100"}};
    QList<GraphEventPtr> fetched;
    readAllPages(
        graphUrl("/me/calendars/" + graphPathId(calendarId) + "/calendarView", q),
        [&](const QJsonObject& e) { fetched.append(std::make_shared<GraphEvent>(fromJson(e, calendarId))); },
        kPrefer);
    items_ = fetched;
}

GraphEventPtr GraphCalendarClient::find(const QString& id) const {
    // A linear search over the last fetch that skips null pointers; returns an empty pointer when
    // no id matches.
    for (const GraphEventPtr& e : items_)
        if (e && e->id == id) return e;
    return {};
}

void GraphCalendarClient::insertEvent(GraphEvent& event) {
    // kPrefer is sent here too, so the answer stored in fetched has the same UTC times and text
    // body as fetched events.
    const QJsonObject answer = http()
                                   .postJson(graphUrl("/me/calendars/" + graphPathId(event.calendarId) + "/events"),
                                             QJsonDocument(modelledFields(event)), graphHeaders(kPrefer))
                                   .json();
    event.id = answer.value("id").toString();
    event.etag = answer.value("@odata.etag").toString();
    event.fetched = answer;
}

void GraphCalendarClient::updateEvent(GraphEvent& event) {
    const QJsonObject answer = http()
                                   .sendJson("PATCH", graphUrl("/me/events/" + graphPathId(event.id)),
                                             QJsonDocument(changedFields(event)), graphHeaders(kPrefer))
                                   .json();
    event.etag = answer.value("@odata.etag").toString();
    event.fetched = answer;
}

void GraphCalendarClient::deleteEvent(const GraphEvent& event) {
    // No kPrefer here, since the answer carries no event to read.
    http().deleteResource(graphUrl("/me/events/" + graphPathId(event.id)), graphHeaders());
}

}  // namespace quillon
