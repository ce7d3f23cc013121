// The Google contacts client against a fake People API that keeps fields the client does not edit,
// checks the etag and the update mask, and pages its lists.
#include "platform/cloud/GoogleContactsService.h"
#include "support/FakePeopleApi.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QTemporaryDir>

using namespace quillon;

namespace {

class GoogleContacts : public ::testing::Test {
protected:
    void SetUp() override {
        test::writeTestConfig("[google]\nkey=test-client\nbase_url=" + fake.baseUrl().toString() + "\n");
        Tokens t;
        t.accessToken = "access-1";
        contacts.setTokens(t);
    }
    QJsonObject fullPerson() {
        return QJsonObject{
            {"names", QJsonArray{QJsonObject{{"givenName", "Ada"}, {"familyName", "Lovelace"}, {"middleName", "Augusta"}}}},
            {"organizations", QJsonArray{QJsonObject{{"name", "Engines Ltd"}, {"title", "Analyst"}, {"department", "R&D"}}}},
            {"birthdays", QJsonArray{QJsonObject{{"date", QJsonObject{{"month", 12}, {"day", 10}}}}}},
            {"emailAddresses", QJsonArray{QJsonObject{{"value", "ada@example.org"}, {"type", "home"}, {"displayName", "Ada L"},
                                                      {"metadata", QJsonObject{{"primary", true}}}},
                                          QJsonObject{{"value", "a@work.example"}, {"type", "other"}}}},
            {"phoneNumbers", QJsonArray{QJsonObject{{"value", "+44 1"}, {"type", "workFax"}}}},
            {"imClients", QJsonArray{QJsonObject{{"username", "ada"}, {"protocol", "qq"}}}},
            {"relations", QJsonArray{QJsonObject{{"person", "William"}, {"type", "spouse"}}}},
            {"urls", QJsonArray{QJsonObject{{"value", "https://ada.example"}, {"type", "blog"}}}},
            {"userDefined", QJsonArray{QJsonObject{{"key", "Ship"}, {"value", "HMS"}}}},
            {"occupations", QJsonArray{QJsonObject{{"value", "Mathematician"}}}},
            {"interests", QJsonArray{QJsonObject{{"value", "Poetry"}}}},
            {"memberships", QJsonArray{QJsonObject{{"contactGroupMembership",
                                                    QJsonObject{{"contactGroupId", "myContacts"},
                                                                {"contactGroupResourceName", "contactGroups/myContacts"}}}}}},
        };
    }

    FakeHttpServer fake;
    FakePeopleApi people{fake, "access-1"};
    GoogleContactsService contacts;
};

}  // namespace

TEST_F(GoogleContacts, AsksForTheContactsScope) {
    EXPECT_EQ(contacts.scopes(), QStringList{"https://www.googleapis.com/auth/contacts"});
}

TEST_F(GoogleContacts, WithoutATokenTheListsAreEmptyAndNothingIsAsked) {
    contacts.setTokens({});
    people.addPerson(fullPerson());
    EXPECT_TRUE(contacts.GetContacts().isEmpty());
    EXPECT_TRUE(contacts.GetContactGroups().isEmpty());
    EXPECT_TRUE(fake.requests().isEmpty());
}

TEST_F(GoogleContacts, ReadsEveryPageAndEveryKindOfField) {
    people.pageSize = 2;
    for (int i = 0; i < 4; ++i) people.addPerson(QJsonObject{{"names", QJsonArray{QJsonObject{{"givenName", QString::number(i)}}}}});
    const QString id = people.addPerson(fullPerson());
    for (int i = 0; i < 3; ++i) people.addGroup("G" + QString::number(i));
    people.addGroup("myContacts", true);

    const QList<GContact> all = contacts.GetContacts();
    ASSERT_EQ(all.size(), 5);
    EXPECT_EQ(contacts.GetContactGroups().size(), 4);
    EXPECT_EQ(fake.count("GET", "/v1/people/me/connections"), 3);

    GContact c;
    for (const GContact& x : all)
        if (x.ID == id) c = x;
    EXPECT_EQ(c.FirstName, "Ada");
    EXPECT_EQ(c.Company, "Engines Ltd");
    EXPECT_EQ(c.JobTitle, "Analyst");
    EXPECT_EQ(c.BirthDay.month(), 12);
    EXPECT_EQ(c.BirthDay.day(), 10);
    ASSERT_EQ(c.Emails.size(), 2);
    EXPECT_EQ(c.Emails[0].EmailType, ftHome);
    EXPECT_TRUE(c.Emails[0].Primary);
    EXPECT_EQ(c.Emails[1].EmailType, ftCustom);  // an unknown type keeps its text
    EXPECT_EQ(c.Emails[1].CustomType, "other");
    EXPECT_EQ(c.PhoneNumbers[0].PhoneType, ptWorkFax);
    EXPECT_EQ(c.InstantMessengers[0].InstantMessengerType, itGQ);
    EXPECT_EQ(c.Relations[0].Relation, grSpouse);
    EXPECT_EQ(c.Websites[0].WebsiteType, wtBlog);
    EXPECT_EQ(c.CustomItems[0].Key, "Ship");
    EXPECT_TRUE(c.ImageURL.isEmpty());  // the service's default picture counts as none
}

TEST_F(GoogleContacts, UpdateKeepsWhatTheClientDoesNotEditAndSendsTheEtag) {
    const QString id = people.addPerson(fullPerson());
    GContact c = contacts.GetContacts().at(0);
    c.LastName = "King";
    c.Emails[0].Primary = false;
    c.Emails[1].Primary = true;
    c.PhoneNumbers.append({"+44 2", ptMobile, {}, false, {}});
    c.Websites[0] = {"https://x.example", wtCustom, "portfolio", {}};
    c.InstantMessengers.clear();
    contacts.Update(c);

    const QJsonObject stored = people.person(id);
    EXPECT_EQ(stored.value("occupations"), fullPerson().value("occupations"));  // outside the mask
    EXPECT_EQ(stored.value("interests"), fullPerson().value("interests"));
    EXPECT_FALSE(people.lastMask.contains("occupations"));
    EXPECT_FALSE(people.lastMask.contains("photos"));
    const QJsonObject name = stored.value("names").toArray().at(0).toObject();
    EXPECT_EQ(name.value("middleName").toString(), "Augusta");  // a kept key of an edited entry
    EXPECT_EQ(name.value("familyName").toString(), "King");
    EXPECT_EQ(stored.value("organizations").toArray().at(0).toObject().value("department").toString(), "R&D");
    const QJsonArray mails = stored.value("emailAddresses").toArray();
    EXPECT_EQ(mails.at(0).toObject().value("displayName").toString(), "Ada L");
    EXPECT_FALSE(mails.at(0).toObject().contains("metadata"));
    EXPECT_TRUE(mails.at(1).toObject().value("metadata").toObject().value("sourcePrimary").toBool());
    EXPECT_EQ(mails.at(1).toObject().value("type").toString(), "other");
    EXPECT_EQ(stored.value("urls").toArray().at(0).toObject().value("type").toString(), "portfolio");
    EXPECT_FALSE(stored.contains("imClients"));
    // The year-less birthday went back year-less.
    EXPECT_FALSE(stored.value("birthdays").toArray().at(0).toObject().value("date").toObject().contains("year"));

    // The service's person replaced the item, etag included: a second update passes; a stale one fails.
    EXPECT_EQ(c.ETag, stored.value("etag").toString());
    EXPECT_EQ(c.PhoneNumbers.size(), 2);
    GContact stale = c;
    c.Nickname = "Countess";
    contacts.Update(c);
    EXPECT_EQ(people.person(id).value("nicknames").toArray().at(0).toObject().value("value").toString(), "Countess");
    stale.Notes = "old";
    try {
        contacts.Update(stale);
        FAIL() << "a stale etag was accepted";
    } catch (const HttpError& e) {
        EXPECT_EQ(e.status(), 400);
    }

    // A changed birthday gets its year; removing it sends no birthday at all.
    c.BirthDay = QDate(1815, 12, 11);
    contacts.Update(c);
    EXPECT_EQ(people.person(id).value("birthdays").toArray().at(0).toObject().value("date").toObject().value("year").toInt(), 1815);
    c.BirthDay = {};
    contacts.Update(c);
    EXPECT_FALSE(people.person(id).contains("birthdays"));
}

TEST_F(GoogleContacts, CreatesDeletesAndSetsPicturesAndGroups) {
    GGroup g{{}, {}, "Friends"};
    contacts.AddGroup(g);
    EXPECT_TRUE(g.ID.startsWith("contactGroups/"));
    g.Title = "Close friends";
    contacts.UpdateGroup(g);
    EXPECT_EQ(people.group(g.ID).value("name").toString(), "Close friends");

    GContact c;
    c.FirstName = "Grace";
    c.Emails.append({"grace@example.org", ftWork, {}, true, {}});
    c.Groups << g.ID;
    contacts.Add(c);
    ASSERT_FALSE(c.ID.isEmpty());
    EXPECT_FALSE(c.ETag.isEmpty());
    EXPECT_EQ(people.person(c.ID).value("memberships").toArray().size(), 1);
    EXPECT_EQ(c.Groups, QStringList{g.ID});

    QTemporaryDir dir;
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::red);
    const QString jpg = dir.filePath("p.jpg");
    ASSERT_TRUE(img.save(jpg, "JPG"));
    contacts.UpdateImage(c, jpg);
    EXPECT_TRUE(people.photoOf(c.ID).startsWith("\x89PNG"));
    EXPECT_FALSE(c.ImageURL.isEmpty());
    contacts.DeleteImage(c);
    EXPECT_TRUE(c.ImageURL.isEmpty());
    EXPECT_TRUE(people.photoOf(c.ID).isEmpty());

    // The service keeps every contact in a group: leaving the last one is refused.
    c.Groups.clear();
    EXPECT_THROW(contacts.Update(c), HttpError);
    EXPECT_EQ(people.person(c.ID).value("memberships").toArray().size(), 1);
    contacts.Delete(c);
    EXPECT_EQ(people.personCount(), 0);
    contacts.DeleteGroup(g);
    EXPECT_EQ(people.groupCount(), 0);
}

TEST(GoogleContactTypes, TablesGoBothWays) {
    for (int t = ptMobile; t <= ptPager; ++t)
        if (t != ptCustom) EXPECT_EQ(phoneTypeValue(phoneTypeName(t, {})), t);
    for (int t = grSpouse; t < grCustom; ++t) EXPECT_EQ(relationTypeValue(relationTypeName(t, {})), t);
    for (int t = itGoogleTalk; t < itCustom; ++t) EXPECT_EQ(imProtocolValue(imProtocolName(t, {})), t);
    for (int t = wtProfile; t < wtCustom; ++t) EXPECT_EQ(websiteTypeValue(websiteTypeName(t, {})), t);
    EXPECT_EQ(emailTypeName(ftCustom, "school"), "school");
    EXPECT_EQ(relationTypeValue("domesticPartner"), grCustom);
}
