#include "platform/core/Settings.h"
#include "platform/secrets/SecretStore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QFile>
#include <QTimer>

#include <functional>

using namespace quillon;

TEST(FileSecretStore, KeepsValuesInAnOwnerOnlyFileAcrossInstances) {
    test::TempFolder dir;
    const QString path = dir.file("sub/secrets");
    {
        FileSecretStore s(path);
        EXPECT_FALSE(s.read("a").has_value());
        s.write("a", QString::fromUtf8("pässwörd with spaces"));
        s.write("b", "");
        s.remove("nothing");
    }
    FileSecretStore s(path);
    EXPECT_EQ(s.readOr("a"), QString::fromUtf8("pässwörd with spaces"));
    ASSERT_TRUE(s.read("b").has_value());  // empty is a value, not absence
    EXPECT_EQ(*s.read("b"), "");
    s.remove("a");
    EXPECT_FALSE(s.read("a").has_value());
    EXPECT_EQ(QFile::permissions(path) & 0x0FFF & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser), 0);
}

TEST(FileSecretStore, DamagedFileIsReportedAndNotOverwritten) {
    test::TempFolder dir;
    const QString path = dir.write("secrets", "not json");
    FileSecretStore s(path);
    EXPECT_THROW(s.read("a"), std::runtime_error);
    EXPECT_THROW(s.write("a", "b"), std::runtime_error);
    EXPECT_EQ(test::readFile(path), "not json");
}

namespace {

// A keyring that answers each call after `delayMs` with a fixed status; a read finds "v:<key>".
class ScriptedKeyring : public KeyringBackend {
public:
    ScriptedKeyring(int delayMs, Status status) : delayMs_(delayMs), status_(status) {}
    void start(Operation operation, const QString& key, const QString&, std::function<void(const Result&)> done) override {
        ++calls;
        Result r;
        r.status = status_;
        if (operation == Operation::Read && status_ == Status::Ok) r.text = "v:" + key;
        if (status_ == Status::Failed) r.error = "the keyring is broken";
        QTimer::singleShot(delayMs_, [done, r] { done(r); });
    }

    int calls = 0;

private:
    int delayMs_;
    Status status_;
};

void pause(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

TEST(KeyringSecretStore, OnlyAConfirmedAnswerCountsAndATimeoutIsAFailure) {
    using Status = KeyringBackend::Status;
    struct Case {
        const char* name;
        int delayMs;
        Status status;
        const char* error;  // nullptr: every call succeeds
    } cases[] = {
        {"prompt answered in time", 20, Status::Ok, nullptr},
        {"keyring left locked past the timeout", 600, Status::Ok, "the keyring did not answer within 1 s"},
        {"keyring fails", 20, Status::Failed, "the keyring is broken"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyringSecretStore store("QuillonTest", std::make_unique<ScriptedKeyring>(c.delayMs, c.status), 200);
        if (!c.error) {
            EXPECT_EQ(store.read("k"), std::optional<QString>("v:k"));
            EXPECT_NO_THROW(store.write("k", "x"));
            EXPECT_NO_THROW(store.remove("k"));
            continue;
        }
        for (const auto& call : std::initializer_list<std::function<void()>>{
                 [&] { store.read("k"); }, [&] { store.write("k", "x"); }, [&] { store.remove("k"); }}) {
            const QString text = test::messageOf(call);
            EXPECT_TRUE(text.contains(c.error)) << text.toStdString();
        }
        EXPECT_FALSE(store.available());
        pause(700);  // the late answers arrive after the waits gave up: dropped, no crash
    }
    // Not found is "no value", not an error.
    KeyringSecretStore empty("QuillonTest", std::make_unique<ScriptedKeyring>(0, Status::NotFound), 200);
    EXPECT_EQ(empty.read("k"), std::nullopt);
    EXPECT_TRUE(empty.available());
}

TEST(KeyringSecretStore, AKeyringThatHasNotAnsweredIsNotAskedAgainUntilItDoes) {
    auto backend = std::make_unique<ScriptedKeyring>(600, KeyringBackend::Status::Ok);
    ScriptedKeyring* keyring = backend.get();
    KeyringSecretStore store("QuillonTest", std::move(backend), 200);
    EXPECT_FALSE(test::messageOf([&] { store.read("a"); }).isEmpty());
    EXPECT_TRUE(store.unavailableReason().contains("did not answer within 1 s")) << store.unavailableReason().toStdString();
    // It answers one call at a time: the calls behind the first fail at once, without a call or a wait.
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(test::messageOf([&] { store.read("b"); }).isEmpty());
    EXPECT_LT(clock.elapsed(), 200);
    EXPECT_EQ(keyring->calls, 1);
    // Its first answer, however late, ends that.
    pause(700);
    EXPECT_EQ(store.unavailableReason(), "");
    test::messageOf([&] { store.read("b"); });  // asked again (and again too slow for this store's wait)
    EXPECT_EQ(keyring->calls, 2);
    pause(700);
}

TEST(KeyringSecretStore, ASecretStaysInTheSettingsFileUntilTheKeyringTookIt) {
    const QByteArray ini = "[google]\nkey=k1\nsecret=s;1\n";
    test::writeTestConfig(ini);
    KeyringSecretStore slow("QuillonTest", std::make_unique<ScriptedKeyring>(600, KeyringBackend::Status::Ok), 200);
    const QString text = test::messageOf([&] { Settings::instance().moveSecretsInto(slow); });
    EXPECT_TRUE(text.contains("did not answer")) << text.toStdString();
    EXPECT_TRUE(text.contains("stays in")) << text.toStdString();
    EXPECT_TRUE(test::readFile(Settings::instance().path()).endsWith(ini));
    pause(700);
    test::writeTestConfig();
}

namespace {

// A keyring that keeps its values in `values` and answers after `delayMs`; -1: it never answers (a
// locked keyring whose unlock prompt nobody answers).
class MemoryKeyring : public KeyringBackend {
public:
    MemoryKeyring(QHash<QString, QString>* values, int delayMs) : values_(values), delayMs_(delayMs) {}
    void start(Operation operation, const QString& key, const QString& value,
               std::function<void(const Result&)> done) override {
        if (delayMs_ < 0) return;
        Result r;
        r.status = Status::Ok;
        if (operation == Operation::Write) values_->insert(key, value);
        if (operation == Operation::Remove) values_->remove(key);
        if (operation == Operation::Read) {
            if (values_->contains(key)) r.text = values_->value(key);
            else r.status = Status::NotFound;
        }
        QTimer::singleShot(delayMs_, [done, r] { done(r); });
    }

private:
    QHash<QString, QString>* values_;
    int delayMs_;
};

}  // namespace

TEST(SecretStoreAtStart, AKeyringThatDoesNotAnswerKeepsTheSecretsWhereTheyAreUntilItAnswers) {
    test::TempFolder dir;
    const QString fileStore = dir.file("secrets");
    FileSecretStore(fileStore).write("flickr/secret", "f1");  // left there by a run without a keyring
    const QByteArray ini = "[google]\nkey=k1\nsecret=s;1\n";
    test::writeTestConfig(ini);
    QHash<QString, QString> keyring;
    {
        SCOPED_TRACE("the probe gets no answer");
        auto store = makeSecretStore(std::make_unique<MemoryKeyring>(&keyring, -1), fileStore, 200);
        EXPECT_EQ(dynamic_cast<FileSecretStore*>(store.get()), nullptr);
        EXPECT_EQ(test::messageOf([&] { Settings::instance().moveSecretsInto(*store); }),
                  "The keyring did not answer within 1 s (is it locked?): the secrets stay in Quillon.ini until it "
                  "answers.");
        EXPECT_TRUE(test::readFile(Settings::instance().path()).endsWith(ini));
        EXPECT_EQ(FileSecretStore(fileStore).readOr("flickr/secret"), "f1");
        EXPECT_TRUE(keyring.isEmpty());
    }
    {
        SCOPED_TRACE("the next start: the keyring answers");
        auto store = makeSecretStore(std::make_unique<MemoryKeyring>(&keyring, 0), fileStore, 200);
        EXPECT_EQ(Settings::instance().moveSecretsInto(*store), QStringList{"google/secret"});
        EXPECT_EQ(store->readOr("google/secret"), "s;1");
        EXPECT_EQ(store->readOr("flickr/secret"), "f1");
        EXPECT_FALSE(FileSecretStore(fileStore).read("flickr/secret").has_value());
        EXPECT_FALSE(test::readFile(Settings::instance().path()).contains("secret="));
    }
    {
        SCOPED_TRACE("no keyring service on this machine");
        auto none = makeSecretStore(nullptr, fileStore, 200);
        EXPECT_NE(dynamic_cast<FileSecretStore*>(none.get()), nullptr);
        auto noService = makeSecretStore(std::make_unique<ScriptedKeyring>(0, KeyringBackend::Status::NoKeyring),
                                         fileStore, 200);
        EXPECT_NE(dynamic_cast<FileSecretStore*>(noService.get()), nullptr);
    }
    {
        SCOPED_TRACE("a keyring that refuses is a keyring: no file store");
        const QString unmade = dir.file("unmade/secrets");
        auto refused =
            makeSecretStore(std::make_unique<ScriptedKeyring>(0, KeyringBackend::Status::Failed), unmade, 200);
        EXPECT_NE(dynamic_cast<KeyringSecretStore*>(refused.get()), nullptr);
        EXPECT_EQ(refused->unavailableReason(),
                  "The keyring refused access (the keyring is broken): the secrets stay in Quillon.ini until it takes "
                  "them.");
        EXPECT_FALSE(QFileInfo::exists(unmade));
    }
    EXPECT_EQ(KeyringSecretStore::kDefaultTimeoutMs, 10000);
    test::writeTestConfig();
}
