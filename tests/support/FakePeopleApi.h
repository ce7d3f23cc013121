#pragma once
// For tests only: the People API's contacts endpoints on a FakeHttpServer (connections with paging,
// createContact, updateContact with its etag and updatePersonFields mask, deleteContact, the contact
// photo, contact groups). People hold whatever fields a test puts in them, as a real account does
// (entries with keys of their own, entries of a linked Google profile beside the contact's own). An
// update replaces whole only the fields its mask names, and within them only the contact's own
// entries (a profile's entries are not a client's to change: sent or not, they stay); it refuses a
// stale etag and a person left in no contact group, as the service does. Any call can be refused.
#include "support/FakeHttpServer.h"

#include <QMap>

namespace quillon {

class FakePeopleApi {
public:
    // `accessToken`: the only bearer token accepted (empty: any non-empty token).
    FakePeopleApi(FakeHttpServer& server, QString accessToken = {});

    // Puts a person (resourceName and etag are filled when missing); returns its resource name.
    QString addPerson(QJsonObject person);
    QString addGroup(const QString& name, bool system = false);
    QJsonObject person(const QString& resourceName) const { return people_.value(resourceName); }
    QJsonObject group(const QString& resourceName) const { return groups_.value(resourceName); }
    // Everything the account holds (people, groups, photos), to compare before and after a call.
    QJsonObject state() const;
    int personCount() const { return int(people_.size()); }
    int groupCount() const { return int(groups_.size()); }
    // The last update's mask, and the PNG bytes of a person's photo (empty: none).
    QStringList lastMask;
    QByteArray photoOf(const QString& resourceName) const { return photos_.value(resourceName); }
    int pageSize = 1000;  // the fake's page size, to test paging
    // Page tokens are opaque text as the service's are, holding "+", "/" and "=": a token that does
    // not come back exactly as given is refused (400 INVALID_ARGUMENT). When set, every page after
    // the first points to the second page again, as a faulty service might.
    bool repeatPageToken = false;
    // The page tokens the list calls received, in order.
    QStringList pageTokensReceived;
    // Every later call of `method` (the API's method name: "people.connections.list",
    // "people.createContact", "people.updateContact", "people.deleteContact",
    // "people.updateContactPhoto", "people.deleteContactPhoto", "contactGroups.list",
    // "contactGroups.create", "contactGroups.update", "contactGroups.delete") is answered with this
    // error, as the service answers a refusal.
    void refuse(const QString& method, int code, const QString& status, const QString& message);
    void stopRefusing() { refusals_.clear(); }
    // The calls answered since the start, by method name (refused ones included).
    int calls(const QString& method) const { return calls_.value(method); }
    // When set, decides which bearer tokens are valid (a fake sign-in's tokens).
    std::function<bool(const QString&)> acceptToken;
    // Requests of photo addresses, and those of them that carried a token.
    int photoRequests = 0;
    int photoRequestsWithToken = 0;
    // Sets a person's photo as a client's upload does.
    void setPhoto(const QString& resourceName, const QByteArray& png) { photos_[resourceName] = png; }

private:
    FakeResponse authorised(const FakeRequest& r, const std::function<FakeResponse()>& f);
    static QString methodOf(const FakeRequest& r);
    static QJsonArray mergedEntries(const QString& field, const QJsonArray& stored, const QJsonArray& sent);
    QString nextEtag();
    QJsonObject withPhoto(QJsonObject p) const;
    static void withDisplayNames(QJsonObject& p);
    FakeResponse connections(const FakeRequest& r);
    FakeResponse groups(const FakeRequest& r);
    // The offset a page token stands for: 0 without one, -1 for a token the fake never gave.
    int pageStart(const FakeRequest& r);
    QString pageToken(int from, const QString& list) const;
    FakeResponse personCall(const FakeRequest& r);
    FakeResponse groupCall(const FakeRequest& r);

    FakeHttpServer& server_;
    QString token_;
    QMap<QString, QJsonObject> people_;
    QMap<QString, QJsonObject> groups_;
    QMap<QString, QByteArray> photos_;
    QMap<QString, QJsonObject> refusals_;
    QMap<QString, int> calls_;
    int serial_ = 0;
};

}  // namespace quillon
