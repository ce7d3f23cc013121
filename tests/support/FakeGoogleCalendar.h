#pragma once
// For tests only: the Calendar API v3 on a FakeHttpServer — calendarList with paging, events.list
// (timeMin/timeMax, singleEvents, orderBy=startTime, maxResults), insert, patch (merging the body
// into the stored event as the service does, so fields not sent survive) and delete, with Google's
// error JSON. Every call must carry the bearer token `token`.
#include "support/FakeHttpServer.h"

#include <QJsonObject>
#include <QMap>

#include <functional>

namespace quillon {

class FakeGoogleCalendar {
public:
    explicit FakeGoogleCalendar(FakeHttpServer& server, QString token = QStringLiteral("cal-token"));

    QString token;
    // When set, decides which bearer tokens pass instead of `token` (tokens of a fake sign-in).
    std::function<bool(const QString&)> acceptToken;
    int calendarPageSize = 2;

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

    FakeHttpServer& server_;
    QList<std::pair<QString, QString>> calendars_;
    QMap<QString, QMap<QString, QJsonObject>> events_;
    int next_ = 1;
};

}  // namespace quillon
