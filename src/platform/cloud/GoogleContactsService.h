#pragma once
// Google Contacts on the People API (people.googleapis.com/v1): connections and contact groups with
// paging, create, update (etag and a field mask of only the fields this client edits, merged into the
// person as fetched so everything else is kept), delete, the contact's photo, and contact groups.
// A person linked to a Google profile holds entries of both sources; this client edits only the
// contact's own entries (the profile's are the service's to keep) and shows the profile's where the
// contact has none. An entry whose values were not changed goes back exactly as it was read.
// Type values are the positions of the window's type lists; the tables below map them to the API's
// type strings both ways, and a type the table does not know keeps its text as a custom type.
#include "platform/cloud/GoogleService.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <functional>

namespace quillon {

enum GFieldType { ftWork, ftHome, ftCustom };
enum GPhoneType { ptMobile, ptWork, ptHome, ptMain, ptCustom, ptHomeFax, ptWorkFax, ptWorkMobile, ptPager };
enum GRelationType { grSpouse, grChild, grMother, grFather, grParent, grBrother, grSister, grPartner, grCustom };
enum GIMType { itGoogleTalk, itAIM, itYahoo, itSkype, itGQ, itMSN, itICQ, itJabber, itCustom };
enum GWebsiteType { wtProfile, wtBlog, wtHomePage, wtWork, wtCustom };

struct GEmail {
    QString Address;
    int EmailType = ftWork;
    QString CustomType;
    bool Primary = false;
    QJsonObject entry;  // the service's entry it was read from; empty for a new one
};
struct GPhone {
    QString Number;
    int PhoneType = ptMobile;
    QString CustomType;
    bool Primary = false;
    QJsonObject entry;  // the service's entry it was read from; empty for a new one
};
struct GAddress {
    QString Street, PostCode, City, Country;
    int AddressType = ftWork;
    QString CustomType;
    bool Primary = false;
    QJsonObject entry;  // the service's entry it was read from; empty for a new one
};
struct GRelation {
    QString Value;
    int Relation = grSpouse;
    QString CustomRelation;
    QJsonObject entry;  // the service's entry it was read from; empty for a new one
};
struct GIM {
    QString ID;
    int InstantMessengerType = itGoogleTalk;
    QString CustomType;
    QJsonObject entry;  // the service's entry it was read from; empty for a new one
};
struct GCustomItem {
    QString Key, Value;
    QJsonObject entry;  // the service's entry it was read from; empty for a new one
};
struct GWebsite {
    QString URL;
    int WebsiteType = wtProfile;
    QString CustomType;
    QJsonObject entry;  // the service's entry it was read from; empty for a new one
};

struct GContact {
    QString ID;    // the person's resource name ("people/c123")
    QString ETag;
    QString Title;  // the full name as the service shows it
    QString FirstName, LastName, Nickname, Company, JobTitle, Notes;
    QDate BirthDay;  // null: no birthday
    QList<GEmail> Emails;
    QList<GPhone> PhoneNumbers;
    QList<GAddress> PostalAddresses;
    QList<GRelation> Relations;
    QList<GIM> InstantMessengers;
    QList<GCustomItem> CustomItems;
    QStringList Groups;  // contact group resource names
    QList<GWebsite> Websites;
    QString ImageURL;    // empty: no photo (the service's default picture counts as none)

    QJsonObject person;  // the person as the service last returned it
};

struct GGroup {
    QString ID;  // "contactGroups/..."
    QString ETag;
    QString Title;
    bool system = false;
};

// The API's type string for a type value, and back (an unknown string gives the custom value and
// the string as its custom text).
QString emailTypeName(int type, const QString& custom);
QString phoneTypeName(int type, const QString& custom);
QString relationTypeName(int type, const QString& custom);
QString imProtocolName(int type, const QString& custom);
QString websiteTypeName(int type, const QString& custom);
int emailTypeValue(const QString& name);
int phoneTypeValue(const QString& name);
int relationTypeValue(const QString& name);
int imProtocolValue(const QString& name);
int websiteTypeValue(const QString& name);

// A person of the People API read into a contact (the person kept alongside).
GContact contactFromPerson(const QJsonObject& person);
// The person to send: `contact.person` with the contact's values written into the contact's own
// entries. Each list entry is built on the object it was read from (a new one on an empty object);
// a changed entry has only the keys this client writes replaced, and a single entry whose keys of ours
// are all emptied goes only when it holds nothing else.
QJsonObject personFromContact(const GContact& contact);
// Every field personFromContact may write.
QStringList editedPersonFields();
// The update mask for the contact: the edited fields, with the birthdays only when the contact's
// date differs from the one read (set, changed or cleared).
QStringList updatePersonFields(const GContact& contact);

class GoogleContactsService : public GoogleService {
    Q_OBJECT
public:
    static constexpr const char* Scope = "https://www.googleapis.com/auth/contacts";
    explicit GoogleContactsService(QObject* parent = nullptr);

    // Every contact and contact group of the account (all pages). Empty, without a request, when
    // there is no access token. A list whose pages come round again ends where they repeat, with
    // what was read, and notice() says so.
    QList<GContact> GetContacts();
    QList<GGroup> GetContactGroups();
    // What the last list read has to tell the user; empty when it read every page.
    QString notice() const { return notice_; }

    // Creates the contact; the service's person replaces it (ID and ETag filled).
    void Add(GContact& contact);
    // Sends the edited fields with the contact's etag; the service's person replaces it.
    void Update(GContact& contact);
    void Delete(const GContact& contact);
    // Sets the contact's photo from an image file (sent as PNG) / removes it; the contact is refreshed.
    void UpdateImage(GContact& contact, const QString& imageFile);
    void DeleteImage(GContact& contact);

    void AddGroup(GGroup& group);
    void UpdateGroup(GGroup& group);
    void DeleteGroup(const GGroup& group);

private:
    QUrl api(const QString& path, const FormFields& query = {}) const;
    HttpHeaders auth() const;
    // Every page of a list, following its page tokens until one comes round again.
    template <typename T>
    QList<T> readPages(const QString& path, const FormFields& query, const char* listKey,
                       const std::function<T(const QJsonObject&)>& read, const QString& what);

    QString notice_;
};

}  // namespace quillon
