#include "support/FakeMicrosoftGraph.h"

#include <QDateTime>
#include <QJsonArray>
#include <QTextDocumentFragment>
#include <QTimeZone>

namespace quillon {

namespace {

QString decoded(const QString& s) { return QUrl::fromPercentEncoding(s.toUtf8()); }

// A query value by its decoded name ("$top" whether or not the client encoded the "$").
QString queryValue(const FakeRequest& r, const QString& name) {
    for (const auto& [k, v] : r.query.queryItems(QUrl::FullyDecoded))
        if (decoded(k) == name) return v;
    return {};
}

// A dateTimeTimeZone of the store as an instant; all-day days count from 00:00 UTC.
QDateTime instant(const QJsonObject& dtz) {
    // Date and time read apart, never as a local time (which a clock change may skip).
    const QString text = dtz.value("dateTime").toString();
    const QDate day = QDate::fromString(text.left(10), "yyyy-MM-dd");
    const QTime time = QTime::fromString(text.mid(11, 8), "HH:mm:ss");
    if (text.size() < 19 || !day.isValid() || !time.isValid()) return {};
    const QString zone = dtz.value("timeZone").toString();
    QTimeZone tz = QTimeZone::utc();
    if (!zone.isEmpty() && zone != "UTC") {
        tz = QTimeZone(zone.toUtf8());
        if (!tz.isValid()) tz = QTimeZone(QTimeZone::windowsIdToDefaultIanaId(zone.toUtf8()));
    }
    if (!tz.isValid()) return {};
    return QDateTime(day, time, tz);
}

QJsonObject utcOut(const QJsonObject& dtz, bool allDay) {
    if (allDay) return {{"dateTime", dtz.value("dateTime").toString().left(10) + "T00:00:00.0000000"}, {"timeZone", "UTC"}};
    return {{"dateTime", instant(dtz).toUTC().toString("yyyy-MM-dd'T'HH:mm:ss") + ".0000000"}, {"timeZone", "UTC"}};
}

}  // namespace

FakeMicrosoftGraph::FakeMicrosoftGraph(FakeHttpServer& server, QString t) : token(std::move(t)), server_(server) {
    server_.route("GET", "/v1.0/me", [this](const FakeRequest& r) {
        if (!authorised(r)) return error(401, "InvalidAuthenticationToken", "Lifetime validation failed, the token is expired.");
        return FakeResponse::json({{"id", "8d5a"}, {"displayName", "Quill Test"}});
    });
    server_.route("", "/v1.0/me/contacts", [this](const FakeRequest& r) {
        if (!authorised(r)) return error(401, "InvalidAuthenticationToken", "Access token is empty.");
        if (r.method == "GET") {
            FakeResponse answer = page(r, contacts_, "contacts");
            if (repeatContactsPage && !queryValue(r, "$skip").isEmpty()) {
                QJsonObject body = QJsonDocument::fromJson(answer.body).object();
                body["@odata.nextLink"] = server_.url(r.path + "?" + r.query.query(QUrl::FullyEncoded)).toString(QUrl::FullyEncoded);
                answer = FakeResponse::json(body);
            }
            return answer;
        }
        if (r.method != "POST") return error(405, "Request_BadRequest", "Method not allowed");
        QJsonObject c = r.json();
        if (c.contains("id")) return error(400, "ErrorInvalidProperty", "The property 'id' is read-only.");
        const QString birthday = c.value("birthday").toString();
        if (c.contains("birthday") && !c.value("birthday").isNull() &&
            !QDateTime::fromString(birthday, Qt::ISODate).isValid())
            return error(400, "RequestBodyRead", "Cannot convert the literal '" + birthday + "' to the expected type 'Edm.DateTimeOffset'.");
        const QString id = addContact(c);
        for (const QJsonObject& stored : contacts_)
            if (stored.value("id").toString() == id) return FakeResponse::json(stored, 201);
        return error(500, "generalException", "lost");
    });
    server_.route("GET", "/v1.0/me/calendars", [this](const FakeRequest& r) {
        if (!authorised(r)) return error(401, "InvalidAuthenticationToken", "Access token is empty.");
        if (auto refused = refusal(Call::Calendars)) return *refused;
        QList<QJsonObject> all;
        for (const Calendar& c : calendars_)
            all.append({{"id", c.id}, {"name", c.name}, {"canEdit", c.canEdit}, {"canShare", c.canEdit},
                        {"color", "auto"}, {"isDefaultCalendar", all.isEmpty()},
                        {"@odata.etag", "W/\"cal" + c.id + "\""},
                        {"owner", QJsonObject{{"name", "Quill Test"}, {"address", "quill@example.invalid"}}}});
        return page(r, all, "calendars");
    });
    server_.routePattern("GET", "/v1.0/me/calendars/(.+)/calendarView", [this](const FakeRequest& r) {
        if (!authorised(r)) return error(401, "InvalidAuthenticationToken", "Access token is empty.");
        const QString cal = decoded(r.captures.value(0));
        if (!calendar(cal)) return notFound();
        if (auto refused = refusal(Call::CalendarView)) return *refused;
        const QDateTime from = QDateTime::fromString(queryValue(r, "startDateTime"), Qt::ISODate);
        const QDateTime to = QDateTime::fromString(queryValue(r, "endDateTime"), Qt::ISODate);
        if (!from.isValid() || !to.isValid())
            return error(400, "ErrorInvalidParameter",
                         "This request requires a time window specified by the query string parameters StartDateTime and EndDateTime.");
        const QByteArray prefer = r.header("Prefer");
        const bool text = honourTextPreference && prefer.contains("outlook.body-content-type=\"text\"");
        QList<QJsonObject> hits;
        for (auto e = events_.begin(); e != events_.end(); ++e) {
            if (calendarOf_.value(e.key()) != cal) continue;
            const QJsonObject& ev = e.value();
            if (instant(ev["end"].toObject()) <= from || instant(ev["start"].toObject()) >= to) continue;
            QJsonObject out = ev;
            const bool allDay = ev.value("isAllDay").toBool();
            out["start"] = utcOut(ev["start"].toObject(), allDay);
            out["end"] = utcOut(ev["end"].toObject(), allDay);
            const QJsonObject body = ev["body"].toObject();
            const bool html = body.value("contentType").toString().compare("html", Qt::CaseInsensitive) == 0;
            const QString content = body.value("content").toString();
            const QString asText = html ? QTextDocumentFragment::fromHtml(content).toPlainText() : content;
            out["bodyPreview"] = asText.simplified().left(255);
            if (text) out["body"] = QJsonObject{{"contentType", "text"}, {"content", asText}};
            else if (!html)
                out["body"] = QJsonObject{{"contentType", "html"},
                                          {"content", "<html><body>" + content.toHtmlEscaped() + "</body></html>"}};
            hits.append(out);
        }
        std::stable_sort(hits.begin(), hits.end(), [](const QJsonObject& a, const QJsonObject& b) {
            return instant(a["start"].toObject()) < instant(b["start"].toObject());
        });
        return page(r, hits, "calendarView");
    });
    server_.routePattern("POST", "/v1.0/me/calendars/(.+)/events", [this](const FakeRequest& r) {
        if (!authorised(r)) return error(401, "InvalidAuthenticationToken", "Access token is empty.");
        const QString cal = decoded(r.captures.value(0));
        const Calendar* c = calendar(cal);
        if (!c) return notFound();
        if (auto refused = refusal(Call::Create)) return *refused;
        if (!c->canEdit) return error(403, "ErrorAccessDenied", "Access is denied. Check credentials and try again.");
        const QJsonObject body = r.json();
        if (body.contains("id")) return error(400, "ErrorInvalidProperty", "The property 'id' is read-only.");
        const QString problem = invalidTimes(body);
        if (!problem.isEmpty()) return error(400, "ErrorInvalidRequest", problem);
        return FakeResponse::json(events_.value(addEvent(cal, body)), 201);
    });
    server_.routePattern("", "/v1.0/me/events/(.+)", [this](const FakeRequest& r) {
        if (!authorised(r)) return error(401, "InvalidAuthenticationToken", "Access token is empty.");
        const QString id = decoded(r.captures.value(0));
        if (!events_.contains(id)) return notFound();
        if (r.method == "DELETE" || r.method == "PATCH")
            if (auto refused = refusal(r.method == "DELETE" ? Call::Delete : Call::Patch)) return *refused;
        if (r.method == "DELETE") {
            events_.remove(id);
            calendarOf_.remove(id);
            return FakeResponse::text("", 204);
        }
        if (r.method != "PATCH") return error(405, "Request_BadRequest", "Method not allowed");
        QJsonObject e = events_.value(id);
        const QJsonObject patch = r.json();
        if (patch.contains("id")) return error(400, "ErrorInvalidProperty", "The property 'id' is read-only.");
        for (auto p = patch.begin(); p != patch.end(); ++p) e[p.key()] = p.value();
        const QString problem = invalidTimes(e);
        if (!problem.isEmpty()) return error(400, "ErrorInvalidRequest", problem);
        stamp(e);
        events_[id] = e;
        return FakeResponse::json(e);
    });
}

std::optional<FakeResponse> FakeMicrosoftGraph::refusal(Call call) const {
    if (!refusals_.contains(call)) return std::nullopt;
    const Refusal& r = refusals_[call];
    return error(r.status, r.code, r.message);
}

void FakeMicrosoftGraph::stamp(QJsonObject& e) {
    const int n = next_++;
    e["@odata.etag"] = QString("W/\"%1\"").arg(n);
    e["changeKey"] = QString::number(n);
    e["lastModifiedDateTime"] = QDateTime::currentDateTimeUtc().toString("yyyy-MM-dd'T'HH:mm:ss.zzz'0000Z'");
}

FakeResponse FakeMicrosoftGraph::notFound() const {
    return error(404, "ErrorItemNotFound", "The specified object was not found in the store.");
}

const FakeMicrosoftGraph::Calendar* FakeMicrosoftGraph::calendar(const QString& id) const {
    for (const Calendar& c : calendars_)
        if (c.id == id) return &c;
    return nullptr;
}

FakeResponse FakeMicrosoftGraph::error(int status, const QString& code, const QString& message) const {
    return FakeResponse::json(
        {{"error", QJsonObject{{"code", code},
                               {"message", message},
                               {"innerError", QJsonObject{{"date", "2026-12-17T05:00:00"},
                                                          {"request-id", "3c1ab1c4-0000-4000-8000-000000000000"}}}}}},
        status);
}

FakeResponse FakeMicrosoftGraph::page(const FakeRequest& r, const QList<QJsonObject>& all, const QString& context) const {
    const int skip = std::max(0, queryValue(r, "$skip").toInt());
    const int top = queryValue(r, "$top").isEmpty() ? 10 : queryValue(r, "$top").toInt();
    const int size = std::max(1, std::min(top, pageSize));
    QJsonArray value;
    for (int i = skip; i < all.size() && i < skip + size; ++i) value.append(all[i]);
    QJsonObject body{{"@odata.context", "https://graph.microsoft.com/v1.0/$metadata#users('quill')/" + context},
                     {"value", value}};
    if (skip + size < all.size()) {
        QUrlQuery q;
        for (const auto& [k, v] : r.query.queryItems(QUrl::FullyDecoded))
            if (decoded(k) != "$skip")
                q.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(decoded(k))),
                               QString::fromLatin1(QUrl::toPercentEncoding(v)));
        q.addQueryItem("%24skip", QString::number(skip + size));
        QUrl next = server_.url(r.path);
        next.setQuery(q.query(QUrl::FullyEncoded), QUrl::StrictMode);
        body["@odata.nextLink"] = next.toString(QUrl::FullyEncoded);
    }
    return FakeResponse::json(body);
}

QString FakeMicrosoftGraph::invalidTimes(const QJsonObject& e) const {
    const QJsonObject s = e.value("start").toObject(), t = e.value("end").toObject();
    if (s.value("timeZone").toString().isEmpty() || t.value("timeZone").toString().isEmpty())
        return "A time zone must be given for start and end.";
    const QDateTime a = instant(s), b = instant(t);
    if (!a.isValid() || !b.isValid()) return "The start or end time could not be read.";
    if (b < a) return "The end time of the event must come after its start time.";
    if (e.value("isAllDay").toBool() &&
        (a.time() != QTime(0, 0) || b.time() != QTime(0, 0) || a.daysTo(b) < 1))
        return "Your request can't be completed. If the event is an all-day event, start and end must be "
               "specified as midnight and must be at least 24 hours apart.";
    return {};
}

QString FakeMicrosoftGraph::addContact(QJsonObject c) {
    if (c.value("id").toString().isEmpty()) c["id"] = QString("AAMkContact%1=").arg(next_++);
    c["@odata.etag"] = QString("W/\"%1\"").arg(next_++);
    if (!c.contains("birthday")) c["birthday"] = QJsonValue::Null;
    if (!c.contains("displayName"))
        c["displayName"] = (c.value("givenName").toString() + " " + c.value("surname").toString()).trimmed();
    contacts_.append(c);
    return c.value("id").toString();
}

void FakeMicrosoftGraph::addCalendar(const QString& id, const QString& name, bool canEdit) {
    calendars_.append({id, name, canEdit});
}

QString FakeMicrosoftGraph::addEvent(const QString& cal, QJsonObject e) {
    if (e.value("id").toString().isEmpty()) e["id"] = QString("AAMkEvent%1/x=").arg(next_++);
    stamp(e);
    // What the service keeps of every event besides what was written.
    const QJsonObject owner{{"emailAddress", QJsonObject{{"name", "Quill Test"}, {"address", "quill@example.invalid"}}}};
    if (!e.contains("organizer")) e["organizer"] = owner;
    if (!e.contains("attendees")) e["attendees"] = QJsonArray{};
    if (!e.contains("iCalUId")) e["iCalUId"] = "040000008200E00074C5B7101A82E008" + QString::fromLatin1(e.value("id").toString().toUtf8().toHex());
    if (!e.contains("webLink")) e["webLink"] = "https://outlook.live.com/owa/?itemid=" + e.value("id").toString();
    if (!e.contains("createdDateTime")) e["createdDateTime"] = e.value("lastModifiedDateTime");
    if (!e.contains("importance")) e["importance"] = "normal";
    if (!e.contains("showAs")) e["showAs"] = "busy";
    if (!e.contains("isAllDay")) e["isAllDay"] = false;
    if (!e.contains("sensitivity")) e["sensitivity"] = "normal";
    if (!e.contains("location")) e["location"] = QJsonObject{{"displayName", ""}};
    if (!e.contains("body")) e["body"] = QJsonObject{{"contentType", "text"}, {"content", ""}};
    const QString id = e.value("id").toString();
    events_[id] = e;
    calendarOf_[id] = cal;
    return id;
}

QJsonObject FakeMicrosoftGraph::event(const QString& id) const { return events_.value(id); }

int FakeMicrosoftGraph::eventCount(const QString& cal) const {
    int n = 0;
    for (const QString& c : calendarOf_) n += c == cal;
    return n;
}

}  // namespace quillon
