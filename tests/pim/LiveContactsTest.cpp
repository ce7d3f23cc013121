// The Live Contacts window against a fake of Microsoft Graph: connecting, the contact list, adding,
// the birthday, and the exchange with the personal organiser through the contact picker.
#include "pim/PrmptLivCon.h"
#include "pim/SelContct.h"
#include "platform/cloud/GraphContactsClient.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/FilledFields.h"
#include "platform/ui/ItemListView.h"
#include "platform/ui/RowList.h"
#include "shell/HistoryData.h"
#include "shell/QuillonM.h"
#include "shell/SiblingData.h"
#include "support/DataSetFiles.h"
#include "platform/secrets/SecretStore.h"
#include "support/FakeCloudServices.h"
#include "support/FakeMicrosoftGraph.h"
#include "support/ScopedTimeZone.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

using namespace quillon;

namespace {

// Each test gets a fresh temporary folder as its working folder, scripted dialogs, a fake HTTP
// server with a fake Graph on it, and three windows. The members are built in the order written,
// so graph can take server, and they are destroyed in reverse.
struct LiveContacts : ::testing::Test {
    test::TempFolder folder;
    test::ScopedWorkingFolder cwd{folder.path()};
    ScopedScriptedDialogs dialogs;
    FakeHttpServer server;
    FakeMicrosoftGraph graph{server};
    std::unique_ptr<TQuillon1> main;
    std::unique_ptr<TSelContct1> picker;
    std::unique_ptr<TPrmptLiveCon1> win;

    void SetUp() override {
        // The microsoft section points the client at the fake server's base URL, so every request
        // reaches the fake; client-123 is also the id the fake OAuth provider expects in the
        // token-expiry test.
        test::writeTestConfig("[microsoft]\nkey=client-123\nbase_url=" + server.baseUrl().toString() + "\n");
        main = std::make_unique<TQuillon1>();
        // Each global is pointed at its window as soon as that window is made, so code that
        // reaches a window through its global finds the fixture's instance.
        Quillon1 = main.get();
        // PATH3 is the address file the import reads, and PATH4 is the batch file a hand-over
        // writes, as the import test shows.
        main->DUNMOREL_PATH3 = folder.file("Marrowby.cds");
        main->DUNMOREL_PATH4 = folder.file("Marrowby2.cds");
        picker = std::make_unique<TSelContct1>();
        SelContct1 = picker.get();
        win = std::make_unique<TPrmptLiveCon1>();
        PrmptLiveCon1 = win.get();
        // With a token set directly, connecting calls the fake Graph without a sign-in; the fake
        // accepts it until a test changes graph.token or acceptToken.
        Tokens t;
        t.accessToken = "graph-token";
        win->LiveContacts1->setTokens(t);
    }
    void TearDown() override {
        picker->setParent(nullptr);  // shown modally over the window, it became its child
        // The window is destroyed before the globals are cleared; the picker was detached first,
        // so the window's destruction does not delete an object its unique_ptr still owns.
        win.reset();
        PrmptLiveCon1 = nullptr;
        SelContct1 = nullptr;
    }
    void connect() {
        win->show();
        win->ConnectBtnClick();
        // An ASSERT here only leaves this helper, so the calling test carries on after a failed
        // connect.
        ASSERT_EQ(win->ConnectBtn->text(), "DisConnect");
        ASSERT_TRUE(win->connected());
    }
    void withPicker(const std::function<void()>& inPicker, const std::function<void()>& press) {
        // The first action runs while the picker is up, and the second is the button press that
        // brings it up.
        test::whileShown(*picker, inPicker, press);
    }
    int row(const QString& name) const {
        // This is a linear search on the text of column 0; a name that is absent gives -1, which
        // the callers' ASSERT_GE catches.
        for (int r = 0; r < win->CloudListView1->count(); ++r)
            if (win->CloudListView1->text(r, 0) == name) return r;
        return -1;
    }
    // The contact history as a new run reads it: title, SentRecv and source per record.
    QStringList history() {
        QStringList out;
        // A new dataset reads the saved file, so only records already written out are seen; with
        // no file yet, the result is an empty list rather than an error.
        ClientDataSet ds;
        ds.setFieldDefs(contactHistoryFields());
        ds.setFileName(folder.file("Contacts.cds"));
        if (!QFile::exists(ds.fileName())) return out;
        ds.open();
        for (ds.first(); !ds.eof(); ds.next())
            out << ds.fieldByName("ContactTitle").asString() + " | " + ds.fieldByName("SentRecv").asString() + " | " +
                       ds.fieldByName("FrToSource").asString();
        return out;
    }
};

}  // namespace

TEST_F(LiveContacts, ConnectListsEveryPageAndASelectionFillsTheEditor) {
    // Three contacts take two GETs of the contact list, so the client follows a next page.
    graph.addContact({{"givenName", "Ann"}, {"surname", "Smith"}, {"birthday", "1974-12-25T00:00:00Z"}});
    graph.addContact({{"givenName", "Bo"}, {"surname", "Lee"}});
    graph.addContact({{"givenName", "Cy"}, {"surname", "Ng"}, {"birthday", "1990-02-03T11:59:00Z"}});

    // Before connecting, the editor fields and the Add and Dunmorel buttons are off, while the
    // favourite box and AddtoDunmorel stay usable.
    for (QWidget* w : std::initializer_list<QWidget*>{win->edtFirstName, win->edtLastName, win->CMBGENDER, win->BirthDay,
                                                     win->AddBtn, win->DunmorelBtn})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(win->CHKFAVORT->isEnabled());
    EXPECT_TRUE(win->AddtoDunmorelBtn->isEnabled());
    EXPECT_FALSE(win->TSaveBtn->isVisible());

    connect();
    EXPECT_EQ(server.count("GET", "/v1.0/me/contacts"), 2);
    ASSERT_EQ(win->CloudListView1->count(), 3);
    EXPECT_EQ(win->CloudListView1->text(0, 0), "Ann Smith");
    EXPECT_EQ(win->CloudListView1->text(0, 1), "25/12");
    EXPECT_EQ(win->CloudListView1->text(0, 2), "No");
    EXPECT_EQ(win->CloudListView1->text(0, 3), "");
    EXPECT_EQ(win->CloudListView1->text(1, 1), "0/0");
    EXPECT_TRUE(win->edtFirstName->isEnabled());

    // 25 December under en_US: set from day and month, no text conversion.
    win->CMBGENDER->setCurrentIndex(2);
    win->CloudListView1->setCurrentRow(0);
    EXPECT_EQ(win->edtFirstName->text(), "Ann");
    EXPECT_EQ(win->edtLastName->text(), "Smith");
    // Only day and month are kept, so the year 1974 becomes 2000.
    EXPECT_EQ(win->BirthDay->date(), QDate(2000, 12, 25));
    EXPECT_FALSE(win->CHKFAVORT->isChecked());
    EXPECT_EQ(win->CMBGENDER->currentIndex(), 0);
    // No birthday: the date field is blank, not the date shown before.
    win->CloudListView1->setCurrentRow(1);
    EXPECT_FALSE(dateFieldDate(win->BirthDay).isValid());
    EXPECT_EQ(win->BirthDay->text().trimmed(), "");
    win->CloudListView1->setCurrentRow(2);
    // 1990-02-03T11:59:00Z gives 3 February; the time of day plays no part.
    EXPECT_EQ(win->BirthDay->date(), QDate(2000, 2, 3));

    // Disconnect: the editor is disabled again, the list keeps its rows.
    win->ConnectBtnClick();
    EXPECT_EQ(win->ConnectBtn->text(), "Connect");
    EXPECT_FALSE(win->connected());
    EXPECT_FALSE(win->edtFirstName->isEnabled());
    EXPECT_TRUE(win->CHKFAVORT->isEnabled());
    EXPECT_EQ(win->CloudListView1->count(), 3);
    // Disconnecting also drops the tokens, not just the enabled state.
    EXPECT_TRUE(win->LiveContacts1->tokens().isEmpty());
}

TEST_F(LiveContacts, AddSendsTheEditorRecordsItAndABirthdayComesBackInEveryZone) {
    // In POSIX TZ strings the sign is inverted, so "<+10>-10" is UTC+10 and "<-08>8" is UTC-8; the
    // birthday must go out the same from both sides of UTC.
    for (const char* zone : {"<+10>-10", "<-08>8"}) {
        SCOPED_TRACE(zone);
        test::ScopedTimeZone tz(zone);
        // Only the first zone connects; the second reuses the session.
        if (!win->connected()) connect();
        // Putting the zone in the name gives each pass its own list row and history entry.
        const QString first = QString("Eve") + zone;
        win->edtFirstName->setText(first);
        win->edtLastName->setText("Adams");
        win->BirthDay->setDate(QDate(1985, 3, 1));
        win->CMBGENDER->setCurrentIndex(1);
        win->CHKFAVORT->setChecked(true);
        win->AddBtnClick();
        QJsonObject sent;
        // The last POST in the log is the create just made.
        for (const FakeRequest& r : server.requests())
            if (r.method == "POST") sent = r.json();
        // 1 March 1985 goes out as 2000-03-01 at midnight UTC in both zones, not shifted by the
        // local offset.
        EXPECT_EQ(sent.value("birthday").toString(), "2000-03-01T00:00:00Z");
        EXPECT_EQ(sent.value("givenName").toString(), first);
        // Gender index 1 was chosen above, yet no gender key is sent.
        EXPECT_FALSE(sent.contains("gender"));
        // The editor's names and gender are cleared; the birthday and the favourite box stay.
        EXPECT_EQ(win->edtFirstName->text(), "");
        EXPECT_EQ(win->CMBGENDER->currentIndex(), 0);
        EXPECT_TRUE(win->CHKFAVORT->isChecked());

        const int r = row(first + " Adams");
        ASSERT_GE(r, 0);
        // The day/month text is unpadded: 1 March gives "1/3".
        EXPECT_EQ(win->CloudListView1->text(r, 1), "1/3");
        EXPECT_EQ(win->CloudListView1->text(r, 2), "No");  // not kept by the service
        // A different date is set first, so the check after selecting proves the date was reloaded
        // from the row.
        win->BirthDay->setDate(QDate(2010, 7, 7));
        win->CloudListView1->setCurrentRow(r);
        EXPECT_EQ(win->BirthDay->date(), QDate(2000, 3, 1));
    }
    // Each add is recorded as "Last - First", S for sent, with Live Contacts as the source.
    EXPECT_EQ(history(), (QStringList{"Adams - Eve<+10>-10 | S | Live Contacts", "Adams - Eve<-08>8 | S | Live Contacts"}));

    // A refused create records nothing.
    graph.token = "other";
    win->edtFirstName->setText("Never");
    EXPECT_THROW(win->AddBtnClick(), HttpError);
    EXPECT_EQ(history().size(), 2);
}

TEST_F(LiveContacts, AddFromAShownContactSendsItsValuesWholeAndNoBirthdayItLacks) {
    const QString longName = QString("Bartholomew-").repeated(3500);  // 42,000 characters
    graph.addContact({{"givenName", "Ann"}, {"surname", "Smith"}, {"birthday", "1974-12-25T00:00:00Z"}});
    graph.addContact({{"givenName", longName}, {"surname", "Lee"}});
    connect();
    EXPECT_FALSE(dateFieldDate(win->BirthDay).isValid());  // blank before any contact is shown
    const struct {
        const char* name;
        int row;
        QString given;
        QString birthday;  // empty: none sent
    } cases[] = {
        {"a birthday", 0, "Ann", "2000-12-25T00:00:00Z"},
        {"a long name and no birthday, after one with a birthday", 1, longName, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Selecting a row fills the editor, and Add sends what the editor then holds.
        win->CloudListView1->setCurrentRow(c.row);
        win->AddBtnClick();
        QJsonObject sent;
        for (const FakeRequest& r : server.requests())
            if (r.method == "POST") sent = r.json();
        EXPECT_EQ(sent.value("givenName").toString().size(), c.given.size());
        EXPECT_EQ(sent.value("givenName").toString(), c.given);
        EXPECT_EQ(sent.value("birthday").toString(), c.birthday);
        // The second case runs after Ann's, so a birthday carried over from her would show here as
        // a key that should be absent.
        EXPECT_EQ(sent.contains("birthday"), !c.birthday.isEmpty());
    }
}

TEST_F(LiveContacts, AListWhosePagesComeRoundAgainStopsWithWhatItReadAndSaysSo) {
    // Five contacts with a repeating page: the client stops at the page it has already seen, keeps
    // the 4 rows it read, makes only 2 GETs, and reports the count.
    for (int i = 0; i < 5; ++i) graph.addContact({{"givenName", QString("P%1").arg(i)}, {"surname", "Ng"}});
    graph.repeatContactsPage = true;
    connect();
    EXPECT_EQ(server.count("GET", "/v1.0/me/contacts"), 2);  // the second page is not asked for again
    EXPECT_EQ(win->CloudListView1->count(), 4);
    EXPECT_EQ(win->MessageLabel->text(), "Microsoft Graph sent a page it had sent before: the list stops after 4 entries.");
}

TEST_F(LiveContacts, ImportCreatesTheTickedRecordsAndHandOverIsRecorded) {
    // The records are written as Smith, Brown, Young, and the picker lists them by last name.
    writeNewDataSet(main->DUNMOREL_PATH3, addressFields(), [](ClientDataSet& ds) {
        for (const auto& [last, first] : {std::pair{"Smith", "Ann"}, {"Brown", "Paul"}, {"Young", "Zoe"}}) {
            ds.append();
            ds.fields(marrowby::LastName).setAsString(last);
            ds.fields(marrowby::FirstName).setAsString(first);
            ds.fields(marrowby::Salutation).setAsString("none");
            ds.post();
        }
    });
    connect();

    // Closing the picker without Select creates nothing in Graph and leaves its dataset closed.
    withPicker([&] { picker->close(); }, [&] { win->DunmorelBtnClick(); });
    EXPECT_TRUE(graph.contacts().isEmpty());
    EXPECT_FALSE(picker->ClientDataSet1->active());

    win->CMBGENDER->setCurrentIndex(2);
    withPicker(
        [&] {
            ASSERT_EQ(picker->ListBox1->count(), 3);  // Brown, Smith, Young
            // Rows 0 and 2 are Brown and Young; Smith stays unticked and is not created.
            picker->ListBox1->item(0)->setCheckState(Qt::Checked);
            picker->ListBox1->item(2)->setCheckState(Qt::Checked);
            picker->SelectBtnClick();
        },
        [&] { win->DunmorelBtnClick(); });
    ASSERT_EQ(graph.contacts().size(), 2);
    EXPECT_EQ(graph.contacts()[0].value("surname").toString(), "Brown");
    EXPECT_EQ(graph.contacts()[1].value("givenName").toString(), "Zoe");
    EXPECT_FALSE(picker->ClientDataSet1->active());
    // After the import, the list holds just the two created contacts.
    EXPECT_EQ(win->CloudListView1->count(), 2);
    EXPECT_EQ(history(), (QStringList{"Brown - Paul | S | Live Contacts", "Young - Zoe | S | Live Contacts"}));

    // No row selected: no question, nothing written. Cancel: nothing either.
    win->CloudListView1->setCurrentRow(-1);
    win->AddtoDunmorelBtnClick();
    EXPECT_TRUE(dialogs->texts("ask").isEmpty());
    win->CloudListView1->setCurrentRow(row("Zoe Young"));
    win->AddtoDunmorelBtnClick();
    EXPECT_EQ(dialogs->texts("ask"), QStringList{"Are you sure you want to Add the Selected Address to Dunmorel Contacts ?"});
    // The question was put, but the scripted default answer is not Ok, so no batch file is
    // written.
    EXPECT_FALSE(QFile::exists(main->DUNMOREL_PATH4));

    // With Ok, the picker opens in hand-over mode and writes the selected contact to PATH4.
    dialogs->answer(Answer::Ok);
    withPicker([&] { picker->close(); }, [&] { win->AddtoDunmorelBtnClick(); });
    EXPECT_TRUE(picker->lastAppendSucceeded());
    EXPECT_FALSE(main->CADDDUNMOREL_FLG);
    EXPECT_FALSE(picker->ClientDataSet1->active());
    ClientDataSet batch;
    batch.setFieldDefs(addressFields());
    batch.setFileName(main->DUNMOREL_PATH4);
    batch.open();
    ASSERT_EQ(batch.recordCount(), 1);
    batch.first();
    EXPECT_EQ(batch.fields(marrowby::LastName).asString(), "Young");
    EXPECT_EQ(batch.fields(marrowby::FirstName).asString(), "Zoe");
    EXPECT_EQ(batch.fields(marrowby::Salutation).asString(), "none");
    // The hand-over fills names and salutation but leaves Comments null.
    EXPECT_TRUE(batch.fields(marrowby::Comments).isNull());
    batch.close();
    // The hand-over is recorded as R after the two S records of the import.
    EXPECT_EQ(history().last(), "Young - Zoe | R | Live Contacts");
    EXPECT_EQ(history().size(), 3);
}

TEST_F(LiveContacts, ACompletedSignInSavesTheTokensForLiveIniAndConnects) {
    graph.addContact({{"givenName", "Ann"}, {"surname", "Smith"}});
    // Emitting the signal stands for a finished sign-in: the window connects and lists at once.
    emit win->LiveContacts1->receivedAccessToken();
    EXPECT_TRUE(win->connected());
    EXPECT_TRUE(win->AddBtn->isEnabled());
    EXPECT_EQ(win->CloudListView1->count(), 1);
    // The tokens are kept in live.ini in the working folder.
    EXPECT_EQ(win->LiveContacts1->persistTokens().key(), QDir(folder.path()).filePath("live.ini"));
    ASSERT_TRUE(QFile::exists(folder.file("live.ini")));
    // The file does not hold the access token as plain text, yet a new window reads the token
    // back.
    EXPECT_FALSE(test::readFile(folder.file("live.ini")).contains("graph-token"));
    TPrmptLiveCon1 next;  // the next run's window loads them at its creation
    EXPECT_EQ(next.LiveContacts1->tokens().accessToken, "graph-token");
    // The global is pointed back at the fixture's window before next goes out of scope.
    PrmptLiveCon1 = win.get();
}

TEST_F(LiveContacts, ATokenExpiredMidSessionIsRenewedOnceAndARefusedRenewalDisconnects) {
    // The client secret is stored where the client reads it, matching the secret the fake provider
    // checks on renewal.
    SecretStore::instance().write("microsoft/secret", "ms-secret");
    FakeOAuth2Provider microsoft{server, FakeOAuth2Provider::Family::Microsoft, "client-123", "ms-secret"};
    // Graph accepts only tokens the provider still thinks valid, so expiry and revocation reach
    // the Graph calls.
    graph.acceptToken = [&](const QString& t) { return microsoft.isValidAccessToken(t); };
    // offline_access grants a refresh token, which the renewal needs.
    win->LiveContacts1->setTokens(microsoft.grant("Contacts.ReadWrite offline_access"));
    graph.addContact({{"givenName", "Ann"}, {"surname", "Smith"}});
    connect();

    // An hour later: the token has expired; the new contact goes out with a renewed one.
    microsoft.expireAccessTokens();
    win->edtFirstName->setText("Eve");
    win->edtLastName->setText("Adams");
    // click() goes through the button's signal rather than calling the handler directly.
    win->AddBtn->click();
    EXPECT_EQ(graph.contacts().size(), 2);
    // Exactly one refresh happens, with no error dialog, and the session stays connected.
    EXPECT_EQ(microsoft.refreshCount(), 1);
    EXPECT_TRUE(dialogs->texts("error").isEmpty()) << dialogs->texts("error").join("\n").toStdString();
    EXPECT_TRUE(win->connected());

    // Once grants are revoked, the refresh fails: one error message, no contact created, and the
    // window disconnects and clears its tokens.
    microsoft.revokeGrants();
    win->edtFirstName->setText("Fay");
    win->AddBtn->click();
    EXPECT_EQ(dialogs->texts("error"), QStringList{"Microsoft needs you to sign in again"});
    EXPECT_EQ(graph.contacts().size(), 2);
    EXPECT_FALSE(win->connected());
    EXPECT_EQ(win->ConnectBtn->text(), "Connect");
    EXPECT_TRUE(win->LiveContacts1->tokens().accessToken.isEmpty());
}
