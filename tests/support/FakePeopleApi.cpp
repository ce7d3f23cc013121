/*
 * Fakes a People-style contacts service on a FakeHttpServer for tests: people and contact groups,
 * each kept under its resource name with an etag. Every route except the photo files goes through
 * authorised(), which checks the bearer token, counts the call under a method name and may answer
 * with an error set by refuse(); only then does connections, groups, personCall or groupCall run.
 * The two list calls page by an offset carried in the page token. Writes check the caller's etag
 * and then renew it from serial_, which also numbers new ids. People are stored with display names
 * composed by withDisplayNames and get a photo URL from withPhoto on the way out, while state()
 * dumps people, groups and photos for assertions.
 */
#include "support/FakePeopleApi.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace quillon {

namespace {
// Builds the service's error envelope, with the numeric code used both as the HTTP status and
// inside the body.
FakeResponse apiError(int code, const QString& status, const QString& message) {
    return FakeResponse::json(
        {{"error", QJsonObject{{"code", code}, {"message", message}, {"status", status}}}}, code);
}
// The only field names allowed in updatePersonFields; an update naming any other field is refused
// with 400 before anything is changed.
const QStringList kUpdatable{"addresses",  "biographies",  "birthdays", "calendarUrls", "clientData",
                             "emailAddresses", "events",   "externalIds", "imClients", "interests",
                             "locales",    "locations",    "memberships", "miscKeywords", "names",
                             "nicknames",  "occupations",  "organizations", "phoneNumbers", "relations",
                             "sipAddresses", "urls",       "userDefined"};
}  // namespace

FakePeopleApi::FakePeopleApi(FakeHttpServer& server, QString accessToken)
    : server_(server), token_(std::move(accessToken)) {
    server_.route("GET", "/v1/people/me/connections",
                  [this](const FakeRequest& r) { return authorised(r, [&] { return connections(r); }); });
    server_.route("GET", "/v1/contactGroups",
                  [this](const FakeRequest& r) { return authorised(r, [&] { return groups(r); }); });
    server_.route("POST", "/v1/contactGroups",
                  [this](const FakeRequest& r) { return authorised(r, [&] { return groupCall(r); }); });
    server_.route("POST", "/v1/people:createContact",
                  [this](const FakeRequest& r) { return authorised(r, [&] { return personCall(r); }); });
    // Per-contact verb paths such as people/c1000:updateContact are registered without a method,
    // so personCall must check the HTTP method itself for each verb.
    server_.routePattern("", "/v1/people/[^/:]+:[A-Za-z]+",
                         [this](const FakeRequest& r) { return authorised(r, [&] { return personCall(r); }); });
    // The photo addresses: served to anyone, as the service's picture host does; a request that
    // carries a token is counted.
    server_.routePattern("GET", "/photos/[^/]+\\.png", [this](const FakeRequest& r) {
        // Any Authorization header, or the text "token" anywhere in the query, counts as carrying
        // a token.
        if (!r.header("Authorization").isEmpty() || r.query.toString().contains("token"))
            ++photoRequestsWithToken;
        ++photoRequests;
        // Maps "/photos/c1000.png" to "people/c1000"; a default URL such as "c1000-default.png"
        // maps to "people/c1000-default", which is never stored, so it gets a 404.
        const QString id = "people/" + r.path.section('/', 2).section('.', 0, 0);
        if (!photos_.contains(id)) return FakeResponse::text("Not Found", 404);
        return FakeResponse::text(photos_.value(id), 200, "image/png");
    });
    server_.routePattern("", "/v1/contactGroups/[^/:]+",
                         [this](const FakeRequest& r) { return authorised(r, [&] { return groupCall(r); }); });
}

// Keyed by the name methodOf gives, e.g. "people.updateContact"; from then on each such call
// passes the token check, is counted, and gets this error instead of running.
void FakePeopleApi::refuse(const QString& method, int code, const QString& status, const QString& message) {
    refusals_[method] = QJsonObject{{"code", code}, {"message", message}, {"status", status}};
}

// Examples: "/v1/people:createContact" gives "people.createContact",
// "/v1/people/c1000:deleteContact" gives "people.deleteContact", and PUT on "/v1/contactGroups/g3"
// gives "contactGroups.update".
QString FakePeopleApi::methodOf(const FakeRequest& r) {
    if (r.path == "/v1/people/me/connections") return "people.connections.list";
    if (r.path.startsWith("/v1/people")) return "people." + r.path.section(':', 1);
    if (r.path == "/v1/contactGroups") return r.method == "GET" ? "contactGroups.list" : "contactGroups.create";
    if (r.method == "PUT") return "contactGroups.update";
    if (r.method == "DELETE") return "contactGroups.delete";
    return "contactGroups.get";
}

FakeResponse FakePeopleApi::authorised(const FakeRequest& r, const std::function<FakeResponse()>& f) {
    const QString t = r.bearerToken();
    // A missing token always fails; when both token_ and acceptToken are set, the token must equal
    // token_ and also be accepted.
    if (t.isEmpty() || (!token_.isEmpty() && t != token_) || (acceptToken && !acceptToken(t)))
        return apiError(401, "UNAUTHENTICATED", "Request had invalid authentication credentials.");
    const QString method = methodOf(r);
    // Counted before the refusal check, so refused calls still show in calls_.
    ++calls_[method];
    if (refusals_.contains(method)) {
        const QJsonObject e = refusals_.value(method);
        return apiError(e.value("code").toInt(), e.value("status").toString(), e.value("message").toString());
    }
    return f();
}

// serial_ is shared with new resource and group ids, so every etag differs from every earlier one.
QString FakePeopleApi::nextEtag() { return QStringLiteral("%EgUBAi43PRoEAQIFByIM%1").arg(++serial_); }

QString FakePeopleApi::addPerson(QJsonObject p) {
    // The id is taken before nextEtag bumps serial_: with serial_ at 0 this gives "people/c1000"
    // and etag suffix 1. A caller-given resourceName that already exists replaces that person.
    if (!p.contains("resourceName")) p["resourceName"] = QStringLiteral("people/c%1").arg(1000 + serial_);
    p["etag"] = nextEtag();
    withDisplayNames(p);
    people_[p.value("resourceName").toString()] = p;
    return p.value("resourceName").toString();
}

QJsonObject FakePeopleApi::state() const {
    QJsonObject people, groups, photos;
    for (auto it = people_.begin(); it != people_.end(); ++it) people[it.key()] = it.value();
    for (auto it = groups_.begin(); it != groups_.end(); ++it) groups[it.key()] = it.value();
    // Photo bytes are base64 so the snapshot stays valid JSON.
    for (auto it = photos_.begin(); it != photos_.end(); ++it) photos[it.key()] = QString::fromLatin1(it.value().toBase64());
    return {{"people", people}, {"groups", groups}, {"photos", photos}};
}

QString FakePeopleApi::addGroup(const QString& name, bool system) {
    // System groups use their name as the id (e.g. "contactGroups/myContacts"); user groups get
    // "g" plus the next serial.
    const QString id = system ? name : QStringLiteral("g%1").arg(++serial_);
    groups_["contactGroups/" + id] = QJsonObject{{"resourceName", "contactGroups/" + id},
                                                  {"etag", nextEtag()},
                                                  {"name", name},
                                                  {"formattedName", name},
                                                  {"groupType", system ? "SYSTEM_CONTACT_GROUP" : "USER_CONTACT_GROUP"}};
    return "contactGroups/" + id;
}

void FakePeopleApi::withDisplayNames(QJsonObject& p) {
    // The service composes the display forms of each name from its parts.
    QJsonArray names = p.value("names").toArray();
    // A person without names is left alone, with no display fields added.
    if (names.isEmpty()) return;
    for (qsizetype i = 0; i < names.size(); ++i) {
        QJsonObject n = names.at(i).toObject();
        const auto part = [&n](const char* key) { return n.value(key).toString(); };
        const auto joined = [](const QStringList& parts) {
            QStringList out;
            for (const QString& s : parts)
                if (!s.isEmpty()) out << s;
            return out.join(' ');
        };
        const QString first = joined({part("givenName"), part("middleName")});
        QString display = joined({part("honorificPrefix"), first, part("familyName"), part("honorificSuffix")});
        // Example: givenName "Ada", familyName "Lovelace", honorificPrefix "Dr" gives displayName
        // "Dr Ada Lovelace" and lastFirst "Lovelace, Ada"; with only a family name, lastFirst is
        // just "Lovelace" with no comma.
        QString lastFirst = part("familyName").isEmpty() || first.isEmpty() ? part("familyName") + first
                                                                            : part("familyName") + ", " + first;
        // Only when prefix, given, middle, family and suffix are all empty do both forms fall back
        // to unstructuredName.
        if (display.isEmpty()) display = lastFirst = part("unstructuredName");
        n["displayName"] = display;
        n["displayNameLastFirst"] = lastFirst;
        names[i] = n;
    }
    p["names"] = names;
}

// A field's entries after an update that names it: the entries a client may not change (a linked
// profile's, a domain membership) as they were, then the contact's own entries as sent.
QJsonArray FakePeopleApi::mergedEntries(const QString& field, const QJsonArray& stored, const QJsonArray& sent) {
    // An entry is the client's to change only when its source type is empty or CONTACT; for
    // memberships it must also be a contactGroupMembership.
    const auto editable = [&field](const QJsonObject& e) {
        const QString source = e.value("metadata").toObject().value("source").toObject().value("type").toString();
        const bool own = source.isEmpty() || source == "CONTACT";
        return own && (field != "memberships" || e.contains("contactGroupMembership"));
    };
    QJsonArray out;
    // Example: stored memberships [domain membership, group A] plus sent [group B] give [domain
    // membership, group B]. Sent entries a client may not change are dropped, and stored ones it
    // may change are replaced.
    for (const QJsonValue& v : stored)
        if (!editable(v.toObject())) out.append(v);
    for (const QJsonValue& v : sent)
        if (editable(v.toObject())) out.append(v);
    return out;
}

QJsonObject FakePeopleApi::withPhoto(QJsonObject p) const {
    const QString id = p.value("resourceName").toString();
    // Stored photos get "<id>.png", all others "<id>-default.png" marked default; photos are never
    // kept on the person itself and are added on each read.
    QJsonObject photo{{"url", server_.url("/photos/" + id.section('/', 1) + (photos_.contains(id) ? ".png" : "-default.png")).toString()}};
    if (!photos_.contains(id)) photo["default"] = true;
    p["photos"] = QJsonArray{photo};
    return p;
}

QString FakePeopleApi::pageToken(int from, const QString& list) const {
    return QStringLiteral("EgQI+%1/%2==").arg(from).arg(list);
}

int FakePeopleApi::pageStart(const FakeRequest& r) {
    const QString token = r.param("pageToken");
    // No pageToken means the first page. A token that is present is recorded even when malformed,
    // and then yields -1, which callers turn into a 400.
    if (!r.query.hasQueryItem("pageToken")) return 0;
    pageTokensReceived << token;
    // Only the offset is used; any lowercase list name matches, so the list segment is not checked
    // against the list being paged.
    static const QRegularExpression form("^EgQI\\+(\\d+)/[a-z]+==$");
    const QRegularExpressionMatch m = form.match(token);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

FakeResponse FakePeopleApi::connections(const FakeRequest& r) {
    if (r.param("personFields").isEmpty())
        return apiError(400, "INVALID_ARGUMENT", "personFields mask is required.");
    const int from = pageStart(r);
    if (from < 0) return apiError(400, "INVALID_ARGUMENT", "Request contains an invalid argument.");
    const QList<QJsonObject> all = people_.values();
    // The page size is the smaller of pageSize and the request's pageSize, which defaults to 100.
    // Example: 5 people with pageSize 2 give pages at offsets 0, 2 and 4, and the last page
    // carries no nextPageToken.
    const int size = qMin(pageSize, r.param("pageSize").isEmpty() ? 100 : r.param("pageSize").toInt());
    QJsonArray page;
    for (int i = from; i < all.size() && i < from + size; ++i) page.append(withPhoto(all.at(i)));
    QJsonObject a{{"connections", page}, {"totalPeople", int(all.size())}, {"totalItems", int(all.size())}};
    // With repeatPageToken, every page after the first links back to its own offset, so a client
    // that follows links never reaches the end.
    if (repeatPageToken && from > 0) a["nextPageToken"] = pageToken(from, "people");
    else if (from + size < all.size()) a["nextPageToken"] = pageToken(from + size, "people");
    return FakeResponse::json(a);
}

FakeResponse FakePeopleApi::groups(const FakeRequest& r) {
    const int from = pageStart(r);
    if (from < 0) return apiError(400, "INVALID_ARGUMENT", "Request contains an invalid argument.");
    const QList<QJsonObject> all = groups_.values();
    // Same paging as connections, with a default request size of 30.
    const int size = qMin(pageSize, r.param("pageSize").isEmpty() ? 30 : r.param("pageSize").toInt());
    QJsonArray page;
    for (int i = from; i < all.size() && i < from + size; ++i) page.append(all.at(i));
    QJsonObject a{{"contactGroups", page}, {"totalItems", int(all.size())}};
    if (repeatPageToken && from > 0) a["nextPageToken"] = pageToken(from, "groups");
    else if (from + size < all.size()) a["nextPageToken"] = pageToken(from + size, "groups");
    return FakeResponse::json(a);
}

FakeResponse FakePeopleApi::personCall(const FakeRequest& r) {
    if (r.path == "/v1/people:createContact") {
        QJsonObject p = r.json();
        // A create must not name its own resource or etag; any photos sent are discarded, since
        // photos change only through updateContactPhoto.
        if (p.contains("resourceName") || p.contains("etag"))
            return apiError(400, "INVALID_ARGUMENT", "Resource name and etag must be empty on create.");
        p.remove("photos");
        if (p.value("memberships").toArray().isEmpty())  // a new contact is in My Contacts
            p["memberships"] = QJsonArray{QJsonObject{
                {"contactGroupMembership", QJsonObject{{"contactGroupId", "myContacts"},
                                                       {"contactGroupResourceName", "contactGroups/myContacts"}}}}};
        const QString id = addPerson(p);
        return FakeResponse::json(withPhoto(people_.value(id)));
    }
    // Strips "/v1/" so "/v1/people/c1000:updateContact" gives id "people/c1000" and verb
    // "updateContact".
    const QString id = r.path.mid(4).section(':', 0, 0);
    const QString verb = r.path.section(':', 1);
    if (!people_.contains(id)) return apiError(404, "NOT_FOUND", "Requested entity was not found.");
    // stored is a reference into people_; every check below returns before it is assigned, so a
    // refused update leaves the person as it was.
    QJsonObject& stored = people_[id];
    if (verb == "updateContact" && r.method == "PATCH") {
        const QJsonObject body = r.json();
        const QStringList mask = r.param("updatePersonFields").split(',', Qt::SkipEmptyParts);
        if (mask.isEmpty()) return apiError(400, "INVALID_ARGUMENT", "updatePersonFields mask is required.");
        for (const QString& f : mask)
            if (!kUpdatable.contains(f)) return apiError(400, "INVALID_ARGUMENT", "Invalid updatePersonFields mask path: \"" + f + "\".");
        // A missing etag in the body counts as a mismatch unless the stored etag is also empty.
        if (body.value("etag").toString() != stored.value("etag").toString())
            return apiError(400, "FAILED_PRECONDITION", "Request person.etag is different than the current person.etag.");
        QJsonObject updated = stored;
        for (const QString& f : mask) {
            const QJsonArray entries = mergedEntries(f, stored.value(f).toArray(), body.value(f).toArray());
            // A field left with no entries is removed instead of stored as an empty array.
            if (entries.isEmpty()) updated.remove(f);
            else updated[f] = entries;
        }
        // Checked on the merged result, so sending no group membership fails even though domain
        // memberships survive.
        if (mask.contains("memberships")) {
            bool inAGroup = false;
            for (const QJsonValue& v : updated.value("memberships").toArray())
                inAGroup = inAGroup || v.toObject().contains("contactGroupMembership");
            if (!inAGroup)
                return apiError(400, "FAILED_PRECONDITION", "A contact must always have at least one contact group membership.");
        }
        // lastMask records only the mask of an update that succeeded.
        lastMask = mask;
        stored = updated;
        stored["etag"] = nextEtag();
        // The contact's source is stamped with the change, as the service does.
        QJsonObject meta = stored.value("metadata").toObject();
        QJsonArray sources = meta.value("sources").toArray();
        // Only CONTACT sources are stamped, with "#" plus the new etag and an updateTime whose
        // seconds follow serial_ modulo 60.
        for (qsizetype i = 0; i < sources.size(); ++i) {
            QJsonObject src = sources.at(i).toObject();
            if (src.value("type").toString() != "CONTACT") continue;
            src["etag"] = "#" + stored.value("etag").toString();
            src["updateTime"] = QStringLiteral("2026-01-01T00:00:%1Z").arg(serial_ % 60, 2, 10, QChar('0'));
            sources[i] = src;
        }
        if (!sources.isEmpty()) {
            meta["sources"] = sources;
            stored["metadata"] = meta;
        }
        // Names are recomputed after the merge, so display forms sent by the client are
        // overwritten.
        withDisplayNames(stored);
        return FakeResponse::json(withPhoto(stored));
    }
    if (verb == "deleteContact" && r.method == "DELETE") {
        people_.remove(id);
        photos_.remove(id);
        return FakeResponse::json({});
    }
    if (verb == "updateContactPhoto" && r.method == "PATCH") {
        const QByteArray png = QByteArray::fromBase64(r.json().value("photoBytes").toString().toLatin1());
        // Only bytes that begin with the PNG signature are accepted; the person's etag changes
        // even though no person field does.
        if (!png.startsWith("\x89PNG")) return apiError(400, "INVALID_ARGUMENT", "Invalid photo bytes.");
        photos_[id] = png;
        stored["etag"] = nextEtag();
        return FakeResponse::json({{"person", withPhoto(stored)}});
    }
    if (verb == "deleteContactPhoto" && r.method == "DELETE") {
        photos_.remove(id);
        stored["etag"] = nextEtag();
        return FakeResponse::json({{"person", withPhoto(stored)}});
    }
    return apiError(400, "INVALID_ARGUMENT", "Unknown method.");
}

FakeResponse FakePeopleApi::groupCall(const FakeRequest& r) {
    if (r.method == "POST" && r.path == "/v1/contactGroups") {
        const QString name = r.json().value("contactGroup").toObject().value("name").toString();
        // A new group is always a user group; addGroup gives it an id and an etag.
        if (name.isEmpty()) return apiError(400, "INVALID_ARGUMENT", "Contact group name must not be empty.");
        return FakeResponse::json(groups_.value(addGroup(name)));
    }
    // Strips "/v1/" so the id is e.g. "contactGroups/g3".
    const QString id = r.path.mid(4);
    if (!groups_.contains(id)) return apiError(404, "NOT_FOUND", "Requested entity was not found.");
    QJsonObject& g = groups_[id];
    // System groups can only be read; every other method on them fails, including DELETE.
    if (g.value("groupType").toString() == "SYSTEM_CONTACT_GROUP" && r.method != "GET")
        return apiError(400, "FAILED_PRECONDITION", "Cannot modify a system contact group.");
    if (r.method == "PUT") {
        const QJsonObject body = r.json().value("contactGroup").toObject();
        if (body.value("etag").toString() != g.value("etag").toString())
            return apiError(400, "FAILED_PRECONDITION", "Request contactGroup.etag is different than the current contactGroup.etag.");
        // Only the name is taken from the body, and it is copied to formattedName as well.
        g["name"] = body.value("name");
        g["formattedName"] = body.value("name");
        g["etag"] = nextEtag();
        return FakeResponse::json(g);
    }
    if (r.method == "DELETE") {
        groups_.remove(id);
        return FakeResponse::json({});
    }
    // Any other method on a group path, GET included, returns the stored group unchanged.
    return FakeResponse::json(g);
}

}  // namespace quillon
