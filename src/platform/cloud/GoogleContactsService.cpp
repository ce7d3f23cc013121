/*
 * Maps People API person objects to and from GContact values and calls that service for contacts,
 * contact groups and photos. Reading keeps the whole person object in GContact::person and each
 * list entry's object in its item; single-valued fields show the contact's own entry ahead of a
 * linked profile's. Writing starts from that kept object and changes only values that differ from
 * what was read, so fields the program does not model go back as they came. List calls page
 * through readPages, and each contact write replaces the contact with the person the service
 * answers.
 */
#include "platform/cloud/GoogleContactsService.h"

#include "platform/core/BlockingWait.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QSet>
#include <QTextDocumentFragment>

#include <functional>
#include <stdexcept>
#include <tuple>

namespace quillon {

namespace {

const char* const kPeople = "https://people.googleapis.com/v1/";
// The fields every read asks for; editedPersonFields is this list without photos and metadata.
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

// A type the table lacks gives the caller's custom text, e.g. ptCustom with custom "Boat" gives
// "Boat".
QString nameOf(const Table& t, int type, const QString& custom) {
    for (const auto& [v, s] : t)
        if (v == type) return s;
    return custom;
}
// Matches case-insensitively: "Mobile" gives ptMobile, "Boat" gives ptCustom.
int valueOf(const Table& t, const QString& name, int customValue) {
    for (const auto& [v, s] : t)
        if (s.compare(name, Qt::CaseInsensitive) == 0) return v;
    return customValue;
}
// The custom text of an entry whose type string the table does not know.
QString customOf(const Table& t, const QString& name, int customValue) {
    // E.g. "workMobile" gives an empty string, "Boat" gives "Boat"; an empty type string also
    // gives an empty string.
    return valueOf(t, name, customValue) == customValue ? name : QString();
}

bool isPrimary(const QJsonObject& entry) {
    const QJsonObject m = entry.value("metadata").toObject();
    return m.value("primary").toBool() || m.value("sourcePrimary").toBool();
}
// Any "primary" flag is dropped and only "sourcePrimary" is written; metadata left empty is
// removed from the entry altogether.
QJsonObject withPrimary(QJsonObject entry, bool primary) {
    QJsonObject m = entry.value("metadata").toObject();
    m.remove("primary");
    if (primary) m["sourcePrimary"] = true;
    else m.remove("sourcePrimary");
    if (m.isEmpty()) entry.remove("metadata");
    else entry["metadata"] = m;
    return entry;
}

// An entry of the contact itself (its source is CONTACT, or not given), not of a linked profile.
bool ownEntry(const QJsonObject& entry) {
    // The source type sits at metadata.source.type; an entry without metadata counts as the
    // contact's own.
    const QString source = entry.value("metadata").toObject().value("source").toObject().value("type").toString();
    return source.isEmpty() || source == QLatin1String("CONTACT");
}
// The position of the contact's own entry of `field` (-1: none).
qsizetype ownIndex(const QJsonArray& entries) {
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (ownEntry(entries.at(i).toObject())) return i;
    return -1;
}
// The entry of `field` the window shows: the contact's own, else the first (a linked profile's).
QJsonObject shownEntry(const QJsonObject& p, const char* field) {
    const QJsonArray entries = p.value(field).toArray();
    const qsizetype own = ownIndex(entries);
    // With no entries, at(0) is out of bounds and gives an undefined value, so the shown entry is
    // an empty object and every shown value is empty.
    return entries.at(own >= 0 ? own : 0).toObject();
}
QString shownValue(const QJsonObject& p, const char* field, const char* key) {
    return shownEntry(p, field).value(key).toString();
}
// Whether an entry holds a value of the user's: its metadata, the forms the service derives and
// the labels of a value (its type, whether it is current) hold none by themselves.
bool holdsValues(const QJsonObject& entry) {
    // E.g. an entry holding only metadata and "type" holds no values and is removed by setFirst.
    static const QStringList derived{"metadata",    "contentType",          "type",            "formattedType",
                                     "current",     "displayName",          "displayNameLastFirst", "unstructuredName"};
    for (auto it = entry.begin(); it != entry.end(); ++it)
        if (!derived.contains(it.key())) return true;
    return false;
}
// Writes `values` into the contact's own entry of `field` (a new one when it has none) when they
// differ from the shown ones; `changed` then adjusts the entry. An emptied value removes only its
// key; the entry goes when nothing of the user's remains in it. Unchanged values leave the field
// exactly as read.
void setFirst(QJsonObject& p, const char* field, const QList<QPair<const char*, QString>>& values,
              const std::function<void(QJsonObject&)>& changed = {}) {
    bool same = true;
    // Compared with the shown entry, which may be a linked profile's: a given name the window
    // shows from a profile and the user left alone writes nothing.
    for (const auto& [k, v] : values) same = same && shownValue(p, field, k) == v;
    if (same) return;
    QJsonArray entries = p.value(field).toArray();
    const qsizetype own = ownIndex(entries);
    // Without an own entry the values go into a new, empty object, so a linked profile's entry and
    // its metadata are not copied.
    QJsonObject e = own >= 0 ? entries.at(own).toObject() : QJsonObject();
    for (const auto& [k, v] : values) {
        if (v.isEmpty()) e.remove(k);
        else e[k] = v;
    }
    if (changed) changed(e);
    if (own >= 0) {
        // E.g. clearing the only nickname leaves just metadata, so the own entry is removed rather
        // than sent empty.
        if (holdsValues(e)) entries[own] = e;
        else entries.removeAt(own);
    } else if (holdsValues(e)) {
        entries.append(e);
    }
    p[field] = entries;
}

// A note as the window edits it: an HTML note as its text (the service keeps it as it was until
// the text is changed, which makes it a plain-text note).
QString noteOf(const QJsonObject& p) {
    const QJsonObject e = shownEntry(p, "biographies");
    const QString value = e.value("value").toString();
    if (e.value("contentType").toString() == QLatin1String("TEXT_HTML"))
        return QTextDocumentFragment::fromHtml(value).toPlainText();
    return value;
}

// The birthday shown for a person (a year-less one is held in a leap year); null: none.
QDate birthdayOf(const QJsonObject& p) {
    const QJsonObject d = shownEntry(p, "birthdays").value("date").toObject();
    if (!d.contains("month") || !d.contains("day")) return {};
    const int year = d.value("year").toInt();
    // E.g. {month: 2, day: 29} without year gives 2000-02-29, which exists only because 2000 is a
    // leap year; a date missing month or day gives a null QDate.
    return QDate(year > 0 ? year : 2000, d.value("month").toInt(), d.value("day").toInt());
}

// Each list entry read from its object, and the values this client compares and writes.
GEmail emailFrom(const QJsonObject& e) {
    const QString t = e.value("type").toString();
    return {e.value("value").toString(), emailTypeValue(t), customOf(kEmailTypes, t, ftCustom), isPrimary(e), e};
}
GPhone phoneFrom(const QJsonObject& e) {
    const QString t = e.value("type").toString();
    return {e.value("value").toString(), phoneTypeValue(t), customOf(kPhoneTypes, t, ptCustom), isPrimary(e), e};
}
GAddress addressFrom(const QJsonObject& e) {
    const QString t = e.value("type").toString();
    // Addresses use the e-mail table's work and home types.
    return {e.value("streetAddress").toString(), e.value("postalCode").toString(), e.value("city").toString(),
            e.value("country").toString(),       emailTypeValue(t),                customOf(kEmailTypes, t, ftCustom),
            isPrimary(e),                        e};
}
GRelation relationFrom(const QJsonObject& e) {
    const QString t = e.value("type").toString();
    return {e.value("person").toString(), relationTypeValue(t), customOf(kRelationTypes, t, grCustom), e};
}
GIM imFrom(const QJsonObject& e) {
    const QString t = e.value("protocol").toString();
    return {e.value("username").toString(), imProtocolValue(t), customOf(kImProtocols, t, itCustom), e};
}
GCustomItem customFrom(const QJsonObject& e) { return {e.value("key").toString(), e.value("value").toString(), e}; }
GWebsite websiteFrom(const QJsonObject& e) {
    const QString t = e.value("type").toString();
    return {e.value("value").toString(), websiteTypeValue(t), customOf(kWebsiteTypes, t, wtCustom), e};
}
// The values listOf compares to decide whether an item changed; the kept entry object is not part
// of the tuple.
auto valuesOf(const GEmail& m) { return std::tie(m.Address, m.EmailType, m.CustomType, m.Primary); }
auto valuesOf(const GPhone& m) { return std::tie(m.Number, m.PhoneType, m.CustomType, m.Primary); }
auto valuesOf(const GAddress& m) {
    return std::tie(m.Street, m.PostCode, m.City, m.Country, m.AddressType, m.CustomType, m.Primary);
}
auto valuesOf(const GRelation& m) { return std::tie(m.Value, m.Relation, m.CustomRelation); }
auto valuesOf(const GIM& m) { return std::tie(m.ID, m.InstantMessengerType, m.CustomType); }
auto valuesOf(const GCustomItem& m) { return std::tie(m.Key, m.Value); }
auto valuesOf(const GWebsite& m) { return std::tie(m.URL, m.WebsiteType, m.CustomType); }

template <typename T>
QList<T> listFrom(const QJsonObject& p, const char* field, T (*read)(const QJsonObject&)) {
    QList<T> out;
    // A missing field gives an empty list.
    for (const QJsonValue& v : p.value(field).toArray()) out.append(read(v.toObject()));
    return out;
}
// A list field from the contact's entries, each built on the object it was read from: an entry
// whose values are as read goes back as it came; a changed one gets the values written over it
// (a linked profile's entry, which the service does not let a client change, becomes the contact's
// own); a new one starts empty.
template <typename T, typename F>
QJsonArray listOf(const QList<T>& items, T (*read)(const QJsonObject&), F write) {
    QJsonArray out;
    for (const T& item : items) {
        // The kept object is read again with the same reader; when its values equal the item's it
        // goes back untouched, e.g. a type written "Mobile" by the service stays "Mobile". An item
        // with an empty entry is always written.
        if (!item.entry.isEmpty() && valuesOf(read(item.entry)) == valuesOf(item)) {
            out.append(item.entry);
            continue;
        }
        QJsonObject e = item.entry;
        // Dropping the metadata of a linked profile's entry sends it as a new entry of the
        // contact.
        if (!ownEntry(e)) e.remove("metadata");
        write(e, item);
        out.append(e);
    }
    return out;
}
// The service's formatted labels describe the old type, so they are dropped before a new type is
// set; an empty type removes the key.
void typed(QJsonObject& e, const QString& type) {
    e.remove("formattedType");
    e.remove("formattedProtocol");
    if (type.isEmpty()) e.remove("type");
    else e["type"] = type;
}
// What a list read says when the service hands back a page token it gave before.
QString repeatedPageNotice(const QString& what, qsizetype read) {
    return QStringLiteral("Google Contacts sent a page it had sent before: the list stops after %1 %2.").arg(read).arg(what);
}

QString groupOf(const QJsonObject& membership) {
    // A membership that is not a contact-group one gives an empty string.
    return membership.value("contactGroupMembership").toObject().value("contactGroupResourceName").toString();
}

}  // namespace

// Public wrappers over the tables: a name for a type value, and a type value for a name.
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

QStringList updatePersonFields(const GContact& c) {
    QStringList fields = editedPersonFields();
    // An unchanged birthday is left out of the update mask, so the service leaves the stored
    // birthdays as they are.
    if (c.BirthDay == birthdayOf(c.person)) fields.removeAll("birthdays");
    return fields;
}

GContact contactFromPerson(const QJsonObject& p) {
    GContact c;
    c.person = p;
    c.ID = p.value("resourceName").toString();
    c.ETag = p.value("etag").toString();
    c.FirstName = shownValue(p, "names", "givenName");
    c.LastName = shownValue(p, "names", "familyName");
    // The title comes from the service's derived display name.
    c.Title = shownValue(p, "names", "displayName");
    c.Nickname = shownValue(p, "nicknames", "value");
    c.Company = shownValue(p, "organizations", "name");
    c.JobTitle = shownValue(p, "organizations", "title");
    c.Notes = noteOf(p);
    c.BirthDay = birthdayOf(p);
    c.Emails = listFrom(p, "emailAddresses", emailFrom);
    c.PhoneNumbers = listFrom(p, "phoneNumbers", phoneFrom);
    c.PostalAddresses = listFrom(p, "addresses", addressFrom);
    c.Relations = listFrom(p, "relations", relationFrom);
    c.InstantMessengers = listFrom(p, "imClients", imFrom);
    c.CustomItems = listFrom(p, "userDefined", customFrom);
    c.Websites = listFrom(p, "urls", websiteFrom);
    for (const QJsonValue& v : p.value("memberships").toArray()) {
        const QString g = groupOf(v.toObject());
        if (!g.isEmpty()) c.Groups.append(g);
    }
    // Takes the first photo that is not the default placeholder and has a URL; with none, ImageURL
    // stays empty.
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
    // The contact's etag replaces the one in the kept person object.
    if (!c.ETag.isEmpty()) p["etag"] = c.ETag;
    setFirst(p, "names", {{"givenName", c.FirstName}, {"familyName", c.LastName}}, [](QJsonObject& e) {
        for (const char* k : {"displayName", "displayNameLastFirst", "unstructuredName"}) e.remove(k);  // the service rebuilds them
    });
    setFirst(p, "nicknames", {{"value", c.Nickname}});
    setFirst(p, "organizations", {{"name", c.Company}, {"title", c.JobTitle}});
    // Compared with the note as read, so an unedited HTML note keeps its HTML and content type.
    if (c.Notes != noteOf(c.person))
        setFirst(p, "biographies", {{"value", c.Notes}}, [](QJsonObject& e) { e["contentType"] = "TEXT_PLAIN"; });

    // Compared with the shown birthday; only the contact's own entry is changed, and an invalid
    // date removes it.
    if (c.BirthDay != birthdayOf(c.person)) {
        QJsonArray birthdays = p.value("birthdays").toArray();
        const qsizetype own = ownIndex(birthdays);
        if (!c.BirthDay.isValid()) {
            if (own >= 0) birthdays.removeAt(own);
        } else {
            QJsonObject entry = own >= 0 ? birthdays.at(own).toObject() : QJsonObject();
            const QJsonObject old = entry.value("date").toObject();
            // The year is left out only when the own stored date had none and the new month and
            // day equal it; any other valid date is written with its year.
            const bool yearless = !old.isEmpty() && old.value("year").toInt() == 0 &&
                                  old.value("month").toInt() == c.BirthDay.month() &&
                                  old.value("day").toInt() == c.BirthDay.day();
            QJsonObject date{{"month", c.BirthDay.month()}, {"day", c.BirthDay.day()}};
            if (!yearless) date["year"] = c.BirthDay.year();
            // The entry's free-text form is dropped, so only the date is sent.
            entry.remove("text");
            entry["date"] = date;
            if (own >= 0) birthdays[own] = entry;
            else birthdays.append(entry);
        }
        p["birthdays"] = birthdays;
    }

    p["emailAddresses"] = listOf(c.Emails, emailFrom, [](QJsonObject& e, const GEmail& m) {
        e["value"] = m.Address;
        typed(e, emailTypeName(m.EmailType, m.CustomType));
        e = withPrimary(e, m.Primary);
    });
    p["phoneNumbers"] = listOf(c.PhoneNumbers, phoneFrom, [](QJsonObject& e, const GPhone& m) {
        e["value"] = m.Number;
        // The canonical form belongs to the old number, so it is not sent with the new one.
        e.remove("canonicalForm");
        typed(e, phoneTypeName(m.PhoneType, m.CustomType));
        e = withPrimary(e, m.Primary);
    });
    p["addresses"] = listOf(c.PostalAddresses, addressFrom, [](QJsonObject& e, const GAddress& m) {
        e["streetAddress"] = m.Street;
        e["postalCode"] = m.PostCode;
        e["city"] = m.City;
        e["country"] = m.Country;
        // The formatted address belongs to the old parts, so it is dropped.
        e.remove("formattedValue");
        typed(e, emailTypeName(m.AddressType, m.CustomType));
        e = withPrimary(e, m.Primary);
    });
    p["relations"] = listOf(c.Relations, relationFrom, [](QJsonObject& e, const GRelation& m) {
        e["person"] = m.Value;
        typed(e, relationTypeName(m.Relation, m.CustomRelation));
    });
    p["imClients"] = listOf(c.InstantMessengers, imFrom, [](QJsonObject& e, const GIM& m) {
        e["username"] = m.ID;
        e.remove("formattedType");
        e.remove("formattedProtocol");
        // The protocol name takes the place of a type; an empty name removes the key.
        const QString proto = imProtocolName(m.InstantMessengerType, m.CustomType);
        if (proto.isEmpty()) e.remove("protocol");
        else e["protocol"] = proto;
    });
    p["userDefined"] = listOf(c.CustomItems, customFrom, [](QJsonObject& e, const GCustomItem& m) {
        e["key"] = m.Key;
        e["value"] = m.Value;
    });
    p["urls"] = listOf(c.Websites, websiteFrom, [](QJsonObject& e, const GWebsite& m) {
        e["value"] = m.URL;
        typed(e, websiteTypeName(m.WebsiteType, m.CustomType));
    });
    // Memberships: those read stay as they came while their group is still listed (and those that
    // are not group memberships stay), then the groups the contact joined.
    QJsonArray members;
    QStringList kept;
    for (const QJsonValue& v : c.person.value("memberships").toArray()) {
        const QString g = groupOf(v.toObject());
        // A duplicate membership keeps only its first copy: read [A, A, B] with Groups [A, C]
        // gives A once, drops B, then appends C.
        if (g.isEmpty() || (c.Groups.contains(g) && !kept.contains(g))) members.append(v);
        if (!g.isEmpty()) kept.append(g);
    }
    for (const QString& g : c.Groups)
        if (!kept.contains(g)) {
            members.append(QJsonObject{{"contactGroupMembership", QJsonObject{{"contactGroupResourceName", g}}}});
            kept.append(g);
        }
    p["memberships"] = members;
    return p;
}

GoogleContactsService::GoogleContactsService(QObject* parent) : GoogleService(parent) {
    setScopes({QString::fromLatin1(Scope)});
}

QUrl GoogleContactsService::api(const QString& path, const FormFields& query) const {
    QUrl u = endpoint(QString::fromLatin1(kPeople) + path);
    // Every value fully encoded: a page token holds "+", "/" and "=".
    if (!query.isEmpty()) u.setQuery(encodedQuery(query));
    return u;
}

HttpHeaders GoogleContactsService::auth() const { return bearer(tokens_.accessToken); }

template <typename T>
QList<T> GoogleContactsService::readPages(const QString& path, const FormFields& query, const char* listKey,
                                          const std::function<T(const QJsonObject&)>& read, const QString& what) {
    QList<T> out;
    notice_.clear();
    // Without an access token no request is made and the list is empty; notice_ is cleared on
    // every call.
    if (tokens_.accessToken.isEmpty()) return out;
    QSet<QString> followed;
    QString page;
    for (;;) {
        FormFields q = query;
        if (!page.isEmpty()) q.append({"pageToken", page});
        const QJsonObject a = http().get(api(path, q), auth()).json();
        for (const QJsonValue& v : a.value(listKey).toArray()) out.append(read(v.toObject()));
        page = a.value("nextPageToken").toString();
        if (page.isEmpty()) break;
        // A token followed before would only bring the same pages again: the list ends here.
        if (followed.contains(page)) {
            notice_ = repeatedPageNotice(what, out.size());
            break;
        }
        followed.insert(page);
    }
    return out;
}

QList<GContact> GoogleContactsService::GetContacts() {
    return readPages<GContact>("people/me/connections", {{"personFields", kPersonFields}, {"pageSize", "1000"}},
                               "connections", contactFromPerson, "contacts");
}

QList<GGroup> GoogleContactsService::GetContactGroups() {
    return readPages<GGroup>(
        "contactGroups", {{"pageSize", "1000"}, {"groupFields", "name,groupType"}}, "contactGroups",
        [](const QJsonObject& g) {
            // formattedName falls back to name; only SYSTEM_CONTACT_GROUP groups count as system
            // groups.
            return GGroup{g.value("resourceName").toString(), g.value("etag").toString(),
                          g.value("formattedName").toString(g.value("name").toString()),
                          g.value("groupType").toString() == "SYSTEM_CONTACT_GROUP"};
        },
        "contact groups");
}

void GoogleContactsService::Add(GContact& contact) {
    QJsonObject p = personFromContact(contact);
    // A create request carries no etag or resourceName; the answer supplies both when it replaces
    // the contact.
    p.remove("etag");
    p.remove("resourceName");
    const QJsonObject a = http().postJson(api("people:createContact", {{"personFields", kPersonFields}}),
                                          QJsonDocument(p), auth()).json();
    contact = contactFromPerson(a);
}

void GoogleContactsService::Update(GContact& contact) {
    // The update mask from updatePersonFields names the fields the body replaces; personFields
    // asks for the whole person in the answer.
    if (contact.ID.isEmpty()) throw std::runtime_error("The contact has no ID");
    const FormFields q{{"updatePersonFields", updatePersonFields(contact).join(',')}, {"personFields", kPersonFields}};
    const QJsonObject a = http().sendJson("PATCH", api(contact.ID + ":updateContact", q),
                                          QJsonDocument(personFromContact(contact)), auth()).json();
    contact = contactFromPerson(a);
}

void GoogleContactsService::Delete(const GContact& contact) {
    // A contact without ID is ignored.
    if (contact.ID.isEmpty()) return;
    http().deleteResource(api(contact.ID + ":deleteContact"), auth());
}

void GoogleContactsService::UpdateImage(GContact& contact, const QString& imageFile) {
    // A large picture takes a while to read and encode: that runs on a worker while the window
    // waits under the progress window.
    const QByteArray body = [&] {
        WaitTask reading("Reading " + QFileInfo(imageFile).fileName());
        return runOffThreadFor<QByteArray>([&] {
            QImage image(imageFile);
            if (image.isNull()) throw std::runtime_error("Cannot read the image " + imageFile.toStdString());
            QByteArray png;
            QBuffer buf(&png);
            buf.open(QIODevice::WriteOnly);
            // Any format QImage can read is sent as PNG bytes, base64-encoded in the JSON body.
            image.save(&buf, "PNG");
            const QJsonObject request{{"photoBytes", QString::fromLatin1(png.toBase64())}, {"personFields", kPersonFields}};
            return QJsonDocument(request).toJson(QJsonDocument::Compact);
        });
    }();
    const QJsonObject a = http().sendBytes("PATCH", api(contact.ID + ":updateContactPhoto"), body, "application/json; charset=UTF-8", auth())
                              .json();
    // The photo calls answer with the person wrapped in a "person" object.
    contact = contactFromPerson(a.value("person").toObject());
}

void GoogleContactsService::DeleteImage(GContact& contact) {
    const QJsonObject a = http().deleteResource(api(contact.ID + ":deleteContactPhoto",
                                                    FormFields{{"personFields", kPersonFields}}), auth()).json();
    contact = contactFromPerson(a.value("person").toObject());
}

void GoogleContactsService::AddGroup(GGroup& group) {
    const QJsonObject a = http().postJson(api("contactGroups"),
                                          QJsonDocument(QJsonObject{{"contactGroup", QJsonObject{{"name", group.Title}}}}),
                                          auth()).json();
    // The new group's resource name and etag come only from the answer.
    group.ID = a.value("resourceName").toString();
    group.ETag = a.value("etag").toString();
}

void GoogleContactsService::UpdateGroup(GGroup& group) {
    // The etag goes with the change; the title is then taken from the answer, the local one kept
    // when the answer has no name.
    const QJsonObject body{{"contactGroup", QJsonObject{{"name", group.Title}, {"etag", group.ETag}}},
                           {"updateGroupFields", "name"}};
    const QJsonObject a = http().sendJson("PUT", api(group.ID), QJsonDocument(body), auth()).json();
    group.ETag = a.value("etag").toString();
    group.Title = a.value("name").toString(group.Title);
}

void GoogleContactsService::DeleteGroup(const GGroup& group) {
    if (group.ID.isEmpty()) return;
    // deleteContacts=false removes the group but not the contacts in it.
    http().deleteResource(api(group.ID, {{"deleteContacts", "false"}}), auth());
}

}  // namespace quillon
