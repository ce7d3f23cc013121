// The program's start as main() makes it (the secret store put in place, then the twenty windows)
// with a secret store that cannot be read: a keyring that never answers, one that refuses every
// call, one that is unlocked only after start, a damaged secrets file. The user is told once, every
// window is built, the main window comes up, and a secret still in Quillon.ini serves the sign-in.
#include "app/AppWindows.h"
#include "E2ESupport.h"
#include "app/StartSecrets.h"
#include "platform/cloud/GoogleService.h"
#include "platform/cloud/TestBrowser.h"
#include "platform/core/BlockingWait.h"
#include "platform/core/Settings.h"
#include "platform/secrets/SecretStore.h"
#include "sharing/PrmptGoogle.h"
#include "shell/QuillonM.h"
#include "support/FakeCloudServices.h"
#include "support/MemorySecretStore.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>

using namespace quillon;

namespace {

constexpr int kProbeWaitMs = 300;

// A keyring as QtKeychain shows it to the program. It answers one call at a time, as the real one
// does: a call behind an unanswered one waits for it.
class FakeKeyring : public KeyringBackend {
public:
    enum class Mode {
        Silent,    // a locked keyring whose unlock prompt nobody answers
        Refusing,  // unlock denied: every call fails
        Late,      // unlocked `unlockMs` after start, then an empty keyring that keeps what it is given
    };
    struct Log {
        int calls = 0;
    };
    FakeKeyring(Mode mode, Log* log, int unlockMs = 0) : mode_(mode), log_(log), unlockMs_(unlockMs) {
        sinceStart_.start();
    }

    void start(Operation operation, const QString& key, const QString& value,
               std::function<void(const Result&)> done) override {
        ++log_->calls;
        if (mode_ == Mode::Silent) return;
        Result r;
        if (mode_ == Mode::Refusing) {
            r.status = Status::Failed;
            r.error = "Access to the keyring was denied";
        } else {
            r.status = Status::Ok;
            if (operation == Operation::Write) values_.insert(key, value);
            if (operation == Operation::Remove) values_.remove(key);
            if (operation == Operation::Read) {
                if (values_.contains(key)) r.text = values_.value(key);
                else r.status = Status::NotFound;
            }
        }
        const int delay = mode_ == Mode::Late ? int(qMax<qint64>(0, unlockMs_ - sinceStart_.elapsed())) : 0;
        QTimer::singleShot(delay, [done, r] { done(r); });
    }

private:
    Mode mode_;
    Log* log_;
    int unlockMs_;
    QElapsedTimer sinceStart_;
    QHash<QString, QString> values_;
};

class SecretsAtStart : public ::testing::Test {
protected:
    void SetUp() override {
        ini = QStringLiteral("[google]\nkey=client-123\nbase_url=%1\ncallback_port=0\nphotos_callback_port=0\n"
                             "secret=s3cr+t/=\n; the tethering password\n[tethering]\npassword=tether;pw\n")
                  .arg(fake.baseUrl().toString())
                  .toUtf8();
        test::writeTestConfig(QString::fromUtf8(ini));
        ini = test::readFile(Settings::instance().path());
    }
    void TearDown() override {
        destroyAppWindows();
        SecretStore::setInstance(std::make_unique<MemorySecretStore>());
    }
    // Starts as main() does, with `store` as the program's secret store.
    void start(std::unique_ptr<SecretStore> store) {
        startSecretStore(std::move(store));
        createAppWindows();
        Quillon1->show();
    }
    QString storeFile() const { return folder.file("secrets"); }

    test::TempFolder folder;
    test::ScopedWorkingFolder cwd{folder.path()};
    ScopedScriptedDialogs dialogs;
    FakeHttpServer fake;
    FakeOAuth2Provider google{fake, FakeOAuth2Provider::Family::Google, "client-123", "s3cr+t/="};
    test::TestBrowser browser;
    QByteArray ini;
};

struct UnreadableCase {
    const char* name;
    std::optional<FakeKeyring::Mode> keyring;  // nullopt: the file store, damaged
    const char* told;
};
void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.name; }

class UnreadableStoreAtStart : public SecretsAtStart, public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableStoreAtStart, IsReportedOnceAndEveryWindowComesUp) {
    const UnreadableCase& c = GetParam();
    FakeKeyring::Log log;
    const QByteArray damaged = "{\"flickr/secret\": \"f1";
    if (!c.keyring) {
        QFile f(storeFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(damaged);
    }
    std::unique_ptr<SecretStore> store =
        c.keyring ? makeSecretStore(std::make_unique<FakeKeyring>(*c.keyring, &log), storeFile(), kProbeWaitMs)
                  : std::make_unique<FileSecretStore>(storeFile());
    const int callsAtProbe = log.calls;
    ASSERT_NO_THROW(start(std::move(store)));

    // Told once, and the program goes on with every window.
    const QStringList told = dialogs->texts("error");
    ASSERT_EQ(told.size(), 1) << told.join("\n").toStdString();
    EXPECT_TRUE(told.first().contains(c.told)) << told.first().toStdString();
    EXPECT_TRUE(Quillon1->isVisible());
    for (QWidget* w : appWindows()) EXPECT_NE(w, nullptr);

    // The secrets stay where they are: nothing moved, no plain file store made or overwritten.
    EXPECT_EQ(test::readFile(Settings::instance().path()), ini);
    if (c.keyring) {
        EXPECT_FALSE(QFileInfo::exists(storeFile()));
        // Nothing more is asked of a keyring that has not answered: each call would only wait.
        if (*c.keyring == FakeKeyring::Mode::Silent) {
            EXPECT_EQ(log.calls, callsAtProbe);
        }
    } else {
        EXPECT_EQ(test::readFile(storeFile()), damaged);
    }
    // What the user wrote into Quillon.ini serves this run.
    EXPECT_EQ(SecretStore::instance().readOr("google/secret"), "s3cr+t/=");
    EXPECT_EQ(SecretStore::instance().readOr("tethering/password"), "tether;pw");
}

INSTANTIATE_TEST_SUITE_P(
    Stores, UnreadableStoreAtStart,
    ::testing::Values(
        UnreadableCase{"SilentKeyring", FakeKeyring::Mode::Silent,
                       "The keyring did not answer within 1 s (is it locked?): the secrets stay in Quillon.ini until "
                       "it answers."},
        UnreadableCase{"RefusingKeyring", FakeKeyring::Mode::Refusing,
                       "The keyring refused access (Access to the keyring was denied): the secrets stay in "
                       "Quillon.ini until it takes them."},
        UnreadableCase{"DamagedFile", std::nullopt, "is damaged"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SecretsAtStart, AKeyringUnlockedAfterStartLetsTheSignInCarryTheSecret) {
    FakeKeyring::Log log;
    start(makeSecretStore(std::make_unique<FakeKeyring>(FakeKeyring::Mode::Late, &log, 3 * kProbeWaitMs), storeFile(),
                          kProbeWaitMs));
    ASSERT_EQ(dialogs->texts("error").size(), 1);
    EXPECT_TRUE(dialogs->texts("error").first().contains("did not answer"));
    dialogs->clear();
    // The user unlocks the keyring; it now answers, empty.
    ASSERT_TRUE(waitUntil([] { return SecretStore::instance().unavailableReason().isEmpty(); }, 5000));

    PrmptGoogle1->PConnectBtn->click();
    ASSERT_TRUE(waitUntil([] { return PrmptGoogle1->connected(); }, 5000)) << dialogs->texts("error").join("\n").toStdString();
    EXPECT_EQ(google.issuedCount(), 1);
    EXPECT_TRUE(dialogs->texts("error").isEmpty()) << dialogs->texts("error").join("\n").toStdString();
}

}  // namespace

// --- the real program, started as a user starts it --------------------------------------------------

namespace {

struct ProgramCase {
    const char* name;
    const char* keyring;  // how the keyring on the session bus behaves (fake_secret_service.py); null: none
    const char* told;     // a part of the one message shown
};
void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.name; }

class ProgramStart : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(ProgramStart, TellsOnceKeepsTheSecretLinesAndShowsTheMainWindow) {
    const ProgramCase& c = GetParam();
    test::Desktop desktop;
    QString why;
    if (!desktop.start(&why)) GTEST_SKIP() << why.toStdString();
    test::TempFolder folder;
    test::Helper keyring;
    test::Copy copy(desktop, folder.path(), "[google]\nkey=client-123\nsecret=s3cr+t/=\n");
    // The user's own config folder, where a plain file store would be made.
    const QString fileStore = folder.file("config/Quillon/secrets");
    copy.setEnvironment("XDG_CONFIG_HOME", folder.file("config"));
    const QByteArray damaged = "{\"flickr/secret\": \"f1";
    if (c.keyring) {
        copy.setEnvironment("QUILLON_SECRETS");
        keyring.process.setProcessEnvironment(desktop.environment());
        keyring.process.start("/usr/bin/python3", {FAKE_SECRET_SERVICE_PATH, c.keyring});
        ASSERT_EQ(keyring.line(), "ready");
    } else {
        QFile f(folder.file("secrets"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(damaged);
    }
    const QByteArray ini = test::readFile(folder.file("Quillon.ini"));
    copy.start();

    // The message, before any window.
    ASSERT_TRUE(copy.windowShows("Quillon", 40'000)) << copy.windowTitles().join(", ").toStdString();
    const QStringList labels = copy.drive({"labels"}).value_or(QStringList{});
    EXPECT_TRUE(labels.join("\n").contains(c.told)) << labels.join("\n").toStdString();
    ASSERT_TRUE(copy.drive({"click", "OK"}));
    // Then every window is built and the main window comes up, with nothing more to say.
    ASSERT_TRUE(copy.windowShows("Quillon 3")) << copy.windowTitles().join(", ").toStdString();
    EXPECT_TRUE(copy.running());
    EXPECT_EQ(copy.windowTitles(), QStringList{"Quillon 3"});
    // The secret stays in Quillon.ini; no plain file store is made, a damaged one is left as it is.
    EXPECT_EQ(test::readFile(folder.file("Quillon.ini")), ini);
    EXPECT_FALSE(QFileInfo::exists(fileStore));
    if (!c.keyring) {
        EXPECT_EQ(test::readFile(folder.file("secrets")), damaged);
    }
}

// Without libsecret, QtKeychain reaches a keyring through KWallet only, and takes one that does not
// answer within half a second for none that works: then it refuses, and the program says so.
INSTANTIATE_TEST_SUITE_P(
    Stores, ProgramStart,
    ::testing::Values(ProgramCase{"SilentKeyring", "silent", "the secrets stay in Quillon.ini until it"},
                      ProgramCase{"RefusingKeyring", "refuse", "The keyring refused access"},
                      ProgramCase{"DamagedFile", nullptr, "is damaged"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
