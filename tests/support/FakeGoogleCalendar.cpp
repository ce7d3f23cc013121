/*
 * Simulates the Google Calendar API v3 on a FakeHttpServer for tests. The constructor registers
 * three routes: the calendar list, a calendar's event collection and single events. Each route
 * checks the bearer token, then a calendar or event lookup where it has one, then any refusal set
 * for that kind of call, and only then serves from in-memory data. calendars_ keeps id and summary
 * pairs in the order added, and events_ maps a calendar id to its events' JSON by event id. The
 * counter next_ feeds both generated event ids and etags, and every error uses the one envelope
 * built by error().
 */
#include "support/FakeGoogleCalendar.h"

#include <QDateTime>
#include <QJsonArray>

namespace quillon {

namespace {

QString decoded(const QString& s) { return QUrl::fromPercentEncoding(s.toUtf8()); }

// PATCH semantics: objects merge, null removes, everything else (arrays too) replaces.
void merge(QJsonObject& into, const QJsonObject& patch) {
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        if (it.value().isNull()) {
            into.remove(it.key());
        } else if (it.value().isObject()) {
            QJsonObject inner = into.value(it.key()).toObject();
            merge(inner, it.value().toObject());
            into[it.key()] = inner;
        } else {
            into[it.key()] = it.value();
        }
    }
}

// An event's start and end; an all-day event's days begin at their first instant in the calendar's
// time zone (the machine's), which is not midnight where a clock change skips it.
QDateTime startOf(const QJsonObject& e) {
    // Without a "date" string the dateTime is parsed, and an event with neither yields an invalid
    // QDateTime.
    const QJsonObject s = e.value("start").toObject();
    if (s.value("date").isString()) return QDate::fromString(s.value("date").toString(), Qt::ISODate).startOfDay();
    return QDateTime::fromString(s.value("dateTime").toString(), Qt::ISODate);
}

QDateTime endOf(const QJsonObject& e) {
    const QJsonObject s = e.value("end").toObject();
    // An all-day end date is taken at its first instant, so start 2026-03-04 and end 2026-03-05
    // covers exactly that one day.
    if (s.value("date").isString()) return QDate::fromString(s.value("date").toString(), Qt::ISODate).startOfDay();
    return QDateTime::fromString(s.value("dateTime").toString(), Qt::ISODate);
}

// UTC with milliseconds, the form used for created and updated.
QString now() { return QDateTime::currentDateTimeUtc().toString("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"); }

}  // namespace

FakeGoogleCalendar::FakeGoogleCalendar(FakeHttpServer& server, QString t) : token(std::move(t)), server_(server) {
    server_.route("GET", "/calendar/v3/users/me/calendarList", [this](const FakeRequest& r) {
        if (!authorised(r)) return error(401, "Invalid Credentials");
        if (auto refused = refusal(Call::Calendars)) return *refused;
        // A pageToken is just the index of the page's first calendar: with 5 calendars and
        // calendarPageSize 2, the pages start at "", "2" and "4", and the last page has no
        // nextPageToken.
        const int from = r.param("pageToken").isEmpty() ? 0 : r.param("pageToken").toInt();
        QJsonArray items;
        for (int i = from; i < calendars_.size() && i < from + calendarPageSize; ++i)
            items.append(QJsonObject{{"kind", "calendar#calendarListEntry"},
                                     {"etag", QString("\"c%1\"").arg(i)},
                                     {"id", calendars_[i].first},
                                     {"summary", calendars_[i].second},
                                     {"accessRole", "owner"}});
        QJsonObject body{{"kind", "calendar#calendarList"}, {"etag", "\"list\""}, {"items", items}};
        if (from + calendarPageSize < calendars_.size())
            body["nextPageToken"] = QString::number(from + calendarPageSize);
        return FakeResponse::json(body);
    });
    server_.routePattern("", "/calendar/v3/calendars/([^/]+)/events", [this](const FakeRequest& r) {
        if (!authorised(r)) return error(401, "Invalid Credentials");
        const QString cal = decoded(r.captures.value(0));
        // A missing calendar answers 404 before any refusal is consulted, so a refusal never hides
        // an unknown calendar.
        if (!events_.contains(cal)) return error(404, "Not Found");
        if (auto refused = refusal(r.method == "GET" ? Call::List : Call::Insert)) return *refused;
        if (r.method == "GET") return list(r, cal);
        if (r.method != "POST") return error(405, "Method not allowed");
        const QJsonObject body = r.json();
        if (!body.contains("start") || !body.contains("end")) return error(400, "Missing time");
        QJsonObject e;  // null fields of a new event are left unset, as the service does
        // Merging into an empty object drops the body's null fields and keeps everything else.
        merge(e, body);
        const QString id = addEvent(cal, e);
        return FakeResponse::json(events_[cal][id]);
    });
    server_.routePattern("", "/calendar/v3/calendars/([^/]+)/events/([^/]+)", [this](const FakeRequest& r) {
        if (!authorised(r)) return error(401, "Invalid Credentials");
        const QString cal = decoded(r.captures.value(0));
        const QString id = decoded(r.captures.value(1));
        if (!events_.value(cal).contains(id)) return error(404, "Not Found");
        // Only DELETE and PATCH can be refused here; reading a single event never is.
        if (r.method == "DELETE" || r.method == "PATCH")
            if (auto refused = refusal(r.method == "DELETE" ? Call::Delete : Call::Patch)) return *refused;
        if (r.method == "DELETE") {
            events_[cal].remove(id);
            return FakeResponse::text("", 204);
        }
        if (r.method == "GET") return FakeResponse::json(events_[cal][id]);
        if (r.method != "PATCH") return error(405, "Method not allowed");
        QJsonObject e = events_[cal][id];
        merge(e, r.json());
        // Every PATCH takes a fresh etag from next_, so successive versions of an event always
        // differ.
        e["etag"] = QString("\"%1\"").arg(next_++);
        e["updated"] = now();
        events_[cal][id] = e;
        return FakeResponse::json(e);
    });
}

FakeResponse FakeGoogleCalendar::error(int code, const QString& message) const {
    // Statuses with no mapping below 500 fall to badRequest, and every 5xx gives backendError, for
    // example 503.
    const QString reason = code == 401   ? "authError"
                           : code == 403 ? "forbidden"
                           : code == 404 ? "notFound"
                           : code == 412 ? "conditionNotMet"
                           : code == 429 ? "rateLimitExceeded"
                           : code >= 500 ? "backendError"
                                         : "badRequest";
    return FakeResponse::json(
        QJsonObject{{"error", QJsonObject{{"code", code},
                                          {"message", message},
                                          {"errors", QJsonArray{QJsonObject{{"domain", "global"},
                                                                            {"reason", reason},
                                                                            {"message", message}}}}}}},
        code);
}

std::optional<FakeResponse> FakeGoogleCalendar::refusal(Call call) const {
    // refusals_ is only read here, so a set refusal answers every later call of that kind until it
    // is removed elsewhere.
    if (!refusals_.contains(call)) return std::nullopt;
    const auto& [status, message] = refusals_[call];
    return error(status, message);
}

FakeResponse FakeGoogleCalendar::list(const FakeRequest& r, const QString& cal) {
    const QDateTime min = QDateTime::fromString(r.param("timeMin"), Qt::ISODate);
    const QDateTime max = QDateTime::fromString(r.param("timeMax"), Qt::ISODate);
    if (r.param("orderBy") == "startTime" && r.param("singleEvents") != "true")
        return error(400, "The requested ordering is not available for the particular query.");
    const int limit = r.param("maxResults").isEmpty() ? 250 : r.param("maxResults").toInt();
    QList<QJsonObject> hits;
    for (const QJsonObject& e : events_.value(cal)) {
        // An event is kept only if it ends after timeMin and starts before timeMax; for example,
        // 10:00–11:00 is dropped when timeMin is 11:00. An empty or unparsable bound is invalid
        // and leaves that side open.
        if (min.isValid() && endOf(e) <= min) continue;
        if (max.isValid() && startOf(e) >= max) continue;
        hits.append(e);
    }
    // Results are sorted by start whatever orderBy says; the stable sort keeps events with equal
    // starts in the order they were read.
    std::stable_sort(hits.begin(), hits.end(), [](const QJsonObject& a, const QJsonObject& b) { return startOf(a) < startOf(b); });
    QJsonArray items;
    for (int i = 0; i < hits.size() && i < limit; ++i) items.append(hits[i]);
    QJsonObject body{{"kind", "calendar#events"}, {"summary", cal}, {"items", items}};
    // "more" only marks that results beyond the limit matched; this method reads no pageToken.
    if (hits.size() > limit) body["nextPageToken"] = "more";
    return FakeResponse::json(body);
}

void FakeGoogleCalendar::addCalendar(const QString& id, const QString& summary) {
    calendars_.append({id, summary});
    // Creating the empty event map is what lets the events routes find the calendar; adding a
    // repeated id lists it twice in calendars_ but shares one event map.
    events_[id];
}

QString FakeGoogleCalendar::addEvent(const QString& cal, QJsonObject e) {
    // A generated id and the etag take two counter values: with next_ at 0 the event gets id ev0
    // and etag "1".
    if (e.value("id").toString().isEmpty()) e["id"] = QString("ev%1").arg(next_++);
    e["kind"] = "calendar#event";
    e["etag"] = QString("\"%1\"").arg(next_++);
    if (!e.contains("status")) e["status"] = "confirmed";
    // What the service keeps of every event besides what was written.
    const QJsonObject owner{{"email", cal}, {"self", true}};
    for (const char* key : {"creator", "organizer"})
        if (!e.contains(key)) e[key] = owner;
    if (!e.contains("iCalUID")) e["iCalUID"] = e.value("id").toString() + "@google.com";
    if (!e.contains("htmlLink")) e["htmlLink"] = "https://www.google.com/calendar/event?eid=" + e.value("id").toString();
    if (!e.contains("sequence")) e["sequence"] = 0;
    if (!e.contains("reminders")) e["reminders"] = QJsonObject{{"useDefault", true}};
    if (!e.contains("eventType")) e["eventType"] = "default";
    if (!e.contains("created")) e["created"] = now();
    e["updated"] = now();
    const QString id = e.value("id").toString();
    // An event whose id already exists in the calendar is replaced.
    events_[cal][id] = e;
    return id;
}

// An unknown calendar or id gives an empty object.
QJsonObject FakeGoogleCalendar::event(const QString& cal, const QString& id) const { return events_.value(cal).value(id); }

}  // namespace quillon
