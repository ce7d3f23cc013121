#include "platform/cloud/GoogleContactsService.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>

#include <stdexcept>

namespace quillon {

namespace {

const char* const kPeople = "https://people.googleapis.com/v1/";
const char* const kPersonFields =
    "names,nicknames,organizations,biographies,birthdays,emailAddresses,phoneNumbers,addresses,"
    "relations,imClients,userDefined,urls,memberships,photos,metadata";

// Type value -> the API's string; the custom value is written as its custom text.
using Table = QList<QPair<int, QString>>;
const Table kEmailTypes{{ftWork, "work"}, {ftHome, "home"}};
const Table kPhoneTypes{{ptMobile, "mobile"},   {ptWork, "work"},       {ptHome, "home"},
                        {ptMain, "main"},       {ptHomeFax, "homeFax"}, {ptWorkFax, "workFax"},
                        {ptWorkMobile, "workMobile"}, {ptPager, "pager"}};
const Table kRelationTypes{{grSpouse, "spouse"}, {grChild, "child"},     {grMother, "mother"},
                           {grFather, "father"}, {grParent, "parent"},   {grBrother, "brother"},
                           {grSister, "sister"}, {grPartner, "partner"}};
const Table kImProtocols{{itGoogleTalk, "googleTalk"}, {itAIM, "aim"}, {itYahoo, "yahoo"},
                         {itSkype, "skype"},           {itGQ, "qq"},   {itMSN, "msn"},
                         {itICQ, "icq"},               {itJabber, "jabber"}};
const Table kWebsiteTypes{{wtProfile, "profile"}, {wtBlog, "blog"}, {wtHomePage, "homePage"}, {wtWork, "work"}};

QString nameOf(const Table& t, int type, const QString& custom) {
    for (const auto& [v, s] : t)
        if (v == type) return s;
    return custom;
}
int valueOf(const Table& t, const QString& name, int customValue) {
    for (const auto& [v, s] : t)
        if (s.compare(name, Qt::CaseInsensitive) == 0) return v;
    return customValue;
}
// The custom text of an entry whose type string the table does not know.
QString customOf(const Table& t, const QString& name, int customValue) {
    return valueOf(t, name, customValue) == customValue ? name : QString();
}

bool isPrimary(const QJsonObject& entry) {
    const QJsonObject m = entry.value("metadata").toObject();
    return m.value("primary").toBool() || m.value("sourcePrimary").toBool();
}
QJsonObject withPrimary(QJsonObject entry, bool primary) {
    QJsonObject m = entry.value("metadata").toObject();
    m.remove("primary");
    if (primary) m["sourcePrimary"] = true;
    else m.remove("sourcePrimary");
    if (m.isEmpty()) entry.remove("metadata");
    else entry["metadata"] = m;
    return entry;
}
QString firstValue(const QJsonObject& p, const char* field, const char* key) {
    return p.value(field).toArray().at(0).toObject().value(key).toString();
}
QJsonObject firstEntry(const QJsonObject& p, const char* field) {
    return p.value(field).toArray().at(0).toObject();
}
// Writes `values` into the person's first entry of `field` (kept keys survive); removes the field
// when every value is empty and the fetched entry held nothing else of ours.
void setFirst(QJsonObject& p, const char* field, const QList<QPair<const char*, QString>>& values) {
    QJsonObject e = firstEntry(p, field);
    bool any = false;
    for (const auto& [k, v] : values) {
        if (v.isEmpty()) e.remove(k);
        else e[k] = v, any = true;
    }
    QJsonArray arr = p.value(field).toArray();
    if (!any) {
        if (!arr.isEmpty()) arr.removeFirst();
    } else if (arr.isEmpty()) {
        arr.append(e);
    } else {
        arr[0] = e;
    }
    p[field] = arr;
}
// A list field rebuilt from the contact's entries, each on top of the fetched entry at its position.
template <typename T, typename F>
QJsonArray listOf(const QJsonObject& p, const char* field, const QList<T>& items, F write) {
    const QJsonArray old = p.value(field).toArray();
    QJsonArray out;
    for (int i = 0; i < items.size(); ++i) {
        QJsonObject e = i < old.size() ? old.at(i).toObject() : QJsonObject();
        write(e, items.at(i));
        out.append(e);
    }
    return out;
}
void typed(QJsonObject& e, const QString& type) {
    e.remove("formattedType");
    e.remove("formattedProtocol");
    if (type.isEmpty()) e.remove("type");
    else e["type"] = type;
}

}  // namespace

QString emailTypeName(int type, const QString& custom) { return nameOf(kEmailTypes, type, custom); }
QString phoneTypeName(int type, const QString& custom) { return nameOf(kPhoneTypes, type, custom); }
QString relationTypeName(int type, const QString& custom) { return nameOf(kRelationTypes, type, custom); }
QString imProtocolName(int type, const QString& custom) { return nameOf(kImProtocols, type, custom); }
QString websiteTypeName(int type, const QString& custom) { return nameOf(kWebsiteTypes, type, custom); }
int emailTypeValue(const QString& name) { return valueOf(kEmailTypes, name, ftCustom); }
int phoneTypeValue(const QString& name) { return valueOf(kPhoneTypes, name, ptCustom); }
int relationTypeValue(const QString& name) { return valueOf(kRelationTypes, name, grCustom); }
int imProtocolValue(const QString& name) { return valueOf(kImProtocols, name, itCustom); }
int websiteTypeValue(const QString& name) { return valueOf(kWebsiteTypes, name, wtCustom); }

QStringList editedPersonFields() {
    return {"names",     "nicknames", "organizations", "biographies", "birthdays", "emailAddresses",
            "phoneNumbers", "addresses", "relations", "imClients",   "userDefined", "urls",
            "memberships"};
}

GContact contactFromPerson(const QJsonObject& p) {
    GContact c;
    c.person = p;
    c.ID = p.value("resourceName").toString();
    c.ETag = p.value("etag").toString();
    c.FirstName = firstValue(p, "names", "givenName");
    c.LastName = firstValue(p, "names", "familyName");
    c.Title = firstValue(p, "names", "displayName");
    c.Nickname = firstValue(p, "nicknames", "value");
    c.Company = firstValue(p, "organizations", "name");
    c.JobTitle = firstValue(p, "organizations", "title");
    c.Notes = firstValue(p, "biographies", "value");
    const QJsonObject d = firstEntry(p, "birthdays").value("date").toObject();
    if (d.contains("month") && d.contains("day")) {
        // A year-less birthday is held in a leap year; it goes back year-less while unchanged.
        const int year = d.value("year").toInt();
        c.BirthDay = QDate(year > 0 ? year : 2000, d.value("month").toInt(), d.value("day").toInt());
    }
    for (const QJsonValue& v : p.value("emailAddresses").toArray()) {
        const QJsonObject e = v.toObject();
        const QString t = e.value("type").toString();
        c.Emails.append({e.value("value").toString(), emailTypeValue(t), customOf(kEmailTypes, t, ftCustom), isPrimary(e)});
    }
    for (const QJsonValue& v : p.value("phoneNumbers").toArray()) {
        const QJsonObject e = v.toObject();
        const QString t = e.value("type").toString();
        c.PhoneNumbers.append({e.value("value").toString(), phoneTypeValue(t), customOf(kPhoneTypes, t, ptCustom), isPrimary(e)});
    }
    for (const QJsonValue& v : p.value("addresses").toArray()) {
        const QJsonObject e = v.toObject();
        const QString t = e.value("type").toString();
        c.PostalAddresses.append({e.value("streetAddress").toString(), e.value("postalCode").toString(),
                                  e.value("city").toString(), e.value("country").toString(),
                                  emailTypeValue(t), customOf(kEmailTypes, t, ftCustom), isPrimary(e)});
    }
    for (const QJsonValue& v : p.value("relations").toArray()) {
        const QJsonObject e = v.toObject();
        const QString t = e.value("type").toString();
        c.Relations.append({e.value("person").toString(), relationTypeValue(t), customOf(kRelationTypes, t, grCustom)});
    }
    for (const QJsonValue& v : p.value("imClients").toArray()) {
        const QJsonObject e = v.toObject();
        const QString t = e.value("protocol").toString();
        c.InstantMessengers.append({e.value("username").toString(), imProtocolValue(t), customOf(kImProtocols, t, itCustom)});
    }
    for (const QJsonValue& v : p.value("userDefined").toArray())
        c.CustomItems.append({v.toObject().value("key").toString(), v.toObject().value("value").toString()});
    for (const QJsonValue& v : p.value("memberships").toArray()) {
        const QString g = v.toObject().value("contactGroupMembership").toObject().value("contactGroupResourceName").toString();
        if (!g.isEmpty()) c.Groups.append(g);
    }
    for (const QJsonValue& v : p.value("urls").toArray()) {
        const QJsonObject e = v.toObject();
        const QString t = e.value("type").toString();
        c.Websites.append({e.value("value").toString(), websiteTypeValue(t), customOf(kWebsiteTypes, t, wtCustom)});
    }
    for (const QJsonValue& v : p.value("photos").toArray()) {
        const QJsonObject e = v.toObject();
        if (!e.value("default").toBool() && !e.value("url").toString().isEmpty()) {
            c.ImageURL = e.value("url").toString();
            break;
        }
    }
    return c;
}

QJsonObject personFromContact(const GContact& c) {
    QJsonObject p = c.person;
    if (!c.ETag.isEmpty()) p["etag"] = c.ETag;
    setFirst(p, "names", {{"givenName", c.FirstName}, {"familyName", c.LastName}});
    if (!p.value("names").toArray().isEmpty()) {  // the service rebuilds the display forms
        QJsonArray n = p.value("names").toArray();
        QJsonObject first = n.at(0).toObject();
        for (const char* k : {"displayName", "displayNameLastFirst", "unstructuredName"}) first.remove(k);
        n[0] = first;
        p["names"] = n;
    }
    setFirst(p, "nicknames", {{"value", c.Nickname}});
    setFirst(p, "organizations", {{"name", c.Company}, {"title", c.JobTitle}});
    setFirst(p, "biographies", {{"value", c.Notes}});
    if (p.contains("biographies") && !p.value("biographies").toArray().isEmpty()) {
        QJsonArray b = p.value("biographies").toArray();
        QJsonObject first = b.at(0).toObject();
        first["contentType"] = "TEXT_PLAIN";
        b[0] = first;
        p["biographies"] = b;
    }

    QJsonArray birthdays;
    if (c.BirthDay.isValid()) {
        const QJsonObject old = firstEntry(c.person, "birthdays").value("date").toObject();
        const bool yearless = !old.isEmpty() && old.value("year").toInt() == 0 &&
                              old.value("month").toInt() == c.BirthDay.month() &&
                              old.value("day").toInt() == c.BirthDay.day();
        QJsonObject date{{"month", c.BirthDay.month()}, {"day", c.BirthDay.day()}};
        if (!yearless) date["year"] = c.BirthDay.year();
        QJsonObject entry = firstEntry(c.person, "birthdays");
        entry.remove("text");
        entry["date"] = date;
        birthdays.append(entry);
    }
    p["birthdays"] = birthdays;

    p["emailAddresses"] = listOf(p, "emailAddresses", c.Emails, [](QJsonObject& e, const GEmail& m) {
        e["value"] = m.Address;
        typed(e, emailTypeName(m.EmailType, m.CustomType));
        e = withPrimary(e, m.Primary);
    });
    p["phoneNumbers"] = listOf(p, "phoneNumbers", c.PhoneNumbers, [](QJsonObject& e, const GPhone& m) {
        e["value"] = m.Number;
        e.remove("canonicalForm");
        typed(e, phoneTypeName(m.PhoneType, m.CustomType));
        e = withPrimary(e, m.Primary);
    });
    p["addresses"] = listOf(p, "addresses", c.PostalAddresses, [](QJsonObject& e, const GAddress& m) {
        e["streetAddress"] = m.Street;
        e["postalCode"] = m.PostCode;
        e["city"] = m.City;
        e["country"] = m.Country;
        e.remove("formattedValue");
        typed(e, emailTypeName(m.AddressType, m.CustomType));
        e = withPrimary(e, m.Primary);
    });
    p["relations"] = listOf(p, "relations", c.Relations, [](QJsonObject& e, const GRelation& m) {
        e["person"] = m.Value;
        typed(e, relationTypeName(m.Relation, m.CustomRelation));
    });
    p["imClients"] = listOf(p, "imClients", c.InstantMessengers, [](QJsonObject& e, const GIM& m) {
        e["username"] = m.ID;
        e.remove("formattedType");
        e.remove("formattedProtocol");
        const QString proto = imProtocolName(m.InstantMessengerType, m.CustomType);
        if (proto.isEmpty()) e.remove("protocol");
        else e["protocol"] = proto;
    });
    p["userDefined"] = listOf(p, "userDefined", c.CustomItems, [](QJsonObject& e, const GCustomItem& m) {
        e["key"] = m.Key;
        e["value"] = m.Value;
    });
    p["urls"] = listOf(p, "urls", c.Websites, [](QJsonObject& e, const GWebsite& m) {
        e["value"] = m.URL;
        typed(e, websiteTypeName(m.WebsiteType, m.CustomType));
    });
    // Memberships: the groups the contact is in; a fetched membership of a listed group keeps its keys.
    QJsonArray members;
    const QJsonArray oldMembers = c.person.value("memberships").toArray();
    for (const QString& g : c.Groups) {
        QJsonObject kept;
        for (const QJsonValue& v : oldMembers)
            if (v.toObject().value("contactGroupMembership").toObject().value("contactGroupResourceName").toString() == g)
                kept = v.toObject();
        if (kept.isEmpty())
            kept = QJsonObject{{"contactGroupMembership", QJsonObject{{"contactGroupResourceName", g}}}};
        members.append(kept);
    }
    p["memberships"] = members;
    return p;
}

GoogleContactsService::GoogleContactsService(QObject* parent) : GoogleService(parent) {
    setScopes({QString::fromLatin1(Scope)});
}

QUrl GoogleContactsService::api(const QString& path, const QUrlQuery& query) const {
    QUrl u = endpoint(QString::fromLatin1(kPeople) + path);
    if (!query.isEmpty()) u.setQuery(query);
    return u;
}

HttpHeaders GoogleContactsService::auth() const { return bearer(tokens_.accessToken); }

QList<GContact> GoogleContactsService::GetContacts() {
    QList<GContact> out;
    if (tokens_.accessToken.isEmpty()) return out;
    QString page;
    do {
        QUrlQuery q;
        q.addQueryItem("personFields", kPersonFields);
        q.addQueryItem("pageSize", "1000");
        if (!page.isEmpty()) q.addQueryItem("pageToken", page);
        const QJsonObject a = http().get(api("people/me/connections", q), auth()).json();
        for (const QJsonValue& v : a.value("connections").toArray()) out.append(contactFromPerson(v.toObject()));
        page = a.value("nextPageToken").toString();
    } while (!page.isEmpty());
    return out;
}

QList<GGroup> GoogleContactsService::GetContactGroups() {
    QList<GGroup> out;
    if (tokens_.accessToken.isEmpty()) return out;
    QString page;
    do {
        QUrlQuery q;
        q.addQueryItem("pageSize", "1000");
        q.addQueryItem("groupFields", "name,groupType");
        if (!page.isEmpty()) q.addQueryItem("pageToken", page);
        const QJsonObject a = http().get(api("contactGroups", q), auth()).json();
        for (const QJsonValue& v : a.value("contactGroups").toArray()) {
            const QJsonObject g = v.toObject();
            out.append({g.value("resourceName").toString(), g.value("etag").toString(),
                        g.value("formattedName").toString(g.value("name").toString()),
                        g.value("groupType").toString() == "SYSTEM_CONTACT_GROUP"});
        }
        page = a.value("nextPageToken").toString();
    } while (!page.isEmpty());
    return out;
}

void GoogleContactsService::Add(GContact& contact) {
    QJsonObject p = personFromContact(contact);
    p.remove("etag");
    p.remove("resourceName");
    const QJsonObject a = http().postJson(api("people:createContact", QUrlQuery{{"personFields", kPersonFields}}),
                                          QJsonDocument(p), auth()).json();
    contact = contactFromPerson(a);
}

void GoogleContactsService::Update(GContact& contact) {
    if (contact.ID.isEmpty()) throw std::runtime_error("The contact has no ID");
    QUrlQuery q;
    q.addQueryItem("updatePersonFields", editedPersonFields().join(','));
    q.addQueryItem("personFields", kPersonFields);
    const QJsonObject a = http().sendJson("PATCH", api(contact.ID + ":updateContact", q),
                                          QJsonDocument(personFromContact(contact)), auth()).json();
    contact = contactFromPerson(a);
}

void GoogleContactsService::Delete(const GContact& contact) {
    if (contact.ID.isEmpty()) return;
    http().deleteResource(api(contact.ID + ":deleteContact"), auth());
}

void GoogleContactsService::UpdateImage(GContact& contact, const QString& imageFile) {
    QImage image(imageFile);
    if (image.isNull()) throw std::runtime_error("Cannot read the image " + imageFile.toStdString());
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    image.save(&buf, "PNG");
    const QJsonObject body{{"photoBytes", QString::fromLatin1(png.toBase64())}, {"personFields", kPersonFields}};
    const QJsonObject a = http().sendJson("PATCH", api(contact.ID + ":updateContactPhoto"), QJsonDocument(body), auth()).json();
    contact = contactFromPerson(a.value("person").toObject());
}

void GoogleContactsService::DeleteImage(GContact& contact) {
    const QJsonObject a = http().deleteResource(api(contact.ID + ":deleteContactPhoto",
                                                    QUrlQuery{{"personFields", kPersonFields}}), auth()).json();
    contact = contactFromPerson(a.value("person").toObject());
}

void GoogleContactsService::AddGroup(GGroup& group) {
    const QJsonObject a = http().postJson(api("contactGroups"),
                                          QJsonDocument(QJsonObject{{"contactGroup", QJsonObject{{"name", group.Title}}}}),
                                          auth()).json();
    group.ID = a.value("resourceName").toString();
    group.ETag = a.value("etag").toString();
}

void GoogleContactsService::UpdateGroup(GGroup& group) {
    const QJsonObject body{{"contactGroup", QJsonObject{{"name", group.Title}, {"etag", group.ETag}}},
                           {"updateGroupFields", "name"}};
    const QJsonObject a = http().sendJson("PUT", api(group.ID), QJsonDocument(body), auth()).json();
    group.ETag = a.value("etag").toString();
    group.Title = a.value("name").toString(group.Title);
}

void GoogleContactsService::DeleteGroup(const GGroup& group) {
    if (group.ID.isEmpty()) return;
    http().deleteResource(api(group.ID, QUrlQuery{{"deleteContacts", "false"}}), auth());
}

}  // namespace quillon
