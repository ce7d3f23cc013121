// The Google Contacts window against a fake People API on loopback: connecting, groups, contacts and
// their detail tabs sent and read back, the picture, the import from the personal organiser's
// address file, the hand-over to its batch file, and the contact history rows they write.
#include "pim/PrmptGCont.h"
#include "pim/SelContct.h"
#include "platform/cloud/GoogleContactsService.h"
#include "platform/cloud/TestBrowser.h"
#include "platform/core/BlockingWait.h"
#include "platform/data/ClientDataSet.h"
#include "platform/secrets/SecretStore.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/FilledFields.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ItemListView.h"
#include "platform/ui/ProgressWindow.h"
#include "platform/ui/RowList.h"
#include "platform/ui/WebImage.h"
#include "shell/HistoryData.h"
#include "shell/QuillonM.h"
#include "shell/SiblingData.h"
#include "support/DataSetFiles.h"
#include "support/FakeCloudServices.h"
#include "support/FakePeopleApi.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTimer>

using namespace quillon;

namespace {

// Reads the text in `column` of each row, top to bottom, so whole lists can be compared with one
// expectation; an empty list view gives an empty QStringList.
QStringList rows(const ItemListView* list, int column = 0) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->text(i, column);
    return out;
}

// A person in the form the fake accepts, with no resourceName or metadata. Its title in the window
// is "Ada Lovelace - Analyst": given and family name, then the organization's title. Its second
// membership names "contactGroups/gone", which no group in any test holds, so the window never
// lists it on the Groups tab.
QJsonObject ada() {
    return QJsonObject{
        {"names", QJsonArray{QJsonObject{{"givenName", "Ada"}, {"familyName", "Lovelace"}}}},
        {"nicknames", QJsonArray{QJsonObject{{"value", "Countess"}}}},
        {"organizations", QJsonArray{QJsonObject{{"name", "Engines Ltd"}, {"title", "Analyst"}, {"department", "R&D"}}}},
        {"birthdays", QJsonArray{QJsonObject{{"date", QJsonObject{{"year", 1815}, {"month", 12}, {"day", 10}}}}}},
        {"biographies", QJsonArray{QJsonObject{{"value", "First programmer"}}}},
        {"emailAddresses", QJsonArray{QJsonObject{{"value", "ada@home.example"}, {"type", "home"}},
                                      QJsonObject{{"value", "ada@work.example"}, {"type", "work"},
                                                  {"metadata", QJsonObject{{"primary", true}}}}}},
        {"phoneNumbers", QJsonArray{QJsonObject{{"value", "+44 1"}, {"type", "workFax"}},
                                    QJsonObject{{"value", "+44 2"}, {"type", "mobile"}}}},
        {"addresses", QJsonArray{QJsonObject{{"streetAddress", "12 St James's Sq"}, {"city", "London"},
                                             {"postalCode", "SW1"}, {"country", "UK"}, {"type", "home"},
                                             {"extendedAddress", "Upstairs"}}}},
        {"imClients", QJsonArray{QJsonObject{{"username", "ada.l"}, {"protocol", "googleTalk"}},
                                 QJsonObject{{"username", "ada-q"}, {"protocol", "qq"}}}},
        {"relations", QJsonArray{QJsonObject{{"person", "William"}, {"type", "spouse"}},
                                 QJsonObject{{"person", "Babbage"}, {"type", "mentor"}}}},
        {"urls", QJsonArray{QJsonObject{{"value", "https://ada.example"}, {"type", "blog"}}}},
        {"userDefined", QJsonArray{QJsonObject{{"key", "Ship"}, {"value", "HMS"}}}},
        {"memberships", QJsonArray{QJsonObject{{"contactGroupMembership",
                                                QJsonObject{{"contactGroupResourceName", "contactGroups/friends"}}}},
                                   QJsonObject{{"contactGroupMembership",
                                                QJsonObject{{"contactGroupResourceName", "contactGroups/gone"}}}}}},
        // Kept through every update: fields this program does not edit.
        {"occupations", QJsonArray{QJsonObject{{"value", "Mathematician"}}}},
        {"interests", QJsonArray{QJsonObject{{"value", "Poetry"}}}},
    };
}

// Field metadata as the service writes it: the entry's source (the contact itself or the Google
// profile it is linked to), and whether it is the primary one.
QJsonObject from(const char* source, bool primary = false) {
    // The source id follows the source type, matching the ids that sources() lists in the person's
    // metadata. The "primary" key is written only when it is true, so a non-primary entry has no
    // such key; the exact comparisons with from("CONTACT") later depend on that shape.
    QJsonObject m{{"source", QJsonObject{{"type", source}, {"id", qstrcmp(source, "PROFILE") == 0 ? "1009" : "3c5e"}}}};
    if (primary) m["primary"] = true;
    return m;
}
// The entry is taken by value and its "metadata" is replaced, not merged. With the defaults it
// becomes the contact's own, non-primary entry.
QJsonObject with(QJsonObject entry, const char* source = "CONTACT", bool primary = false) {
    entry["metadata"] = from(source, primary);
    return entry;
}
// Names the myContacts group both by id and by resource name, as an own entry, so the Groups tab
// of a contact built from it lists "myContacts".
QJsonObject inMyContacts() {
    return with(QJsonObject{{"contactGroupMembership", QJsonObject{{"contactGroupId", "myContacts"},
                                                                   {"contactGroupResourceName", "contactGroups/myContacts"}}}});
}
// The PROFILE source, when asked for, comes before the CONTACT source, in the same order as
// dido()'s entries. The CONTACT source is always present.
QJsonObject sources(bool profile) {
    QJsonArray list;
    if (profile)
        list.append(QJsonObject{{"type", "PROFILE"}, {"id", "1009"},
                                {"profileMetadata", QJsonObject{{"objectType", "PERSON"}, {"userTypes", QJsonArray{"GOOGLE_USER"}}}}});
    // The etag and updateTime here are the stamps the fake renews on each write; unstamped()
    // strips them so that before and after can be compared.
    list.append(QJsonObject{{"type", "CONTACT"}, {"id", "3c5e"}, {"etag", "#Ab1"}, {"updateTime", "2025-05-01T09:00:00.123Z"}});
    return QJsonObject{{"sources", list}, {"objectType", "PERSON"}};
}

// A contact as a real account holds it: entries with keys the window does not show, a name with
// only a middle name, an organization with only a department, a birthday given as text, an HTML
// note, three entries in every list.
QJsonObject cleo() {
    // With only a middle name and only a department, this person is listed as "Augusta - ". Each
    // list holds exactly three entries, so the deletion test can remove the first, the middle or
    // the last one.
    return QJsonObject{
        {"resourceName", "people/c7001"},
        {"metadata", sources(false)},
        {"names", QJsonArray{with({{"middleName", "Augusta"}}, "CONTACT", true)}},
        {"nicknames", QJsonArray{with({{"value", "Cleo"}, {"type", "ALTERNATE_NAME"}})}},
        {"organizations", QJsonArray{with({{"department", "Archives"}, {"type", "work"}, {"formattedType", "Work"}})}},
        {"birthdays", QJsonArray{with({{"text", "around midsummer"}})}},
        {"biographies", QJsonArray{with({{"value", "<p>Keeper of <b>scrolls</b></p>"}, {"contentType", "TEXT_HTML"}})}},
        {"emailAddresses",
         QJsonArray{with({{"value", "cleo@a.example"}, {"type", "home"}, {"formattedType", "Home"}, {"displayName", "Cleo A"}}, "CONTACT", true),
                    with({{"value", "cleo@b.example"}, {"type", "work"}, {"formattedType", "Work"}, {"displayName", "Cleo at work"}}),
                    with({{"value", "cleo@c.example"}, {"type", "other"}, {"formattedType", "Other"}})}},
        {"phoneNumbers",
         QJsonArray{with({{"value", "+20 1"}, {"canonicalForm", "+201"}, {"type", "mobile"}, {"formattedType", "Mobile"}}, "CONTACT", true),
                    with({{"value", "+20 2"}, {"canonicalForm", "+202"}, {"type", "homeFax"}, {"formattedType", "Home Fax"}}),
                    with({{"value", "+20 3"}, {"type", "pager"}, {"formattedType", "Pager"}})}},
        {"addresses",
         QJsonArray{with({{"streetAddress", "1 Lighthouse Rd"}, {"city", "Alexandria"}, {"region", "Shire"}, {"poBox", "PO 12"},
                          {"extendedAddress", "Flat 3"}, {"postalCode", "21500"}, {"country", "Egypt"}, {"countryCode", "EG"},
                          {"formattedValue", "1 Lighthouse Rd\nFlat 3\nAlexandria 21500\nEgypt"}, {"type", "home"},
                          {"formattedType", "Home"}}, "CONTACT", true),
                    with({{"city", "Memphis"}, {"region", "Metro"}, {"type", "work"}, {"formattedType", "Work"}}),
                    with({{"streetAddress", "3 Palm Way"}, {"extendedAddress", "Basement"}, {"type", "holiday"}})}},
        {"relations", QJsonArray{with({{"person", "Ptolemy"}, {"type", "brother"}, {"formattedType", "Brother"}}),
                                 with({{"person", "Caesar"}, {"type", "partner"}, {"formattedType", "Partner"}}),
                                 with({{"person", "Iras"}, {"type", "assistant"}, {"formattedType", "Assistant"}})}},
        {"imClients", QJsonArray{with({{"username", "cleo.s"}, {"protocol", "skype"}, {"formattedProtocol", "Skype"}, {"type", "home"}, {"formattedType", "Home"}}),
                                 with({{"username", "cleo.j"}, {"protocol", "jabber"}, {"formattedProtocol", "Jabber"}, {"type", "work"}}),
                                 with({{"username", "cleo.m"}, {"protocol", "matrix"}, {"formattedProtocol", "matrix"}})}},
        {"userDefined", QJsonArray{with({{"key", "Throne"}, {"value", "Egypt"}}), with({{"key", "Asp"}, {"value", "Yes"}}),
                                   with({{"key", "Ships"}, {"value", "200"}})}},
        {"urls", QJsonArray{with({{"value", "https://a.example"}, {"type", "blog"}, {"formattedType", "Blog"}}),
                            with({{"value", "https://b.example"}, {"type", "homePage"}, {"formattedType", "Home Page"}}),
                            with({{"value", "https://c.example"}, {"type", "portfolio"}})}},
        {"memberships", QJsonArray{inMyContacts()}},
        {"occupations", QJsonArray{with({{"value", "Queen"}})}},
    };
}

// A contact linked to a Google profile: the profile's entries come first, the contact's own after.
QJsonObject dido() {
    // The contact has no organization of its own, so its title takes the profile's "Queen" but the
    // contact's own family name: "Dido of Carthage - Queen".
    return QJsonObject{
        {"resourceName", "people/c7002"},
        {"metadata", sources(true)},
        {"names", QJsonArray{with({{"givenName", "Dido"}, {"familyName", "Elissa"}}, "PROFILE", true),
                             with({{"givenName", "Dido"}, {"familyName", "of Carthage"}})}},
        {"organizations", QJsonArray{with({{"name", "Carthage Founders"}, {"title", "Queen"}}, "PROFILE", true)}},
        {"emailAddresses", QJsonArray{with({{"value", "dido@profile.example"}}, "PROFILE", true),
                                      with({{"value", "dido@contact.example"}, {"type", "home"}})}},
        {"memberships", QJsonArray{inMyContacts()}},
    };
}

// Whether an entry is the contact's own (not a linked profile's).
bool ownEntryOf(const QJsonObject& entry) {
    // Chained subscripts on a QJsonValue give an undefined value at any absent level, and
    // toString() turns that into an empty string. An entry with no metadata therefore counts as
    // the contact's own.
    const QString source = entry["metadata"]["source"]["type"].toString();
    return source.isEmpty() || source == "CONTACT";
}

// A person without what the service stamps on every change (its etag, its source's etag and time).
QJsonObject unstamped(QJsonObject p) {
    // The top-level etag changes on every write; the person's other keys are left as they are.
    p.remove("etag");
    QJsonObject meta = p.value("metadata").toObject();
    QJsonArray list = meta.value("sources").toArray();
    // Each source is copied out, stripped and written back, because QJsonArray hands out values
    // and not references to the objects inside it.
    for (qsizetype i = 0; i < list.size(); ++i) {
        QJsonObject source = list.at(i).toObject();
        source.remove("etag");
        source.remove("updateTime");
        list[i] = source;
    }
    // The metadata is written back only when it has something in it, so a person stored without
    // metadata does not gain an empty object, which would make comparisons with its stored form
    // fail.
    if (!list.isEmpty()) meta["sources"] = list;
    if (!meta.isEmpty()) p["metadata"] = meta;
    return p;
}

// Each test gets its own temporary folder as the working folder, scripted dialogs, a loopback
// server carrying the OAuth provider and the People API fake, a test browser, the main window, the
// picker and a fresh contacts window. The members are built in declaration order, so `fake` exists
// before `google` and `people`, which take it.
class GoogleContactsWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // Points the window's Google base URL at the loopback server, with the same client key
        // that `google` is built with below. The logs go into the temporary folder.
        test::writeTestConfig("[net]\nlog_folder=" + folder.file("logs") + "\n[google]\nbase_url=" +
                              fake.baseUrl().toString() + "\nkey=client-123\ncontacts_callback_port=0\n");
        // Stores the same client secret the fake provider expects, so that the token exchange
        // passes.
        SecretStore::instance().write("google/secret", "s3cr+t/=");
        // The window code reaches the main window and the picker through the globals Quillon1 and
        // SelContct1. They point at objects owned here and are cleared in TearDown.
        main = std::make_unique<TQuillon1>();
        Quillon1 = main.get();
        // DUNMOREL_PATH3 is the address file the import reads; DUNMOREL_PATH4 is the batch file
        // the hand-over appends to. Both are kept in the temporary folder.
        main->ROOTPATH = folder.path();
        main->DUNMOREL_PATH3 = folder.file("Marrowby.cds");
        main->DUNMOREL_PATH4 = folder.file("Marrowby2.cds");
        picker = std::make_unique<TSelContct1>();
        SelContct1 = picker.get();
        // Ada gets a red picture, which the picture and hand-over tests check pixel by pixel; Bob
        // has only a given name and no picture, so he is listed as "Bob - ".
        adaId = people.addPerson(ada());
        people.setPhoto(adaId, solidPng(Qt::red));
        bobId = people.addPerson(QJsonObject{{"names", QJsonArray{QJsonObject{{"givenName", "Bob"}}}}});
        // With this group, the group list after connecting has at least one entry; the group tests
        // expect exactly "myContacts" before they add their own.
        people.addGroup("myContacts", true);
        friends = "contactGroups/" + QString("friends");
        createWindow();
    }
    void TearDown() override {
        SelContct1 = nullptr;
        // The picker has to go before `w`: Qt deletes a parent's children with it, so destroying
        // the window first would delete the picker out from under its unique_ptr.
        picker.reset();  // the window it was last shown over holds it as a child
        w.reset();
        Quillon1 = nullptr;
    }
    void createWindow() {
        // Detaching the picker before the old window is destroyed keeps Qt from deleting it along
        // with that window's children.
        picker->setParent(nullptr);
        w.reset();
        // The new window is published through the global PrmptGCont1 before any test clicks on it.
        w = std::make_unique<TPrmptGCont1>();
        PrmptGCont1 = w.get();
    }
    // Signs in through the browser, then loads the groups and the contacts and shows `row`.
    void connect(int row = 0) {
        // On the first sign-in of a run, the Connect click returns before sign-in has finished, so
        // Connected is polled for up to 5 seconds. An ASSERT failure here returns only from this
        // helper, and the calling test goes on.
        w->ConnectBtn->click();
        ASSERT_TRUE(waitUntil([this] { return w->Connected; }, 5000));
        // Groups are loaded first, then contacts, and then the row is shown.
        w->LodGrpBtn->click();
        w->LodConBtn->click();
        show(row);
    }
    void show(int row) {
        // Selecting the row alone is followed by a direct call to the click handler, which fills
        // the editor and the tabs for that contact.
        w->ListBox1->setCurrentRow(row);
        w->ListBox1Click();
    }
    // Gives -1 when no row has that title, and show(-1) then leaves nothing selected; reset()
    // asserts against that case.
    int rowOf(const QString& title) const { return int(rows(w->ListBox1).indexOf(title)); }
    // Puts `person` into the account as it is now (again, when it is there), fetches the contacts
    // and shows the row `title`.
    void reset(const QJsonObject& person, const QString& title) {
        // A person that carries a resourceName the fake already holds is stored again over the old
        // one; a person without one is added. Fetching again makes the window's copy match.
        people.addPerson(person);
        w->LodConBtn->click();
        show(rowOf(title));
        // As in connect(), this assertion ends only the helper, so a caller that must stop has to
        // check the selection itself.
        ASSERT_GE(w->ListBox1->currentRow(), 0) << title.toStdString();
    }
    // The person as the service holds it, without what it stamps on every change.
    QJsonObject stored(const QString& id) const { return unstamped(people.person(id)); }
    // Answers the next confirmation with `a` and clicks `b`.
    void confirmAndClick(QPushButton* b, Answer a = Answer::Ok) {
        // The answer is queued before the click because the confirmation is asked for inside the
        // click handler, before click() returns.
        dialogs->answer(a);
        b->click();
    }
    // setText only fills the edit; the window reads it when the next button is clicked.
    static void enter(QLineEdit* edit, const QString& text) { edit->setText(text); }
    // The picker shown by a handler: `inside` runs while it is up, then it closes by `select`.
    void whenPickerShows(const std::function<void()>& inside, bool select) {
        // The zero-delay timer runs once the event loop turns again, which happens while the
        // handler's picker is up, so the click that follows can block until the picker closes.
        // `inside` runs even if the picker does not show within 3 seconds, because the result of
        // waitUntil is not checked.
        QTimer::singleShot(0, [this, inside, select] {
            waitUntil([this] { return picker->isVisible(); }, 3000);
            if (inside) inside();
            // SelectBtn accepts the picker; close() leaves it the way a cancel does.
            if (select) picker->SelectBtn->click();
            else picker->close();
        });
    }
    // Each record of Contacts.cds comes back as a list of field values by position. The tests read
    // position 1 for the "Last - First" title, 13 for the picture, 16 for the kind letter, 17 for
    // the source and 18 for the note.
    QList<QVariantList> history() const { return readDataSetRecords(folder.file("Contacts.cds")); }

    test::TempFolder folder;
    // Makes the temporary folder the current folder for the test, so files the window writes by
    // relative path land there.
    test::ScopedWorkingFolder cwd{folder.path()};
    ScopedScriptedDialogs dialogs;
    FakeHttpServer fake;
    // The provider is built on `fake` and checks the client id and secret written in SetUp.
    FakeOAuth2Provider google{fake, FakeOAuth2Provider::Family::Google, "client-123", "s3cr+t/="};
    FakePeopleApi people{fake};
    test::TestBrowser browser;
    std::unique_ptr<TQuillon1> main;
    std::unique_ptr<TSelContct1> picker;
    std::unique_ptr<TPrmptGCont1> w;
    QString adaId, bobId, friends;
};

}  // namespace

TEST_F(GoogleContactsWindow, ConnectListsGroupsAndContactsShowsTheFirstAndDisconnectEmptiesAll) {
    // A created group gets an id the fake chooses, so Ada's membership of "contactGroups/friends"
    // still matches no loaded group.
    people.addGroup("Friends");  // contactGroups/g..: not the id Ada's membership names
    EXPECT_FALSE(w->LodConBtn->isEnabled());
    EXPECT_TRUE(w->TabControl1->isHidden());
    // The first Connect of a run has no token: the loads ask nothing, the sign-in follows.
    w->ConnectBtn->click();
    EXPECT_EQ(w->ConnectBtn->text(), "DisConnect");
    EXPECT_EQ(w->ListBox1->count(), 0);
    EXPECT_EQ(fake.count("GET", "/v1/people/me/connections"), 0);
    ASSERT_TRUE(waitUntil([this] { return w->Connected; }, 5000));
    EXPECT_TRUE(w->LodConBtn->isEnabled());

    // A new window (a new run keeps google.ini): the stored tokens pass, both lists load and the
    // first contact is shown with its tabs.
    createWindow();
    w->ConnectBtn->click();
    EXPECT_TRUE(w->Connected);
    // Still only the one browser opening from the first sign-in: the second Connect did not sign
    // in again.
    EXPECT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(rows(w->lbGroups), (QStringList{"Friends", "myContacts"}));
    // The combo box holds the same two groups as the list, with the first one selected.
    EXPECT_EQ(w->cbGroups->count(), 2);
    EXPECT_EQ(w->cbGroups->currentIndex(), 0);
    // Each title is "given family - title"; Bob has no organization, so his ends in "- ".
    EXPECT_EQ(rows(w->ListBox1), (QStringList{"Ada Lovelace - Analyst", "Bob - "}));
    EXPECT_EQ(w->ListBox1->currentRow(), 0);
    EXPECT_FALSE(w->TabControl1->isHidden());
    EXPECT_EQ(w->TabControl1->tabText(w->TabControl1->currentIndex()), "IM");
    EXPECT_EQ(w->edtFirstName->text(), "Ada");
    EXPECT_EQ(w->edtLastName->text(), "Lovelace");
    EXPECT_EQ(w->edtNickName->text(), "Countess");
    EXPECT_EQ(w->edtCompany->text(), "Engines Ltd");
    EXPECT_EQ(w->edtJob->text(), "Analyst");
    // The birthday is built from the year, month and day of the date object.
    EXPECT_EQ(w->dpBirthDay->date(), QDate(1815, 12, 10));
    EXPECT_EQ(w->memNotes->toPlainText(), "First programmer");

    // The tab lists with their type texts.
    EXPECT_EQ(rows(w->lvEmail), (QStringList{"ada@home.example", "ada@work.example"}));
    EXPECT_EQ(rows(w->lvEmail, 1), (QStringList{"Home", "Work"}));
    // The third column shows the primary flag as "True" or "False": ada() marks only the work
    // address as primary.
    EXPECT_EQ(rows(w->lvEmail, 2), (QStringList{"False", "True"}));
    EXPECT_EQ(rows(w->lvPhone, 1), (QStringList{"Work Fax", "Mobile"}));  // a type the combo lacks is listed too
    EXPECT_EQ(rows(w->lvAddress), (QStringList{"12 St James's Sq, London"}));
    EXPECT_EQ(rows(w->lvIM, 1), (QStringList{"Google Talk", "GQ"}));
    EXPECT_EQ(rows(w->lvRelation, 1), (QStringList{"Spouse", "mentor"}));  // unknown type: its own text
    EXPECT_EQ(rows(w->lvWebsite, 1), (QStringList{"Blog"}));
    EXPECT_EQ(rows(w->lvCustom, 1), (QStringList{"HMS"}));
    EXPECT_TRUE(rows(w->lvGroup).isEmpty());  // "friends" is not a loaded group

    // The picture comes from its address, without any token.
    ASSERT_TRUE(waitUntil([this] { return !w->CloudImage1->picture().isNull(); }, 5000));
    EXPECT_EQ(w->CloudImage1->picture().pixelColor(0, 0), QColor(Qt::red));
    EXPECT_GE(people.photoRequests, 1);
    EXPECT_EQ(people.photoRequestsWithToken, 0);
    // Bob has none: Ada's picture does not stay.
    show(1);
    // Showing a contact with no picture clears the one shown before.
    EXPECT_TRUE(w->CloudImage1->picture().isNull());
    // dateFieldDate gives an invalid date for a blank field, and the field's text is empty as
    // well.
    EXPECT_FALSE(dateFieldDate(w->dpBirthDay).isValid());  // blank
    EXPECT_EQ(w->dpBirthDay->text().trimmed(), "");
    EXPECT_TRUE(rows(w->lvEmail).isEmpty());

    // Disconnect.
    w->ConnectBtn->click();
    // Disconnecting empties both lists and the editor and hides the tabs. Only Connect and Help
    // stay enabled among the buttons checked here.
    EXPECT_EQ(w->ConnectBtn->text(), "Connect");
    EXPECT_FALSE(w->Connected);
    EXPECT_EQ(w->ListBox1->count(), 0);
    EXPECT_EQ(w->lbGroups->count(), 0);
    EXPECT_TRUE(w->edtFirstName->text().isEmpty());
    EXPECT_TRUE(w->TabControl1->isHidden());
    EXPECT_FALSE(w->UpdateContactBtn->isEnabled());
    EXPECT_TRUE(w->ConnectBtn->isEnabled());
    EXPECT_TRUE(w->THelpBtn->isEnabled());
}

TEST_F(GoogleContactsWindow, EachTabsEntriesReachTheServiceAndComeBackWhileOtherFieldsStay) {
    connect();
    show(rowOf("Bob - "));
    ASSERT_EQ(w->edtFirstName->text(), "Bob");
    // One entry per tab, typed into its edits.
    enter(w->edtEmail, "bob@x.example");
    w->cbEmailType->setCurrentIndex(1);
    w->cbEmailPrimary->setChecked(true);
    w->AddEMailBtn->click();
    enter(w->edtPhone, "555 0101");
    w->cbPhoneType->setCurrentIndex(4);
    enter(w->edtPhoneCustom, "boat");
    w->AddPhoneBtn->click();
    enter(w->edtCity, "Leeds");  // only a city
    w->AddAddressBtn->click();
    enter(w->edtRelation, "Alice");
    w->cbRelation->setCurrentIndex(6);
    w->AddRelationBtn->click();
    enter(w->edtIM, "bob.s");
    w->cbIMType->setCurrentIndex(3);
    w->AddIMBtn->click();
    enter(w->edtCustomKey, "Shoe");
    enter(w->edtCustomValue, "44");
    w->AddCustomBtn->click();
    enter(w->edtWebsite, "https://bob.example");
    w->cbCustomWebsite->setCurrentIndex(2);
    w->AddWebsiteBtn->click();
    w->cbGroups->setCurrentIndex(w->cbGroups->findText("myContacts"));
    w->AddGroupBtn->click();
    // An address is listed as "street, city". With no street, only city, it is listed as ",
    // Leeds".
    EXPECT_EQ(rows(w->lvAddress), (QStringList{", Leeds"}));
    EXPECT_EQ(rows(w->lvGroup), (QStringList{"myContacts"}));
    // Conditions not met: nothing added, the lists rebuilt.
    enter(w->edtCustomValue, "");
    w->AddCustomBtn->click();
    EXPECT_EQ(w->lvCustom->count(), 1);
    // Main edits change too.
    enter(w->edtCompany, "Bob's Boats");
    w->dpBirthDay->setDate(QDate(1990, 2, 3));

    confirmAndClick(w->UpdateContactBtn);
    ASSERT_TRUE(dialogs->texts("error").isEmpty()) << dialogs->texts("error").join("|").toStdString();
    // The update mask names exactly the fields the window edits, as given by editedPersonFields().
    EXPECT_EQ(people.lastMask, editedPersonFields());
    const QJsonObject p = people.person(bobId);
    EXPECT_EQ(p["emailAddresses"].toArray().at(0)["type"].toString(), "home");
    // The ticked primary box is sent as metadata.sourcePrimary on that entry.
    EXPECT_TRUE(p["emailAddresses"].toArray().at(0)["metadata"]["sourcePrimary"].toBool());
    EXPECT_EQ(p["phoneNumbers"].toArray().at(0)["type"].toString(), "boat");
    EXPECT_EQ(p["relations"].toArray().at(0)["type"].toString(), "sister");
    EXPECT_EQ(p["imClients"].toArray().at(0)["protocol"].toString(), "skype");
    EXPECT_EQ(p["urls"].toArray().at(0)["type"].toString(), "homePage");
    EXPECT_EQ(p["organizations"].toArray().at(0)["name"].toString(), "Bob's Boats");
    EXPECT_EQ(p["birthdays"].toArray().at(0)["date"]["year"].toInt(), 1990);

    // Read back after a new fetch.
    w->LodConBtn->click();
    // A fetch clears the selection, and with it every tab list.
    EXPECT_EQ(w->lvEmail->count(), 0);  // emptied by the fetch
    show(rowOf("Bob - "));
    EXPECT_EQ(rows(w->lvEmail), (QStringList{"bob@x.example"}));
    EXPECT_EQ(rows(w->lvEmail, 1), (QStringList{"Home"}));
    EXPECT_EQ(rows(w->lvEmail, 2), (QStringList{"True"}));
    EXPECT_EQ(rows(w->lvPhone, 1), (QStringList{"boat"}));
    EXPECT_EQ(rows(w->lvAddress), (QStringList{", Leeds"}));
    EXPECT_EQ(rows(w->lvRelation, 1), (QStringList{"Sister"}));
    EXPECT_EQ(rows(w->lvIM, 1), (QStringList{"Skype"}));
    EXPECT_EQ(rows(w->lvCustom), (QStringList{"Shoe"}));
    // The website type is read back as "HomePage", a different text from the "Blog" of Ada's
    // listed URL.
    EXPECT_EQ(rows(w->lvWebsite, 1), (QStringList{"HomePage"}));
    EXPECT_EQ(rows(w->lvGroup), (QStringList{"myContacts"}));
    EXPECT_EQ(w->edtCompany->text(), "Bob's Boats");

    // Ada: update and delete entries; what the window does not edit stays at the service.
    show(rowOf("Ada Lovelace - Analyst"));
    w->lvEmail->setCurrentRow(0);  // copies the entry into the edits
    EXPECT_EQ(w->edtEmail->text(), "ada@home.example");
    EXPECT_EQ(w->cbEmailType->currentIndex(), 1);
    w->cbEmailPrimary->setChecked(true);
    w->UpdateEMailBtn->click();
    // Marking row 0 as primary clears the flag on row 1, which ada() had marked, so exactly one
    // entry stays primary.
    EXPECT_EQ(rows(w->lvEmail, 2), (QStringList{"True", "False"}));  // one primary
    w->lvPhone->setCurrentRow(0);  // a work fax: no entry of the combo, the type is kept
    // The combo has no work fax entry, so it shows nothing; updating the number still keeps the
    // type "workFax", as checked below.
    EXPECT_EQ(w->cbPhoneType->currentIndex(), -1);
    enter(w->edtPhone, "+44 9");
    w->UpdatePhoneBtn->click();
    w->lvIM->setCurrentRow(0);
    // The combo text "GoogleTalk" differs from the list's "Google Talk" for the same protocol.
    EXPECT_EQ(w->cbIMType->currentText(), "GoogleTalk");
    w->lvRelation->setCurrentRow(1);
    w->DeleteRelationBtn->click();
    // Update with no row selected does nothing, not even a rebuild.
    w->lvWebsite->setCurrentRow(-1);
    enter(w->edtWebsite, "https://changed.example");
    w->UpdateWebsiteBtn->click();
    confirmAndClick(w->UpdateContactBtn);
    // Fields the window does not edit (occupations, interests, the department, the extended
    // address) come back from the service as they were.
    const QJsonObject a = people.person(adaId);
    EXPECT_EQ(a["occupations"].toArray().at(0)["value"].toString(), "Mathematician");
    EXPECT_EQ(a["interests"].toArray().at(0)["value"].toString(), "Poetry");
    EXPECT_EQ(a["organizations"].toArray().at(0)["department"].toString(), "R&D");
    EXPECT_EQ(a["addresses"].toArray().at(0)["extendedAddress"].toString(), "Upstairs");
    EXPECT_EQ(a["phoneNumbers"].toArray().at(0)["value"].toString(), "+44 9");
    EXPECT_EQ(a["phoneNumbers"].toArray().at(0)["type"].toString(), "workFax");
    EXPECT_EQ(a["relations"].toArray().size(), 1);
    EXPECT_EQ(a["urls"].toArray().at(0)["value"].toString(), "https://ada.example");
    // The newly primary address carries sourcePrimary. The second address, which ada() marked
    // primary, now has no metadata key at all.
    EXPECT_TRUE(a["emailAddresses"].toArray().at(0)["metadata"]["sourcePrimary"].toBool());
    EXPECT_FALSE(a["emailAddresses"].toArray().at(1).toObject().contains("metadata"));
    EXPECT_EQ(a["birthdays"].toArray().at(0)["date"]["year"].toInt(), 1815);
    // The membership of a group this account no longer lists is kept.
    EXPECT_EQ(a["memberships"].toArray().size(), 2);

    // A second update with the etag the service returned is accepted; unsent tab changes are
    // dropped by a fetch.
    enter(w->edtCustomKey, "Horse");
    enter(w->edtCustomValue, "Yes");
    w->AddCustomBtn->click();
    EXPECT_EQ(w->lvCustom->count(), 2);
    w->LodConBtn->click();
    show(rowOf("Ada Lovelace - Analyst"));
    EXPECT_EQ(w->lvCustom->count(), 1);
    confirmAndClick(w->UpdateContactBtn);
    EXPECT_TRUE(dialogs->texts("error").isEmpty());
}

TEST_F(GoogleContactsWindow, GroupsAreAddedRenamedDeletedAndJoined) {
    connect();
    // With no group selected, rename and delete each show the same notice and send nothing.
    dialogs->clear();
    w->GroupUpdateBtn->click();
    w->GroupDeleteBtn->click();
    EXPECT_EQ(dialogs->texts("information"),
              (QStringList{"Please select a Group first", "Please select a Group first"}));

    enter(w->edtGroupName, "Chess club");
    w->GroupAddBtn->click();
    // The fake now holds myContacts and the new group; the new group is listed after myContacts.
    EXPECT_EQ(people.groupCount(), 2);
    EXPECT_EQ(rows(w->lbGroups), (QStringList{"myContacts", "Chess club"}));
    ASSERT_EQ(w->cbGroups->count(), 2);
    // The combo keeps each group's resource name as item data, which is used to join and to
    // rename.
    EXPECT_TRUE(w->cbGroups->itemData(1).toString().startsWith("contactGroups/"));  // its new ID

    // Ada joins it and the membership shows on the Groups tab.
    w->cbGroups->setCurrentIndex(1);
    w->AddGroupBtn->click();
    EXPECT_EQ(rows(w->lvGroup), (QStringList{"Chess club"}));
    confirmAndClick(w->UpdateContactBtn);
    // Ada's two memberships from ada() plus the new one make three.
    EXPECT_EQ(people.person(adaId)["memberships"].toArray().size(), 3);

    // Selecting a group copies its name into the edit, ready to rename.
    w->lbGroups->setCurrentRow(1);
    EXPECT_EQ(w->edtGroupName->text(), "Chess club");
    enter(w->edtGroupName, "Go club");
    w->GroupUpdateBtn->click();
    const QString id = w->cbGroups->itemData(1).toString();
    // The service holds the new name under the same resource name.
    EXPECT_EQ(people.group(id)["name"].toString(), "Go club");
    EXPECT_EQ(rows(w->lbGroups), (QStringList{"myContacts", "Go club"}));
    EXPECT_EQ(rows(w->lvGroup), (QStringList{"Chess club"}));  // until the contact is shown again

    w->lbGroups->setCurrentRow(1);
    // Cancel at the confirmation leaves both groups; OK deletes the new one and resets the combo
    // to its only remaining entry.
    confirmAndClick(w->GroupDeleteBtn, Answer::Cancel);
    EXPECT_EQ(people.groupCount(), 2);
    confirmAndClick(w->GroupDeleteBtn);
    EXPECT_EQ(people.groupCount(), 1);
    EXPECT_EQ(rows(w->lbGroups), (QStringList{"myContacts"}));
    EXPECT_EQ(w->cbGroups->count(), 1);
    EXPECT_EQ(w->cbGroups->currentIndex(), 0);
    show(0);
    // Ada's remaining memberships name groups this account does not list, so her Groups tab is
    // empty.
    EXPECT_TRUE(rows(w->lvGroup).isEmpty());
}

TEST_F(GoogleContactsWindow, AddContactInTwoStepsRecordsItAndGuardsNeedASelectedContact) {
    connect();
    // The first click switches to insert mode: the button reads "Insert", the selection is
    // cleared, and the picture and birthday are blank.
    w->AddContactBtn->click();
    EXPECT_EQ(w->AddContactBtn->text(), "Insert");
    EXPECT_TRUE(w->Inserting);
    EXPECT_EQ(w->ListBox1->currentRow(), -1);
    EXPECT_TRUE(w->CloudImage1->picture().isNull());
    EXPECT_FALSE(dateFieldDate(w->dpBirthDay).isValid());
    // Tab operations with no contact selected change nothing.
    enter(w->edtEmail, "nobody@x.example");
    w->AddEMailBtn->click();
    enter(w->edtFirstName, "Grace");
    enter(w->edtLastName, "Hopper");
    enter(w->edtJob, "Admiral");
    // The second click creates the contact: Ada, Bob and Grace make three. The list is fetched
    // again and nothing is selected.
    w->AddContactBtn->click();
    EXPECT_EQ(w->AddContactBtn->text(), "New");
    EXPECT_FALSE(w->Inserting);
    EXPECT_EQ(people.personCount(), 3);
    EXPECT_TRUE(rows(w->ListBox1).contains("Grace Hopper - Admiral"));
    EXPECT_EQ(w->ListBox1->currentRow(), -1);
    QJsonObject grace;
    // The window's Contacts list holds each contact's resource name in ID, which is used here to
    // read Grace back from the fake.
    const auto created = w->Contacts;
    for (const auto& c : created)
        if (c->FirstName == "Grace") grace = people.person(c->ID);
    EXPECT_TRUE(grace["birthdays"].toArray().isEmpty());  // the "no birthday" date is not sent
    EXPECT_TRUE(grace["emailAddresses"].toArray().isEmpty());
    // Creating a contact writes one history row: the title "Last - First" at 1, the job at 15, the
    // letter "S" at 16, the source text at 17, and no picture at 13.
    const QList<QVariantList> h = history();
    ASSERT_EQ(h.size(), 1);
    EXPECT_EQ(h[0][1], "Hopper - Grace");
    EXPECT_EQ(h[0][15], "Admiral");
    EXPECT_EQ(h[0][16], "S");
    EXPECT_EQ(h[0][17], "Google Contacts");
    EXPECT_EQ(h[0][13], QVariant());  // no picture shown

    // After the refetch nothing is selected: the guards answer.
    dialogs->clear();
    w->UpdateContactBtn->click();
    w->DeleteContactBtn->click();
    w->DeleteImageBtn->click();
    w->UpdateImageBtn->click();
    EXPECT_EQ(dialogs->texts("information"), QStringList(4, "Please select a Contact first."));
    EXPECT_TRUE(dialogs->texts("open").isEmpty());
    w->AddtoDunmorelBtn->click();  // nothing, nothing said
    EXPECT_TRUE(dialogs->texts("ask").isEmpty());

    // Delete: Cancel keeps it, OK deletes it and empties the editor.
    show(rowOf("Grace Hopper - Admiral"));
    confirmAndClick(w->DeleteContactBtn, Answer::Cancel);
    EXPECT_EQ(people.personCount(), 3);
    confirmAndClick(w->DeleteContactBtn);
    EXPECT_EQ(people.personCount(), 2);
    EXPECT_FALSE(rows(w->ListBox1).contains("Grace Hopper - Admiral"));
    EXPECT_TRUE(w->edtFirstName->text().isEmpty());
    EXPECT_TRUE(w->TabControl1->isHidden());

    // A refused create: the error is shown, no history row, still inserting, list as it was.
    fake.route("POST", "/v1/people:createContact", [](const FakeRequest&) {
        return FakeResponse::json({{"error", QJsonObject{{"code", 400}, {"message", "Invalid person."},
                                                         {"status", "INVALID_ARGUMENT"}}}},
                                  400);
    });
    dialogs->clear();
    // The refused create shows the service's message, stays in insert mode, writes no second
    // history row and leaves the two listed contacts.
    w->AddContactBtn->click();
    enter(w->edtFirstName, "Refused");
    w->AddContactBtn->click();
    ASSERT_EQ(dialogs->texts("error").size(), 1);
    EXPECT_TRUE(dialogs->texts("error").at(0).contains("Invalid person.")) << dialogs->texts("error").at(0).toStdString();
    EXPECT_TRUE(w->Inserting);
    EXPECT_EQ(history().size(), 1);
    EXPECT_EQ(w->ListBox1->count(), 2);
}

TEST_F(GoogleContactsWindow, PictureIsSetSavedAndRemoved) {
    connect();
    show(rowOf("Bob - "));
    // write() creates the file path; the JPEG saved just after replaces its empty content.
    const QString file = folder.write("face.jpg", QByteArray());
    {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::blue);
        ASSERT_TRUE(image.save(file, "JPG"));
    }
    // The scripted open dialog will return this path.
    dialogs->chooseFile(file);
    w->UpdateImageBtn->click();
    ASSERT_TRUE(dialogs->texts("error").isEmpty()) << dialogs->texts("error").join("|").toStdString();
    // The first open dialog recorded is the picture chooser, with its title, filter and filter
    // index 3.
    const auto& open = dialogs->shown();
    const auto it = std::find_if(open.begin(), open.end(), [](const auto& s) { return s.kind == "open"; });
    ASSERT_NE(it, open.end());
    EXPECT_EQ(it->request.title, "Get Photo from Google Contacts");
    EXPECT_EQ(it->request.filterIndex, 3);
    EXPECT_EQ(it->request.filter, TPrmptGCont1::kPictureFilter);
    // A JPEG was chosen, but what the service holds begins with the PNG signature, so the picture
    // is sent as PNG.
    EXPECT_TRUE(people.photoOf(bobId).startsWith("\x89PNG"));
    // After the upload the contacts are fetched again, which leaves no row selected.
    EXPECT_EQ(w->ListBox1->currentRow(), -1);  // refetched

    show(rowOf("Bob - "));
    // The picture has to finish loading before Save, since Save writes what is shown: here an 8 by
    // 8 picture.
    ASSERT_TRUE(waitUntil([this] { return !w->CloudImage1->picture().isNull(); }, 5000));
    const QString saved = folder.file("saved.png");
    dialogs->chooseFile(saved);
    w->SaveImageBtn->click();
    EXPECT_EQ(QImage(saved).size(), QSize(8, 8));

    // After the confirmed delete, the service holds no photo and the window shows none.
    confirmAndClick(w->DeleteImageBtn);
    EXPECT_TRUE(people.photoOf(bobId).isEmpty());
    EXPECT_TRUE(w->CloudImage1->picture().isNull());
    // Saving with no picture is an error, not a silent nothing.
    dialogs->chooseFile(folder.file("none.png"));
    w->SaveImageBtn->click();
    EXPECT_EQ(dialogs->texts("error"), QStringList{"There is no picture to save."});
    EXPECT_FALSE(QFile::exists(folder.file("none.png")));
}

TEST_F(GoogleContactsWindow, ImportCreatesTheTickedRecordsWithoutCarryingOneIntoTheNext) {
    using namespace marrowby;
    // Three records go into the address file. Ann fills many fields, including a green picture;
    // Paul has only names; Zed is left unticked.
    writeNewDataSet(main->DUNMOREL_PATH3, addressFields(),
                    QList<FieldValues>{
                        {{LastName, "Smith"}, {FirstName, "Ann"}, {MiddleName, "Jo"}, {City, "Springfield"},
                         {ZipCode, "12345"}, {Phone1, "555-1"}, {Phone2, "cell"}, {Email1, "ann@x.org"},
                         {Comments, "Likes tea"}, {Picture, solidPng(Qt::green)}},
                        {{LastName, "Brown"}, {FirstName, "Paul"}},
                        {{LastName, "Zed"}, {FirstName, "Not ticked"}},
                    });
    connect();
    // Cancelled: nothing created.
    whenPickerShows({}, false);
    w->DunmorelBtn->click();
    EXPECT_EQ(people.personCount(), 2);
    EXPECT_FALSE(picker->ClientDataSet1->active());

    whenPickerShows([this] {
        // The picker lists the records by last name, so rows 0 and 1 are Paul Brown and Ann Smith.
        ASSERT_EQ(picker->rowCount(), 3);  // Brown, Smith, Zed
        picker->ListBox1->item(0)->setCheckState(Qt::Checked);
        picker->ListBox1->item(1)->setCheckState(Qt::Checked);
    }, true);
    w->DunmorelBtn->click();
    ASSERT_TRUE(dialogs->texts("error").isEmpty()) << dialogs->texts("error").join("|").toStdString();
    EXPECT_FALSE(picker->ClientDataSet1->active());
    // Two contacts before the import plus the two ticked ones make four.
    EXPECT_EQ(people.personCount(), 4);
    EXPECT_TRUE(rows(w->ListBox1).contains("Ann Smith - "));
    EXPECT_TRUE(rows(w->ListBox1).contains("Paul Brown - "));
    // The middle name is imported as the nickname and the comments as the note.
    for (const auto& c : w->Contacts)
        if (c->FirstName == "Ann") {
            EXPECT_EQ(c->Nickname, "Jo");
            EXPECT_EQ(c->Notes, "Likes tea");
            EXPECT_TRUE(c->Emails.isEmpty());  // the organiser's e-mails reach the history, not the service
        }

    const QList<QVariantList> h = history();
    // One history row per created contact. Paul's comes first, in title order.
    ASSERT_EQ(h.size(), 2);  // in title order
    const QVariantList& paul = h[0];
    const QVariantList& ann = h[1];
    EXPECT_EQ(ann[1], "Smith - Ann");
    // Ann's row holds her address-file fields: the middle name at 4, the city at 5, the phones at
    // 7 and 8, the e-mail at 9 and the note at 18.
    EXPECT_EQ(ann[4], "Jo");
    EXPECT_EQ(ann[5], "Springfield");
    EXPECT_EQ(ann[7], "555-1");
    EXPECT_EQ(ann[8], "cell");
    EXPECT_EQ(ann[9], "ann@x.org");
    EXPECT_EQ(QImage::fromData(ann[13].toByteArray()).pixelColor(0, 0), QColor(Qt::green));
    EXPECT_EQ(ann[16], "S");
    EXPECT_EQ(ann[17], "Google Contacts");
    EXPECT_EQ(ann[18], "Likes tea");
    EXPECT_EQ(paul[1], "Brown - Paul");
    // Nothing of Ann's record went into Paul's.
    for (int f : {4, 5, 6, 7, 8, 9}) EXPECT_EQ(paul[f], "") << f;
    EXPECT_EQ(paul[13], QVariant());
    EXPECT_EQ(paul[18], "");

    // The Contacts tab of the main window reads the rows back, with the picture.
    main->LoadContListBoxes();
    ASSERT_EQ(main->ListBox9->count(), 2);
    int annRow = main->ListBox9->item(0).text.startsWith("Smith") ? 0 : 1;
    main->ListBox9->setSelectedRow(annRow);
    // The click signal is sent directly after selecting, so the main window fills its label and
    // shows Ann's green picture.
    emit main->ListBox9->itemClicked(annRow);
    EXPECT_EQ(main->Label32->text(), "Smith - Ann");
    EXPECT_FALSE(main->Image3->isHidden());
    EXPECT_EQ(main->Image3->image().pixelColor(0, 0), QColor(Qt::green));
}

TEST_F(GoogleContactsWindow, HandOverAppendsToTheBatchFileAndRecordsOnlyWhatWasAppended) {
    connect();
    // The picture must be loaded before the hand-over, which carries it into the batch file.
    ASSERT_TRUE(waitUntil([this] { return !w->CloudImage1->picture().isNull(); }, 5000));
    // The selected tab rows decide what is handed over: phone row 1 ("+44 2"), e-mail row 0 and
    // address row 0.
    w->lvPhone->setCurrentRow(1);
    w->lvEmail->setCurrentRow(0);
    w->lvAddress->setCurrentRow(0);

    // Cancel: neither file changes.
    confirmAndClick(w->AddtoDunmorelBtn, Answer::Cancel);
    EXPECT_FALSE(QFile::exists(main->DUNMOREL_PATH4));
    EXPECT_FALSE(QFile::exists(folder.file("Contacts.cds")) && !history().isEmpty());

    // The picker lists the one record that was appended and is then closed.
    whenPickerShows([this] { EXPECT_EQ(picker->rowCount(), 1); }, false);
    confirmAndClick(w->AddtoDunmorelBtn);
    ASSERT_TRUE(dialogs->texts("error").isEmpty()) << dialogs->texts("error").join("|").toStdString();
    // The flag is clear again once the hand-over is done.
    EXPECT_FALSE(main->CADDDUNMOREL_FLG);
    EXPECT_FALSE(picker->ClientDataSet1->active());
    {
        ClientDataSet ds;
        ds.setFileName(main->DUNMOREL_PATH4);
        ds.open();
        ASSERT_EQ(ds.recordCount(), 1);
        using namespace marrowby;
        EXPECT_EQ(ds.fields(LastName).asString(), "Lovelace");
        // The nickname goes into MiddleName and the country into StateProv; the note goes into
        // Comments.
        EXPECT_EQ(ds.fields(MiddleName).asString(), "Countess");
        EXPECT_EQ(ds.fields(Address).asString(), "12 St James's Sq");
        EXPECT_EQ(ds.fields(StateProv).asString(), "UK");
        EXPECT_EQ(ds.fields(Phone1).asString(), "+44 2");
        EXPECT_EQ(ds.fields(Email1).asString(), "ada@home.example");
        EXPECT_EQ(ds.fields(Comments).asString(), "First programmer");
        EXPECT_EQ(QImage::fromData(ds.fields(Picture).asBytes()).pixelColor(0, 0), QColor(Qt::red));
    }
    QList<QVariantList> h = history();
    ASSERT_EQ(h.size(), 1);
    // A hand-over writes its history row with "R" at position 16, where a created contact gets
    // "S".
    EXPECT_EQ(h[0][16], "R");
    EXPECT_EQ(h[0][1], "Lovelace - Ada");
    // The main window's list shows the new row at once, without a reload.
    EXPECT_EQ(main->ListBox8->count(), 1);  // shown at once

    // The batch file cannot be written: the picker says why, and no history row claims a hand-over.
    const QString batchPath = main->DUNMOREL_PATH4;
    // A file inside a folder that does not exist cannot be written.
    main->DUNMOREL_PATH4 = folder.file("gone/Marrowby2.cds");
    QString shownText;
    whenPickerShows([&] { shownText = picker->Label2->text(); }, false);
    confirmAndClick(w->AddtoDunmorelBtn);
    EXPECT_FALSE(picker->lastAppendSucceeded());
    EXPECT_TRUE(shownText.startsWith("Could not write Marrowby2.cds: ")) << shownText.toStdString();
    // "Could not write Marrowby2.cds: " is 31 characters, so more than 35 means a reason of at
    // least five characters follows it.
    EXPECT_GT(shownText.size(), 35);  // with its reason
    // The failure is reported in the picker's label, not in an error dialog; the picker lists no
    // rows and no history row is written.
    EXPECT_EQ(picker->rowCount(), 0);
    EXPECT_TRUE(dialogs->texts("error").isEmpty());
    EXPECT_EQ(history().size(), 1);
    EXPECT_EQ(main->ListBox8->count(), 1);

    // An e-mail longer than the batch file's field: cut to its size, and the picker says so.
    main->DUNMOREL_PATH4 = batchPath;
    // This address is 53 characters long, more than the 40 the batch file's field holds.
    const QString longMail = "augusta.ada.king.countess.of.lovelace@engines.example";
    // This person has no resourceName, so it is added as a new contact, listed as "Augusta King -
    // ".
    reset(QJsonObject{{"names", QJsonArray{QJsonObject{{"givenName", "Augusta"}, {"familyName", "King"}}}},
                      {"emailAddresses", QJsonArray{QJsonObject{{"value", longMail}, {"type", "home"}}}}},
          "Augusta King - ");
    w->lvEmail->setCurrentRow(0);
    ASSERT_EQ(w->edtEmail->text(), longMail);
    whenPickerShows([&] { shownText = picker->Label2->text(); }, false);
    confirmAndClick(w->AddtoDunmorelBtn);
    EXPECT_TRUE(picker->lastAppendSucceeded());
    EXPECT_EQ(shownText, "Marrowby2.cds created. Use Dunmorel Options - Share - Contacts to Add to Dunmorel. "
                         "E-mail 1 was cut to 40 characters.");
    // This hand-over succeeded, so a second history row is written.
    EXPECT_EQ(history().size(), 2);
    ClientDataSet ds;
    ds.setFileName(main->DUNMOREL_PATH4);
    ds.open();
    // The batch file now has two records, so King's is found by last name; its e-mail holds the
    // first 40 of the 53 characters.
    ASSERT_TRUE(ds.locate("LastName", "King"));
    EXPECT_EQ(ds.fields(marrowby::Email1).asString(), longMail.left(40));
}

// A person whose given name names the case; `fields` are added to it.
QJsonObject named(const QString& name, const QJsonObject& fields) {
    // The given fields are kept, but names and memberships are always replaced, so each case is
    // listed under its own name and is in myContacts.
    QJsonObject p = fields;
    p["names"] = QJsonArray{QJsonObject{{"givenName", name}}};
    p["memberships"] = QJsonArray{inMyContacts()};
    return p;
}
QJsonObject birthdayOn(int year, int month, int day) {
    QJsonObject date{{"month", month}, {"day", day}};
    // A year of 0 leaves the year key out, which is how a birthday with no year is stored; the
    // window then shows it in the year 2000, a leap year, so 29 February stays valid.
    if (year) date["year"] = year;
    return QJsonObject{{"birthdays", QJsonArray{with({{"date", date}})}}};
}
QJsonObject noteOf(const QString& text) {
    // The note is marked as plain text, unlike cleo()'s HTML note.
    return QJsonObject{{"biographies", QJsonArray{with({{"value", text}, {"contentType", "TEXT_PLAIN"}})}}};
}

TEST_F(GoogleContactsWindow, UpdateWithNoEditLeavesEachPersonAsTheServiceHeldIt) {
    // Appends numbered sentences until the text has at least 40000 characters, then cuts it to
    // exactly 40000.
    const QString longText = [] {
        QString t;
        while (t.size() < 40000) t += QString("Chief engineer of the difference engine, part %1; ").arg(t.size());
        return t.left(40000);
    }();
    // `shown` is what the birthday field must show: the year-1 birthday, the text birthday and the
    // people with none show blank; a birthday with no year shows in 2000.
    const struct {
        QString id, title;
        QDate shown;  // the birthday field: invalid for a blank
    } cases[] = {
        {people.addPerson(cleo()), "Augusta - ", {}},
        {people.addPerson(dido()), "Dido of Carthage - Queen", {}},
        {adaId, "Ada Lovelace - Analyst", QDate(1815, 12, 10)},
        {people.addPerson(named("Long", {{"organizations", QJsonArray{with({{"name", longText}, {"title", longText}})}},
                                         {"nicknames", QJsonArray{with({{"value", longText}})}},
                                         {"biographies", QJsonArray{with({{"value", longText}})}},
                                         {"emailAddresses", QJsonArray{with({{"value", longText}, {"type", "home"}})}},
                                         {"addresses", QJsonArray{with({{"streetAddress", longText}, {"city", longText}})}},
                                         {"userDefined", QJsonArray{with({{"key", "Essay"}, {"value", longText}})}},
                                         {"urls", QJsonArray{with({{"value", "https://x.example/" + longText}})}}})),
         "Long - " + longText, {}},
        {people.addPerson(named("CRLF", noteOf("first line\r\nsecond line\r\n"))), "CRLF - ", {}},
        {people.addPerson(named("CR", noteOf("first line\rsecond line"))), "CR - ", {}},
        {people.addPerson(named("LineSep", noteOf(QString("first line") + QChar(0x2028) + "second" + QChar(0x2029) + "third"))),
         "LineSep - ", {}},
        {people.addPerson(named("NoYearPhone", birthdayOn(1604, 3, 15))), "NoYearPhone - ", QDate(1604, 3, 15)},
        {people.addPerson(named("Early", birthdayOn(1700, 1, 1))), "Early - ", QDate(1700, 1, 1)},
        {people.addPerson(named("YearOne", birthdayOn(1, 1, 1))), "YearOne - ", {}},
        {people.addPerson(named("Dec30", birthdayOn(1899, 12, 30))), "Dec30 - ", QDate(1899, 12, 30)},
        {people.addPerson(named("NoYear", birthdayOn(0, 2, 29))), "NoYear - ", QDate(2000, 2, 29)},
    };
    // Connecting after all the cases are added gives one fetch that lists every one of them.
    connect();
    const struct {
        ItemListView* list;
        QPushButton* update;
    } tabs[] = {{w->lvEmail, w->UpdateEMailBtn}, {w->lvPhone, w->UpdatePhoneBtn},   {w->lvAddress, w->UpdateAddressBtn},
                {w->lvRelation, w->UpdateRelationBtn}, {w->lvIM, w->UpdateIMBtn}, {w->lvCustom, w->UpdateCustomBtn},
                {w->lvWebsite, w->UpdateWebsiteBtn}};
    // The first pass updates with no edit at all. The second first clicks Update on every tab row,
    // with its own entry copied into the edits.
    for (const bool throughTheTabs : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(c.title.left(40).toStdString() + (throughTheTabs ? " (each tab entry updated unchanged)" : ""));
            // The service's state for this person before the update, without its stamps.
            const QJsonObject before = stored(c.id);
            // Fetching again before each case makes the editor start from what the service holds
            // now, including its latest etag.
            w->LodConBtn->click();
            show(rowOf(c.title));
            ASSERT_GE(w->ListBox1->currentRow(), 0);
            EXPECT_EQ(dateFieldDate(w->dpBirthDay), c.shown);
            if (throughTheTabs)
                for (const auto& tab : tabs)
                    for (int row = 0; row < tab.list->count(); ++row) {
                        tab.list->setCurrentRow(row);
                        tab.update->click();
                    }
            dialogs->clear();
            confirmAndClick(w->UpdateContactBtn);
            ASSERT_TRUE(dialogs->texts("error").isEmpty()) << dialogs->texts("error").join("|").toStdString();
            // A new etag shows a write happened, so the equality below proves that write left
            // every key as it was.
            EXPECT_NE(people.person(c.id)["etag"], before["etag"]);  // the update reached the service
            EXPECT_EQ(stored(c.id), before) << QJsonDocument(stored(c.id)).toJson().left(3000).toStdString();
            // With no date set or cleared, birthdays are not in the update mask, so a blank, text
            // or yearless birthday is not overwritten.
            EXPECT_FALSE(people.lastMask.contains("birthdays"));  // no date was set or cleared
            // The editor now shows the contact as the service returned it, and a second Update
            // with no edit changes nothing either.
            confirmAndClick(w->UpdateContactBtn);
            EXPECT_EQ(stored(c.id), before);
        }
}

TEST_F(GoogleContactsWindow, ARefusedUpdateLeavesTheContactAsTheServiceHoldsIt) {
    connect();
    show(rowOf("Ada Lovelace - Analyst"));
    // A snapshot of Ada before three unsent edits: a name, a date and a deleted e-mail.
    const QJsonObject before = stored(adaId);
    enter(w->edtFirstName, "Augusta");
    w->dpBirthDay->setDate(QDate(1816, 1, 1));
    w->lvEmail->setCurrentRow(0);
    w->DeleteEMailBtn->click();
    ASSERT_EQ(w->lvEmail->count(), 1);
    // The next update is refused in the form the service uses for a stale etag.
    people.refuse("people.updateContact", 400, "FAILED_PRECONDITION",
                  "Request person.etag is different than the current person.etag.");
    dialogs->clear();
    confirmAndClick(w->UpdateContactBtn);
    people.stopRefusing();
    ASSERT_EQ(dialogs->texts("error").size(), 1);
    // After the one error, the service still holds Ada as she was, and the editor shows that
    // rather than the edits.
    EXPECT_EQ(stored(adaId), before);
    // The editor and the listed contact show what the service holds, not the unsent edit.
    EXPECT_EQ(w->edtFirstName->text(), "Ada");
    EXPECT_EQ(dateFieldDate(w->dpBirthDay), QDate(1815, 12, 10));
    EXPECT_EQ(rows(w->lvEmail), (QStringList{"ada@home.example", "ada@work.example"}));
    // Showing another contact and coming back keeps the reverted values: the listed copy was not
    // changed either.
    show(rowOf("Bob - "));
    show(rowOf("Ada Lovelace - Analyst"));
    EXPECT_EQ(w->edtFirstName->text(), "Ada");
    EXPECT_EQ(w->lvEmail->count(), 2);
    // An Update now sends nothing of the refused edit.
    dialogs->clear();
    // Once refusals stop, an update sends nothing of the refused edit.
    confirmAndClick(w->UpdateContactBtn);
    ASSERT_TRUE(dialogs->texts("error").isEmpty()) << dialogs->texts("error").join("|").toStdString();
    EXPECT_EQ(stored(adaId), before);

    // A refused tab delete alone: the entry is listed again.
    w->lvRelation->setCurrentRow(0);
    w->DeleteRelationBtn->click();
    people.refuse("people.updateContact", 403, "PERMISSION_DENIED", "The caller does not have permission");
    confirmAndClick(w->UpdateContactBtn);
    people.stopRefusing();
    EXPECT_EQ(rows(w->lvRelation), (QStringList{"William", "Babbage"}));
}

TEST_F(GoogleContactsWindow, EveryPageIsReadWithItsTokenIntactAndARepeatedTokenEndsTheList) {
    // With Ada and Bob that makes 6 contacts, and with myContacts 4 groups; two to a page, the
    // contacts take three pages and the groups two.
    for (int i = 0; i < 4; ++i) people.addPerson(named(QString("P%1").arg(i), {}));
    for (int i = 0; i < 3; ++i) people.addGroup(QString("G%1").arg(i));
    people.pageSize = 2;
    connect();
    // Tokens hold "+", "/" and "=": each came back to the service as it gave it.
    EXPECT_EQ(w->ListBox1->count(), 6);
    EXPECT_EQ(w->lbGroups->count(), 4);
    ASSERT_FALSE(people.pageTokensReceived.isEmpty());
    for (const QString& t : people.pageTokensReceived) EXPECT_TRUE(t.contains('+')) << t.toStdString();
    EXPECT_TRUE(dialogs->texts("information").isEmpty());
    EXPECT_TRUE(dialogs->texts("error").isEmpty()) << dialogs->texts("error").join("|").toStdString();

    // Pages that come round again: the list stops there with what it read, and says so.
    people.repeatPageToken = true;
    const int calls = people.calls("people.connections.list");
    dialogs->clear();
    w->LodConBtn->click();
    // Only pages 1 and 2 are asked for, so 4 of the 6 contacts are listed.
    EXPECT_EQ(people.calls("people.connections.list") - calls, 2);  // page 2 is not asked for again
    EXPECT_EQ(w->ListBox1->count(), 4);  // pages 1 and 2
    w->LodGrpBtn->click();
    // The groups stop after the same two pages, which already hold all 4.
    EXPECT_EQ(w->lbGroups->count(), 4);
    // Each list gives its own notice with the count it read, and no error is shown.
    EXPECT_EQ(dialogs->texts("information").join("|").toStdString(),
              "Google Contacts sent a page it had sent before: the list stops after 4 contacts.|"
              "Google Contacts sent a page it had sent before: the list stops after 4 contact groups.");
    EXPECT_TRUE(dialogs->texts("error").isEmpty());
}

TEST_F(GoogleContactsWindow, DeletingAnEntryAtAnyPositionKeepsTheOthersOwnFields) {
    const QString cleoId = people.addPerson(cleo());
    connect();
    // Each tab's service field, its list and its delete button.
    const struct {
        const char* field;
        ItemListView* list;
        QPushButton* deleteBtn;
    } tabs[] = {{"emailAddresses", w->lvEmail, w->DeleteEMailBtn}, {"phoneNumbers", w->lvPhone, w->DeletePhoneBtn},
                {"addresses", w->lvAddress, w->DeleteAddressBtn},   {"relations", w->lvRelation, w->DeleteRelationBtn},
                {"imClients", w->lvIM, w->DeleteIMBtn},             {"userDefined", w->lvCustom, w->DeleteCustomBtn},
                {"urls", w->lvWebsite, w->DeleteWebsiteBtn}};
    // Seven tabs, each with three positions, make 21 rounds.
    for (const auto& tab : tabs)
        for (int position = 0; position < 3; ++position) {
            SCOPED_TRACE(std::string(tab.field) + " " + std::to_string(position));
            // cleo() carries its resourceName, so each round stores the full three entries again
            // before deleting one.
            reset(cleo(), "Augusta - ");
            const QJsonObject before = stored(cleoId);
            tab.list->setCurrentRow(position);
            tab.deleteBtn->click();
            ASSERT_EQ(tab.list->count(), 2);
            dialogs->clear();
            confirmAndClick(w->UpdateContactBtn);
            ASSERT_TRUE(dialogs->texts("error").isEmpty()) << dialogs->texts("error").join("|").toStdString();
            // The expected person is the snapshot with only that one entry removed; the other
            // entries must keep every key they had, including metadata and formatted texts.
            QJsonObject expected = before;
            QJsonArray entries = before[tab.field].toArray();
            entries.removeAt(position);
            expected[tab.field] = entries;
            EXPECT_EQ(stored(cleoId), expected) << QJsonDocument(stored(cleoId)[tab.field].toArray()).toJson().toStdString();
        }
}

TEST_F(GoogleContactsWindow, EditsChangeOnlyTheWindowsOwnKeys) {
    const QString cleoId = people.addPerson(cleo());
    connect();
    // Each case brings a person, its title, an edit and a check of what the service holds
    // afterwards.
    const struct {
        const char* name;
        QJsonObject person;
        QString title;
        std::function<void()> edit;
        std::function<void(const QJsonObject&)> check;
    } cases[] = {
        {"company and job cleared beside a department", ada(), "Ada Lovelace - Analyst",
         [this] {
             w->edtCompany->clear();
             w->edtJob->clear();
         },
         [](const QJsonObject& p) {
             // Clearing company and job drops the name and title keys but keeps the organization
             // entry for its department.
             EXPECT_EQ(p["organizations"].toArray(), (QJsonArray{QJsonObject{{"department", "R&D"}}}));
         }},
        {"a nickname cleared goes with its type", cleo(), "Augusta - ", [this] { w->edtNickName->clear(); },
         [](const QJsonObject& p) { EXPECT_FALSE(p.contains("nicknames")); }},
        {"a first name typed beside a middle name", cleo(), "Augusta - ", [this] { enter(w->edtFirstName, "Cleo"); },
         [](const QJsonObject& p) {
             const QJsonObject n = p["names"].toArray().at(0).toObject();
             EXPECT_EQ(n["givenName"].toString(), "Cleo");
             EXPECT_EQ(n["middleName"].toString(), "Augusta");
             // The display name is built from the given and the middle names: "Cleo Augusta".
             EXPECT_EQ(n["displayName"].toString(), "Cleo Augusta");
         }},
        {"a date set over a text birthday", cleo(), "Augusta - ", [this] { w->dpBirthDay->setDate(QDate(1990, 6, 21)); },
         [](const QJsonObject& p) {
             const QJsonArray b = p["birthdays"].toArray();
             ASSERT_EQ(b.size(), 1);
             EXPECT_EQ(b.at(0)["date"].toObject(), (QJsonObject{{"year", 1990}, {"month", 6}, {"day", 21}}));
             EXPECT_FALSE(b.at(0).toObject().contains("text"));
             // The date replaces the text birthday, and the entry keeps its own, non-primary
             // metadata.
             EXPECT_EQ(b.at(0)["metadata"].toObject(), from("CONTACT"));
         }},
        {"a shown date cleared", ada(), "Ada Lovelace - Analyst", [this] { w->dpBirthDay->setDate(w->dpBirthDay->minimumDate()); },
         [](const QJsonObject& p) { EXPECT_FALSE(p.contains("birthdays")); }},
        {"30 December 1899 set as a birthday", ada(), "Ada Lovelace - Analyst",
         [this] { w->dpBirthDay->setDate(QDate(1899, 12, 30)); },
         [](const QJsonObject& p) {
             EXPECT_EQ(p["birthdays"].toArray().at(0)["date"].toObject(),
                       (QJsonObject{{"year", 1899}, {"month", 12}, {"day", 30}}));
         }},
        {"an HTML note shown and edited as text", cleo(), "Augusta - ",
         [this] {
             ASSERT_EQ(w->memNotes->toPlainText(), "Keeper of scrolls");
             w->memNotes->setPlainText("Keeper of scrolls and maps");
         },
         [](const QJsonObject& p) {
             const QJsonObject note = p["biographies"].toArray().at(0).toObject();
             EXPECT_EQ(note["value"].toString(), "Keeper of scrolls and maps");
             // The HTML note is shown as plain text and, once edited, is sent back as plain text.
             EXPECT_EQ(note["contentType"].toString(), "TEXT_PLAIN");
             EXPECT_EQ(note["metadata"].toObject(), from("CONTACT"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject person = c.person;
        // cleo() carries a resourceName and ada() does not; the matching id makes reset() store
        // the person again over the existing one rather than add another.
        person["resourceName"] = c.person.contains("resourceName") ? cleoId : adaId;
        reset(person, c.title);
        const QJsonObject before = stored(person["resourceName"].toString());
        c.edit();
        dialogs->clear();
        confirmAndClick(w->UpdateContactBtn);
        ASSERT_TRUE(dialogs->texts("error").isEmpty()) << dialogs->texts("error").join("|").toStdString();
        const QJsonObject after = stored(person["resourceName"].toString());
        c.check(after);
        // Nothing else changed.
        for (const QString& key : before.keys()) {
            if (!QStringList{"names", "nicknames", "organizations", "birthdays", "biographies"}.contains(key)) {
                EXPECT_EQ(after[key], before[key]) << key.toStdString();
            }
        }
    }
}

TEST_F(GoogleContactsWindow, ALinkedContactIsEditedInItsOwnEntriesAndShowsTheProfilesWhereItHasNone) {
    const QString didoId = people.addPerson(dido());
    connect();
    show(rowOf("Dido of Carthage - Queen"));
    ASSERT_GE(w->ListBox1->currentRow(), 0);
    EXPECT_EQ(w->edtLastName->text(), "of Carthage");  // the contact's own name
    EXPECT_EQ(w->edtCompany->text(), "Carthage Founders");  // the profile's: the contact has none
    const QJsonObject before = stored(didoId);

    // Both edits apply to the contact's own entries, not to the profile's.
    enter(w->edtLastName, "Queen of Carthage");
    enter(w->edtJob, "Founder");
    confirmAndClick(w->UpdateContactBtn);
    ASSERT_TRUE(dialogs->texts("error").isEmpty()) << dialogs->texts("error").join("|").toStdString();
    const QJsonObject after = stored(didoId);
    const QJsonArray names = after["names"].toArray();
    ASSERT_EQ(names.size(), 2);
    // The profile's name stays first and unchanged; the edited family name goes into the contact's
    // own entry, which keeps non-primary own metadata.
    EXPECT_EQ(names.at(0), before["names"].toArray().at(0));  // the profile's, as it was
    EXPECT_EQ(names.at(1)["familyName"].toString(), "Queen of Carthage");
    EXPECT_EQ(names.at(1)["metadata"].toObject(), from("CONTACT"));
    const QJsonArray orgs = after["organizations"].toArray();
    ASSERT_EQ(orgs.size(), 2);
    EXPECT_EQ(orgs.at(0), before["organizations"].toArray().at(0));
    // The contact had no organization of its own, so a new one is added after the profile's,
    // holding the company shown and the new title, with no metadata.
    EXPECT_EQ(orgs.at(1).toObject(), (QJsonObject{{"name", "Carthage Founders"}, {"title", "Founder"}}));
    EXPECT_EQ(after["emailAddresses"], before["emailAddresses"]);

    // Read back: the rename shows.
    w->LodConBtn->click();
    // The new title combines the edited family name with the new job: "Dido Queen of Carthage -
    // Founder".
    show(rowOf("Dido Queen of Carthage - Founder"));
    ASSERT_GE(w->ListBox1->currentRow(), 0) << rows(w->ListBox1).join("|").toStdString();
    EXPECT_EQ(w->edtLastName->text(), "Queen of Carthage");

    // A changed e-mail of the profile becomes the contact's own; the profile's stays as it was.
    w->lvEmail->setCurrentRow(0);
    ASSERT_EQ(w->edtEmail->text(), "dido@profile.example");
    enter(w->edtEmail, "dido@new.example");
    w->UpdateEMailBtn->click();
    confirmAndClick(w->UpdateContactBtn);
    ASSERT_TRUE(dialogs->texts("error").isEmpty()) << dialogs->texts("error").join("|").toStdString();
    const QJsonArray mails = stored(didoId)["emailAddresses"].toArray();
    // The edited profile e-mail is added as a new own entry after the profile's, which stays
    // first; the contact's original own e-mail stays last, making three.
    ASSERT_EQ(mails.size(), 3);
    EXPECT_EQ(mails.at(0), before["emailAddresses"].toArray().at(0));
    EXPECT_EQ(mails.at(1)["value"].toString(), "dido@new.example");
    EXPECT_TRUE(ownEntryOf(mails.at(1).toObject()));
    EXPECT_EQ(mails.at(2), before["emailAddresses"].toArray().at(1));
}

TEST_F(GoogleContactsWindow, TheLastGroupMembershipStays) {
    const QString cleoId = people.addPerson(cleo());
    // addGroup gives the resource name, which the combo holds as item data.
    const QString chess = people.addGroup("Chess");
    connect();
    show(rowOf("Augusta - "));
    ASSERT_EQ(rows(w->lvGroup), QStringList{"myContacts"});
    dialogs->clear();
    // Deleting the only membership is refused with a notice, and the list and the service keep it.
    w->lvGroup->setCurrentRow(0);
    w->DeleteGroupBtn->click();
    EXPECT_EQ(dialogs->texts("information"), QStringList{"A contact stays in at least one group."});
    EXPECT_EQ(rows(w->lvGroup), QStringList{"myContacts"});
    confirmAndClick(w->UpdateContactBtn);
    EXPECT_TRUE(dialogs->texts("error").isEmpty()) << dialogs->texts("error").join("|").toStdString();
    // The memberships come back exactly as cleo() gave them, metadata included.
    EXPECT_EQ(people.person(cleoId)["memberships"], cleo()["memberships"]);

    // In two groups, either can go; then the other stays.
    w->cbGroups->setCurrentIndex(w->cbGroups->findData(chess));
    w->AddGroupBtn->click();
    w->lvGroup->setCurrentRow(0);
    w->DeleteGroupBtn->click();
    EXPECT_EQ(rows(w->lvGroup), QStringList{"Chess"});
    dialogs->clear();
    w->lvGroup->setCurrentRow(0);
    w->DeleteGroupBtn->click();
    EXPECT_EQ(dialogs->texts("information"), QStringList{"A contact stays in at least one group."});
    confirmAndClick(w->UpdateContactBtn);
    EXPECT_TRUE(dialogs->texts("error").isEmpty()) << dialogs->texts("error").join("|").toStdString();
    // The service ends with only the Chess membership.
    const QJsonArray members = people.person(cleoId)["memberships"].toArray();
    ASSERT_EQ(members.size(), 1);
    EXPECT_EQ(members.at(0)["contactGroupMembership"]["contactGroupResourceName"].toString(), chess);
}

TEST_F(GoogleContactsWindow, EachRefusalShowsTheServicesMessageAndRecordsNothing) {
    connect();
    const QString face = folder.write("face.png", solidPng(Qt::blue));
    // The row is found once. It stays valid because every refused create or delete in the cases
    // below leaves the list as it was.
    const int ada = rowOf("Ada Lovelace - Analyst");
    const struct {
        const char* method;
        std::function<void()> act;
        // Each method the window can call, the action that calls it, and what the window must
        // still show after it is refused.
        std::function<void()> check;  // what the window still shows
    } cases[] = {
        {"people.connections.list", [this] { w->LodConBtn->click(); }, {}},
        {"contactGroups.list", [this] { w->LodGrpBtn->click(); }, {}},
        {"contactGroups.create",
         [this] {
             enter(w->edtGroupName, "Chess club");
             w->GroupAddBtn->click();
         },
         [this] { EXPECT_EQ(rows(w->lbGroups), QStringList{"myContacts"}); }},
        {"contactGroups.update",
         [this] {
             w->lbGroups->setCurrentRow(0);
             enter(w->edtGroupName, "Renamed");
             w->GroupUpdateBtn->click();
         },
         [this] {
             ASSERT_EQ(w->Groups.size(), 1u);
             EXPECT_EQ(w->Groups.at(0)->Title, "myContacts");
         }},
        {"contactGroups.delete",
         [this] {
             w->lbGroups->setCurrentRow(0);
             confirmAndClick(w->GroupDeleteBtn);
         },
         [this] { EXPECT_EQ(rows(w->lbGroups), QStringList{"myContacts"}); }},
        {"people.createContact",
         [this] {
             w->AddContactBtn->click();
             enter(w->edtFirstName, "Grace");
             w->AddContactBtn->click();
         },
         [this] { EXPECT_EQ(w->ListBox1->count(), 2); }},
        {"people.updateContact",
         [this, ada] {
             show(ada);
             enter(w->edtFirstName, "Augusta");
             confirmAndClick(w->UpdateContactBtn);
         },
         {}},
        {"people.deleteContact",
         [this, ada] {
             show(ada);
             confirmAndClick(w->DeleteContactBtn);
         },
         [this] { EXPECT_EQ(w->ListBox1->count(), 2); }},
        {"people.updateContactPhoto",
         [this, ada, face] {
             show(ada);
             dialogs->chooseFile(face);
             w->UpdateImageBtn->click();
         },
         {}},
        {"people.deleteContactPhoto",
         [this, ada] {
             show(ada);
             // The picture must be shown before it can be deleted.
             ASSERT_TRUE(waitUntil([this] { return !w->CloudImage1->picture().isNull(); }, 5000));
             confirmAndClick(w->DeleteImageBtn);
         },
         [this] { EXPECT_FALSE(w->CloudImage1->picture().isNull()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        // The fake's whole state and this method's call count, taken before the refusal.
        const QJsonObject before = people.state();
        const int callsBefore = people.calls(c.method);
        people.refuse(c.method, 403, "PERMISSION_DENIED", QString("The caller may not do %1.").arg(c.method));
        dialogs->clear();
        c.act();
        people.stopRefusing();
        // Exactly one call: a refused request is not sent again.
        EXPECT_EQ(people.calls(c.method), callsBefore + 1);
        const QStringList errors = dialogs->texts("error");
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors.at(0).contains(QString("The caller may not do %1.").arg(c.method))) << errors.at(0).toStdString();
        // Nothing changed at the service, and no history row was written.
        EXPECT_EQ(people.state(), before);
        EXPECT_FALSE(QFile::exists(folder.file("Contacts.cds")) && !history().isEmpty());
        if (c.check) c.check();
        // The window goes on: the lists load again.
        w->AddContactBtn->setText("Add Contact");
        w->Inserting = false;
        w->LodGrpBtn->click();
        w->LodConBtn->click();
        // Still only the one error, so both loads after the refusal succeeded.
        ASSERT_TRUE(dialogs->texts("error").size() == 1);
    }
}

TEST_F(GoogleContactsWindow, ALargePictureIsReadUnderTheProgressWindowAndSentWhole) {
    connect();
    show(rowOf("Bob - "));
    // Random noise from a fixed seed gives a large picture that does not compress to little, and
    // that is the same on every run.
    QImage big(1600, 1200, QImage::Format_RGB32);
    QRandomGenerator noise(7);
    for (int y = 0; y < big.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(big.scanLine(y));
        for (int x = 0; x < big.width(); ++x) line[x] = 0xff000000u | (noise.generate() & 0xffffffu);
    }
    const QString file = folder.file("big.bmp");
    ASSERT_TRUE(big.save(file, "BMP"));

    // The progress display is installed as the wait display for the reads below, and `w` is shown
    // so it can repaint while a read runs.
    ProgressDisplay display{20};
    WaitDisplay::install(&display);
    w->show();
    QStringList shown;
    bool cancel = true;
    QTimer poll;
    // Every 5 ms the poll records each new text of a visible progress window, and clicks Cancel on
    // "Reading big.bmp" while `cancel` is set.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!display.window() || !display.window()->isVisible()) return;
        const QString text = display.window()->TextLabel->text();
        if (!shown.contains(text)) shown << text;
        if (cancel && text == "Reading big.bmp") display.window()->CancelBtn->click();
    });
    poll.start(5);
    // Cancel while the picture is read: nothing goes out.
    dialogs->chooseFile(file);
    // The cancelled read sends no photo and shows no error.
    w->UpdateImageBtn->click();
    EXPECT_TRUE(shown.contains("Reading big.bmp")) << shown.join("|").toStdString();
    EXPECT_EQ(people.calls("people.updateContactPhoto"), 0);
    EXPECT_TRUE(dialogs->texts("error").isEmpty()) << dialogs->texts("error").join("|").toStdString();
    // Again to the end: the window kept repainting while the picture was read, its progress
    // window said so, and the picture went out.
    cancel = false;
    shown.clear();
    dialogs->chooseFile(file);
    w->UpdateImageBtn->click();
    // The poll and the display are removed before the assertions, so nothing outlives the test's
    // locals.
    poll.stop();
    WaitDisplay::install(nullptr);
    ASSERT_TRUE(dialogs->texts("error").isEmpty()) << dialogs->texts("error").join("|").toStdString();
    EXPECT_TRUE(shown.contains("Reading big.bmp")) << shown.join("|").toStdString();
    // What reached the service is the whole picture, as PNG.
    const QImage sent = QImage::fromData(people.photoOf(bobId), "PNG");
    ASSERT_EQ(sent.size(), big.size());
    EXPECT_EQ(sent.pixel(1599, 1199), big.pixel(1599, 1199));
}

TEST_F(GoogleContactsWindow, ATokenExpiredMidSessionIsRenewedOnceAndARefusedRenewalDisconnects) {
    // The fake accepts only tokens the provider still holds valid, so expiring or revoking them
    // takes effect on the next request.
    people.acceptToken = [this](const QString& t) { return google.isValidAccessToken(t); };
    connect();
    const int groups = w->lbGroups->count();
    const int contacts = w->ListBox1->count();
    ASSERT_GT(contacts, 0);
    const int refreshes = google.refreshCount();

    // After expiry, both loads still return their full lists, with exactly one token renewal
    // between them and no error.
    google.expireAccessTokens();
    w->LodGrpBtn->click();
    w->LodConBtn->click();
    EXPECT_EQ(w->lbGroups->count(), groups);
    EXPECT_EQ(w->ListBox1->count(), contacts);
    EXPECT_EQ(google.refreshCount(), refreshes + 1);
    EXPECT_TRUE(dialogs->texts("error").isEmpty()) << dialogs->texts("error").join("\n").toStdString();

    // With the grants revoked, renewal fails: the window shows one sign-in error, disconnects and
    // holds no access token.
    google.revokeGrants();
    w->LodConBtn->click();
    EXPECT_EQ(dialogs->texts("error"), QStringList{"Google needs you to sign in again"});
    EXPECT_FALSE(w->Connected);
    EXPECT_EQ(w->ConnectBtn->text(), "Connect");
    EXPECT_TRUE(w->GContacts1->tokens().accessToken.isEmpty());
}
