#pragma once
// For tests only: Microsoft Graph v1.0 on a FakeHttpServer — /me (the signed-in user, which tells
// whether a token is good), /me/contacts (list with @odata.nextLink paging, create), /me/calendars
// (paging, canEdit), a calendar's calendarView (startDateTime/endDateTime required, overlapping
// events by start, paging), events create in a calendar, PATCH (merged into the stored event as the
// service does: each property sent replaces the stored one whole, those not sent stay) and DELETE
// under /me/events, with Graph's error JSON. Events hold what the service keeps (organizer,
// attendees, iCalUId, webLink, createdDateTime; lastModifiedDateTime and changeKey stamped with the
// etag on every write); a body is kept as written, text or HTML, and read back as the Prefer header
// asks (outlook.body-content-type="text" converts HTML to text), with a bodyPreview of at most 255
// characters. Every call must carry the bearer token `token` in its header; refuse() makes one kind
// of calendar call fail as the service refuses it. A FakeOAuth2Provider of the Microsoft family added later on
// the same server answers /me instead.
#include "support/FakeHttpServer.h"

#include <functional>

#include <QJsonObject>
#include <QMap>

#include <optional>

namespace quillon {

class FakeMicrosoftGraph {
public:
    explicit FakeMicrosoftGraph(FakeHttpServer& server, QString token = QStringLiteral("graph-token"));

    QString token;
    // When set, decides which bearer tokens are valid instead of `token` (a fake sign-in's tokens).
    std::function<bool(const QString&)> acceptToken;
    // Page sizes the fake uses whatever $top asks for less.
    int pageSize = 2;

    // False: bodies come back as stored (HTML) even when the Prefer header asks for text.
    bool honourTextPreference = true;

    // The calendar calls the windows make.
    enum class Call { Calendars, CalendarView, Create, Patch, Delete };
    // From now on, answers every `call` with Graph's error JSON: `status`, `code` and `message`.
    void refuse(Call call, int status, const QString& code, const QString& message) {
        refusals_[call] = {status, code, message};
    }
    void stopRefusing() { refusals_.clear(); }

    // Stores a contact (its "id" made when missing) and returns its id.
    QString addContact(QJsonObject contact);
    const QList<QJsonObject>& contacts() const { return contacts_; }
    // When set, every later page of the contact list links to itself again, as a faulty service might.
    bool repeatContactsPage = false;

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
    // The refusal set for `call`, if any.
    std::optional<FakeResponse> refusal(Call call) const;
    // Stamps a write: new etag, changeKey and lastModifiedDateTime.
    void stamp(QJsonObject& event);

    struct Refusal {
        int status;
        QString code;
        QString message;
    };
    QMap<Call, Refusal> refusals_;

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
