// The mail accounts of EMailCfg.cds, the account combo and the current account.
#include "MailTestSupport.h"

#include "platform/secrets/SecretStore.h"
#include "support/ScriptedDialogs.h"
#include "support/MemorySecretStore.h"

#include <QFileInfo>
#include <QTableWidget>

#include <csignal>
#include <optional>

#include <sys/stat.h>

using namespace quillon;
using test::MailFixture;

namespace {

bool fileHolds(const QByteArray& bytes, const QString& secret) {
    const QByteArray utf8 = secret.toUtf8();
    const QByteArray utf16(reinterpret_cast<const char*>(secret.utf16()), secret.size() * 2);
    return bytes.contains(utf8) || bytes.contains(utf16);
}

const QString kHomePop = QStringLiteral("home-pop-secret");
const QString kHomeSmtp = QStringLiteral("home-smtp-secret");
const QString kWorkPop = QString::fromUtf8("wörk pässwörd €-Ключ-密码-🔑-1234567890abc");  // 40 characters

const char* const kKillFolderVariable = "QUILLON_MAIL_KILL_FOLDER";

}  // namespace

TEST(MailPasswords, AreKeptWholeInTheSecretStoreBehindShortReferences) {
    test::TempFolder folder;
    test::ScopedWorkingFolder cwd(folder.path());
    ScopedScriptedDialogs dialogs;
    TQuillon1 w;
    EXPECT_TRUE(w.ALPHA_ARR.isEmpty());
    EXPECT_TRUE(w.ALPHCNV_ARR.isEmpty());
    ASSERT_EQ(kWorkPop.size(), 40);
    const QString cases[] = {kWorkPop, " lead and trail ", "x", QString(64, QChar(0x00e9)), "pw:0123456789abcdef"};
    QStringList refs;
    for (const QString& password : cases) {
        SCOPED_TRACE(password.toStdString());
        const QString ref = w.ConvertPassword(password);
        EXPECT_LE(ref.size(), 20);
        EXPECT_TRUE(isMailPasswordRef(ref));
        EXPECT_FALSE(ref.contains(password));
        EXPECT_EQ(w.UnConvertPassword(ref), password);
        refs << ref;
    }
    refs.removeDuplicates();
    EXPECT_EQ(refs.size(), 5) << "every password gets a reference of its own";
    EXPECT_EQ(w.ConvertPassword(""), "");
    for (const QString& notARef : {QString(), QString("hunter2"), QString("pw:ffffffffffffffff"), QString("pw:12")})
        EXPECT_EQ(w.UnConvertPassword(notARef), "") << notARef.toStdString();
}

// The child half of the test below, run in a process of its own: saves two accounts in the setup
// window of a run in the parent's folder, then dies at once, as in a crash.
struct SetupKillChild : MailFixture {
    std::optional<test::ScopedWorkingFolder> parentFolder;
    SetupKillChild() {
        if (qEnvironmentVariableIsEmpty(kKillFolderVariable)) return;
        stop();
        parentFolder.emplace(qEnvironmentVariable(kKillFolderVariable));
        start();
    }
};

TEST_F(SetupKillChild, SavesThenIsKilled) {
    if (!parentFolder) GTEST_SKIP() << "runs as the child of MailFixture.AnAccountSaveSurvivesAKill";
    showSetup();
    saveAccount({"Home", "me@home.test", "pop.home.test", "home", kHomePop, kHomeSmtp}, false);
    saveAccount({"Work", "me@work.test", "pop.work.test", "work", kWorkPop, "work-smtp"}, true);
    ASSERT_TRUE(dialogs->texts("error").isEmpty());
    std::raise(SIGKILL);
}

TEST_F(MailFixture, AnAccountSaveSurvivesAKill) {
    stop();
    ASSERT_TRUE(test::runKilledChild("SetupKillChild.*", kKillFolderVariable, folder.path()))
        << "the child ended without being killed";

    start();  // the next run finds both accounts
    EXPECT_EQ(comboItems(), QStringList({"Home", "Work"}));
    pick("Work");
    EXPECT_EQ(POP_HOST, "pop.work.test");
    EXPECT_EQ(POP_USER, "work");
}

// The child half of the test below: deletes Home in the setup window, then dies at once.
struct DeleteKillChild : SetupKillChild {};

TEST_F(DeleteKillChild, DeletesThenIsKilled) {
    if (!parentFolder) GTEST_SKIP() << "runs as the child of MailFixture.AnAccountDeleteSurvivesAKill";
    showSetup();
    while (s()->AccountName->text() != "Home" && ds()->recNo() > 1) s()->PriorBtn->click();
    ASSERT_EQ(s()->AccountName->text(), "Home");
    s()->DeleteBtn->click();
    ASSERT_EQ(ds()->recordCount(), 1);
    ASSERT_TRUE(dialogs->texts("error").isEmpty());
    std::raise(SIGKILL);
}

TEST_F(MailFixture, AnAccountDeleteSurvivesAKill) {
    showSetup();
    saveAccount({"Home", "me@home.test", "pop.home.test", "home", kHomePop, kHomeSmtp}, false);
    saveAccount({"Work", "me@work.test", "pop.work.test", "work", kWorkPop, "work-smtp"}, true);
    s()->hide();
    stop();
    ASSERT_TRUE(test::runKilledChild("DeleteKillChild.*", kKillFolderVariable, folder.path()))
        << "the child ended without being killed";

    start();  // the next run finds Work alone, with its passwords
    EXPECT_EQ(comboItems(), QStringList({"Work"}));
    pick("Work");
    EXPECT_EQ(POP_USER, "work");
    EXPECT_EQ(POP_PASSWORD, kWorkPop);
}

TEST_F(MailFixture, AFirstRunHasNoAccountAndWritesAnOwnerOnlyFileAtTheEnd) {
    EXPECT_TRUE(ds()->active());
    EXPECT_EQ(ds()->indexFieldNames(), "AccountName");
    EXPECT_EQ(comboItems(), QStringList());
    EXPECT_EQ(POP_HOST, "");
    EXPECT_EQ(POP_PORT, 0);
    EXPECT_EQ(SMTP_AUTHINDEX, 0);
    EXPECT_FALSE(QFileInfo::exists(folder.file("EMailCfg.cds")));
    // The setup window edits a new account with the defaults.
    EXPECT_EQ(ds()->state(), DataSetState::Insert);
    EXPECT_EQ(s()->POPPort->text(), "110");
    EXPECT_EQ(s()->SMTPPort->text(), "25");
    EXPECT_EQ(s()->cboAuthType->currentText(), "Simple Login");
    EXPECT_EQ(ds()->fieldByName("SMTPType").asString(), "Simple Login");
    // Receiving says what is missing.
    w()->EMReceive->click();
    EXPECT_EQ(dialogs->texts("error"), QStringList({"No mail account is set up: use Setup first."}));
    EXPECT_EQ(w()->StringGrid4->rowCount(), 0);
    restart();
    const QFileInfo file(folder.file("EMailCfg.cds"));
    ASSERT_TRUE(file.exists());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file.filePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ds()->recordCount(), 0) << "an untouched new record is not kept";
}

TEST_F(MailFixture, AccountsAreAddedBrowsedAndFoundAgainAfterARestart) {
    showSetup();
    saveAccount({"Work", "me@work.test", "pop.work.test", "me-at-work", kWorkPop, ""}, false);
    saveAccount({"Home", "me@home.test", "popserver.home.test", "me-at-home", kHomePop, kHomeSmtp}, true);
    EXPECT_EQ(ds()->recordCount(), 2);
    // Saving made the typed passwords the current ones; leaving the POP3 one filled the empty SMTP one.
    EXPECT_EQ(POP_PASSWORD, kHomePop);
    EXPECT_EQ(SMTP_PASSWORD, kHomeSmtp);
    EXPECT_EQ(ds()->fieldByName("SMTPServer").asString(), "smtpserver.home.test");
    EXPECT_FALSE(ds()->fieldByName("LastUpdated").asString().isEmpty());
    s()->hide();

    runSetupButton();
    EXPECT_EQ(comboItems(), QStringList({"Home", "Work"}));
    EXPECT_EQ(w()->CMBEMADDR->currentIndex(), -1);
    EXPECT_EQ(SMTP_AUTHINDEX, 1);
    EXPECT_FALSE(w()->USEGMAIL_FLG);

    restart();
    EXPECT_EQ(comboItems(), QStringList({"Home", "Work"}));
    EXPECT_EQ(w()->CMBEMADDR->currentIndex(), -1);
    // The last account in name order is the current one.
    EXPECT_EQ(POP_HOST, "pop.work.test");
    EXPECT_EQ(POP_PORT, 110);
    EXPECT_EQ(POP_USER, "me-at-work");
    EXPECT_EQ(POP_PASSWORD, kWorkPop);
    EXPECT_EQ(SMTP_PASSWORD, kWorkPop);
    EXPECT_EQ(SMTP_PORT, 25);
    EXPECT_EQ(SMTP_AUTHINDEX, 1);
    EXPECT_EQ(w()->FROM_EMAIL, "me@work.test");
    // The setup window shows it with its passwords.
    EXPECT_EQ(s()->AccountName->text(), "Work");
    EXPECT_EQ(s()->POPPassword->text(), kWorkPop);

    pick("Home");
    EXPECT_EQ(POP_HOST, "popserver.home.test");
    EXPECT_EQ(POP_PASSWORD, kHomePop);
    EXPECT_EQ(SMTP_PASSWORD, kHomeSmtp);
    EXPECT_EQ(w()->Edit16->text(), "me@home.test");
    EXPECT_EQ(w()->FROM_EMAIL, "me@home.test");

    // Browsing: Next on the last account stays there and shows its passwords again.
    showSetup();
    s()->PriorBtn->click();
    EXPECT_EQ(s()->AccountName->text(), "Home");
    EXPECT_EQ(s()->POPPassword->text(), kHomePop);
    s()->NextBtn->click();
    s()->NextBtn->click();
    EXPECT_EQ(s()->AccountName->text(), "Work");
    EXPECT_EQ(s()->POPAccount->text(), "me-at-work");
    EXPECT_EQ(s()->POPPassword->text(), kWorkPop);
    EXPECT_EQ(s()->SMTPPassword->text(), kWorkPop);
    s()->hide();

    restart();
    const QByteArray bytes = test::readFile(folder.file("EMailCfg.cds"));
    ASSERT_FALSE(bytes.isEmpty());
    for (const QString& secret : {kHomePop, kHomeSmtp, kWorkPop, QString("wörk pässwörd"), QString("home-pop")})
        EXPECT_FALSE(fileHolds(bytes, secret)) << secret.toStdString();
    EXPECT_TRUE(bytes.contains("popserver.home.test"));
}

TEST_F(MailFixture, EditingAndDeletingKeepEachAccountsPasswordsApart) {
    showSetup();
    saveAccount({"Home", "me@home.test", "pop.home.test", "home", kHomePop, kHomeSmtp}, false);
    saveAccount({"Work", "me@work.test", "pop.work.test", "work", kWorkPop, ""}, true);
    const QString workRef = ds()->fieldByName("POPPassword").asString();
    // Home is the current account: its passwords are in memory.
    s()->hide();
    runSetupButton();
    pick("Home");
    ASSERT_EQ(POP_PASSWORD, kHomePop);
    showSetup();

    // Edit Work's server only, then go to Home: the implicit post keeps Work's password.
    s()->NextBtn->click();
    ASSERT_EQ(s()->AccountName->text(), "Work");
    enter(s()->POPServer, "pop2.work.test");
    s()->PriorBtn->click();
    EXPECT_EQ(s()->AccountName->text(), "Home");
    ASSERT_TRUE(ds()->locate("AccountName", "Work"));
    EXPECT_EQ(ds()->fieldByName("POPServer").asString(), "pop2.work.test");
    EXPECT_EQ(w()->UnConvertPassword(ds()->fieldByName("POPPassword").asString()), kWorkPop);
    EXPECT_EQ(w()->UnConvertPassword(ds()->fieldByName("SMTPPassword").asString()), kWorkPop);

    // Save with both password edits empty keeps the stored passwords.
    s()->NextBtn->click();
    enter(s()->POPAccount, "work2");
    s()->POPPassword->clear();
    s()->SMTPPassword->clear();
    s()->SaveBtn->click();
    EXPECT_EQ(ds()->fieldByName("POPAccount").asString(), "work2");
    EXPECT_EQ(ds()->fieldByName("POPPassword").asString(), workRef);
    EXPECT_EQ(w()->UnConvertPassword(workRef), kWorkPop);

    // A new password replaces the secret its field refers to (no stray secret is left).
    auto& store = static_cast<MemorySecretStore&>(SecretStore::instance());
    const int stored = store.size();
    s()->POPPassword->setText("new-work-password");
    s()->SaveBtn->click();
    EXPECT_EQ(w()->UnConvertPassword(ds()->fieldByName("POPPassword").asString()), "new-work-password");
    EXPECT_EQ(w()->UnConvertPassword(ds()->fieldByName("SMTPPassword").asString()), kWorkPop);
    EXPECT_EQ(store.size(), stored);

    // Deleting an account deletes its two secrets.
    const QStringList refs = {ds()->fieldByName("POPPassword").asString(), ds()->fieldByName("SMTPPassword").asString()};
    s()->DeleteBtn->click();
    EXPECT_EQ(ds()->recordCount(), 1);
    EXPECT_EQ(s()->AccountName->text(), "Home");
    for (const QString& ref : refs) EXPECT_FALSE(store.read("mail/" + ref).has_value());
    EXPECT_EQ(store.size(), stored - 2);
    s()->hide();

    restart();
    EXPECT_EQ(comboItems(), QStringList({"Home"}));
    EXPECT_EQ(POP_PASSWORD, kHomePop);
}

TEST_F(MailFixture, AnAccountWithoutAStoredPasswordLeavesTheCurrentPasswordEmpty) {
    showSetup();
    saveAccount({"Home", "me@home.test", "pop.home.test", "home", kHomePop, kHomeSmtp}, false);
    saveAccount({"Open", "me@open.test", "pop.open.test", "open", "", ""}, true);
    s()->hide();
    runSetupButton();
    pick("Home");
    ASSERT_EQ(POP_PASSWORD, kHomePop);
    pick("Open");
    EXPECT_EQ(POP_USER, "open");
    EXPECT_EQ(POP_PASSWORD, "");
    EXPECT_EQ(SMTP_PASSWORD, "");
}

TEST_F(MailFixture, PendingRecordsFollowTheDataSetRules) {
    showSetup();
    saveAccount({"Home", "me@home.test", "pop.home.test", "home", kHomePop, ""}, false);
    // A new record with typing, never saved: OK does not post; the refill after the window closes
    // does (a modified pending record is posted by the move), without touching any password.
    s()->AddBtn->click();
    enter(s()->AccountName, "Typed");
    enter(s()->POPServer, "pop.typed.test");
    s()->POPPassword->setText("typed-but-never-saved");
    s()->hide();
    EXPECT_EQ(ds()->state(), DataSetState::Insert);
    runSetupButton();
    EXPECT_EQ(comboItems(), QStringList({"Home", "Typed"}));
    ASSERT_TRUE(ds()->locate("AccountName", "Typed"));
    EXPECT_TRUE(ds()->fieldByName("POPPassword").isNull());

    // An untouched new record is dropped by the move; one left pending at the end of the run is
    // not written.
    runSetupButton([this] { s()->AddBtn->click(); });
    EXPECT_EQ(ds()->recordCount(), 2);
    runSetupButton([this] {
        s()->AddBtn->click();
        enter(s()->AccountName, "Lost");
    });
    EXPECT_EQ(ds()->recordCount(), 3) << "the refill posted it";
    showSetup();
    s()->AddBtn->click();
    enter(s()->AccountName, "Pending");
    s()->hide();
    restart();
    EXPECT_EQ(comboItems(), QStringList({"Home", "Lost", "Typed"}));
}

TEST_F(MailFixture, ADamagedAccountsFileIsReportedAndLeftAlone) {
    stop();
    const QByteArray garbage = "not an accounts file";
    folder.write("EMailCfg.cds", garbage);
    dialogs->clear();
    start();
    EXPECT_FALSE(ds()->active());
    EXPECT_TRUE(w()->ClientDataSet5->active()) << "the creation went on";
    const QStringList errors = dialogs->texts("error");
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("EMailCfg.cds"));
    EXPECT_EQ(comboItems(), QStringList());
    // The setup window reports the closed file instead of failing.
    s()->AddBtn->click();
    EXPECT_EQ(dialogs->texts("error").size(), 2);
    stop();
    EXPECT_EQ(test::readFile(folder.file("EMailCfg.cds")), garbage);
}

TEST_F(MailFixture, AKilledRunLeavesNoStraySecretAndNoPasswordOfAnotherAccount) {
    // The accounts file is created owner-only: it is never readable by others, not even before
    // the end of the run.
    ds()->saveToFile();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder.file("EMailCfg.cds")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    showSetup();
    saveAccount({"Home", "me@home.test", "pop.home.test", "home", kHomePop, kHomeSmtp}, false);
    s()->hide();
    restart();
    const QByteArray homeOnly = test::readFile(folder.file("EMailCfg.cds"));
    auto& store = static_cast<MemorySecretStore&>(SecretStore::instance());
    const int homeSecrets = store.size();

    // Saved, then killed before the accounts were written: the next start removes the two secrets.
    showSetup();
    saveAccount({"Work", "me@work.test", "pop.work.test", "work", kWorkPop, "work-smtp"}, true);
    const QStringList workRefs = {ds()->fieldByName("POPPassword").asString(), ds()->fieldByName("SMTPPassword").asString()};
    EXPECT_EQ(store.size(), homeSecrets + 2);
    s()->hide();
    stop();
    folder.write("EMailCfg.cds", homeOnly);  // what the kill left
    start();
    EXPECT_EQ(comboItems(), QStringList({"Home"}));
    EXPECT_EQ(store.size(), homeSecrets);
    for (const QString& ref : workRefs) EXPECT_FALSE(store.read("mail/" + ref).has_value());
    EXPECT_EQ(POP_PASSWORD, kHomePop) << "the account's own secrets stay";

    // Deleted, then killed before the accounts were written: the account is back without its
    // passwords, which read as empty (never another account's) and cause no error.
    showSetup();
    s()->DeleteBtn->click();
    EXPECT_EQ(ds()->recordCount(), 0);
    s()->hide();
    stop();
    folder.write("EMailCfg.cds", homeOnly);
    dialogs->clear();
    start();
    EXPECT_EQ(comboItems(), QStringList({"Home"}));
    EXPECT_EQ(POP_HOST, "pop.home.test");
    EXPECT_EQ(POP_PASSWORD, "");
    EXPECT_EQ(SMTP_PASSWORD, "");
    EXPECT_TRUE(dialogs->texts("error").isEmpty());
}
