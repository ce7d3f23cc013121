#pragma once
// For tests only: the Calendar API v3 on a FakeHttpServer — calendarList with paging, events.list
// (timeMin/timeMax, singleEvents, orderBy=startTime, maxResults), insert, patch and delete, with
// Google's error JSON. Patch works as the service's does: fields not sent stay, objects merge, null
// removes, and an array sent (attendees) replaces the stored array whole. Events hold what the
// service keeps (creator, organizer, iCalUID, sequence, reminders, created and updated; the
// service stamps etag and updated on every write) besides what a test stores, such as attendees
// with their own keys. Every call must carry the bearer token `token`; refuse() makes one kind of
// call fail as the service refuses it.
#include "support/FakeHttpServer.h"

#include <QJsonObject>
#include <QMap>

#include <functional>
#include <optional>

namespace quillon {

class FakeGoogleCalendar {
public:
    explicit FakeGoogleCalendar(FakeHttpServer& server, QString token = QStringLiteral("cal-token"));

    QString token;
    // When set, decides which bearer tokens pass instead of `token` (tokens of a fake sign-in).
    std::function<bool(const QString&)> acceptToken;
    int calendarPageSize = 2;

    // The calls the windows make.
    enum class Call { Calendars, List, Insert, Patch, Delete };
    // From now on, answers every `call` with Google's error JSON: `status` and `message`.
    void refuse(Call call, int status, const QString& message) { refusals_[call] = {status, message}; }
    void stopRefusing() { refusals_.clear(); }

    void addCalendar(const QString& id, const QString& summary);
    // Stores the event (its "id" is made when missing) and returns its id.
    QString addEvent(const QString& calendarId, QJsonObject event);
    QJsonObject event(const QString& calendarId, const QString& id) const;
    int eventCount(const QString& calendarId) const { return int(events_.value(calendarId).size()); }

private:
    FakeResponse error(int code, const QString& message) const;
    bool authorised(const FakeRequest& r) const {
        if (acceptToken) return acceptToken(r.bearerToken());
        return r.bearerToken() == token && !token.isEmpty();
    }
    FakeResponse list(const FakeRequest& r, const QString& calendarId);
    // The refusal set for `call`, if any.
    std::optional<FakeResponse> refusal(Call call) const;

    QMap<Call, std::pair<int, QString>> refusals_;

    FakeHttpServer& server_;
    QList<std::pair<QString, QString>> calendars_;
    QMap<QString, QMap<QString, QJsonObject>> events_;
    int next_ = 1;
};

}  // namespace quillon
