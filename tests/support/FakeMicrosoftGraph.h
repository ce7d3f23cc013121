#pragma once
// For tests only: Microsoft Graph v1.0 on a FakeHttpServer — /me (the signed-in user, which tells
// whether a token is good), /me/contacts (list with @odata.nextLink paging, create), /me/calendars
// (paging, canEdit), a calendar's calendarView (startDateTime/endDateTime required, overlapping
// events by start, paging), events create in a calendar, PATCH (merged into the stored event as the
// service does) and DELETE under /me/events, with Graph's error JSON. Every call must carry the
// bearer token `token` in its header. A FakeOAuth2Provider of the Microsoft family added later on
// the same server answers /me instead.
#include "support/FakeHttpServer.h"

#include <functional>

#include <QJsonObject>
#include <QMap>

namespace quillon {

class FakeMicrosoftGraph {
public:
    explicit FakeMicrosoftGraph(FakeHttpServer& server, QString token = QStringLiteral("graph-token"));

    QString token;
    // When set, decides which bearer tokens are valid instead of `token` (a fake sign-in's tokens).
    std::function<bool(const QString&)> acceptToken;
    // Page sizes the fake uses whatever $top asks for less.
    int pageSize = 2;

    // Stores a contact (its "id" made when missing) and returns its id.
    QString addContact(QJsonObject contact);
    const QList<QJsonObject>& contacts() const { return contacts_; }

    void addCalendar(const QString& id, const QString& name, bool canEdit = true);
    // Stores the event (its "id" made when missing) in the calendar and returns its id.
    QString addEvent(const QString& calendarId, QJsonObject event);
    QJsonObject event(const QString& id) const;
    int eventCount(const QString& calendarId) const;

private:
    FakeResponse error(int status, const QString& code, const QString& message) const;
    FakeResponse notFound() const;
    bool authorised(const FakeRequest& r) const {
        if (acceptToken) return acceptToken(r.bearerToken());
        return !token.isEmpty() && r.bearerToken() == token;
    }
    // One page of `all` from the request's $skip, with a next link to the rest.
    FakeResponse page(const FakeRequest& r, const QList<QJsonObject>& all, const QString& context) const;
    // A write's start/end and all-day rules; empty when they hold.
    QString invalidTimes(const QJsonObject& event) const;

    FakeHttpServer& server_;
    QList<QJsonObject> contacts_;
    struct Calendar {
        QString id;
        QString name;
        bool canEdit;
    };
    QList<Calendar> calendars_;
    const Calendar* calendar(const QString& id) const;  // null when there is none
    QMap<QString, QJsonObject> events_;        // id -> event
    QMap<QString, QString> calendarOf_;        // event id -> calendar id
    int next_ = 1;
};

}  // namespace quillon
