#include "platform/core/Settings.h"
#include "platform/secrets/SecretStore.h"
#include "support/TestSupport.h"
#include "support/MemorySecretStore.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

using namespace quillon;

TEST(Settings, ReadsValuesFromTheConfigFileNamedByTheEnvironment) {
    test::writeTestConfig("[google]\nkey=abc,def\nbase_url=http://127.0.0.1:1234\n[mail]\ntimeout=x\n");
    auto& s = Settings::instance();
    EXPECT_EQ(s.path(), qEnvironmentVariable("QUILLON_CONFIG"));
    EXPECT_EQ(s.value("tethering", "scope"), "loopback");
    EXPECT_EQ(s.value("google", "key"), "abc,def");  // commas survive
    EXPECT_EQ(s.value("google", "base_url"), "http://127.0.0.1:1234");
    EXPECT_EQ(s.value("google", "missing", "dflt"), "dflt");
    EXPECT_EQ(s.intValue("mail", "timeout", 30), 30);
}

TEST(Settings, MovesSecretsIntoTheStoreAndOutOfTheFile) {
    test::writeTestConfig("[google]\nkey=k1\nsecret=s1\n[tethering2]\npassword=p w\n");
    MemorySecretStore store;
    auto moved = Settings::instance().moveSecretsInto(store);
    moved.sort();
    EXPECT_EQ(moved, (QStringList{"google/secret", "tethering2/password"}));
    EXPECT_EQ(store.readOr("google/secret"), "s1");
    EXPECT_EQ(store.readOr("tethering2/password"), "p w");
    const QByteArray file = test::readFile(Settings::instance().path());
    EXPECT_FALSE(file.contains("s1"));
    EXPECT_FALSE(file.contains("p w"));
    EXPECT_EQ(Settings::instance().value("google", "key"), "k1");
    EXPECT_TRUE(Settings::instance().moveSecretsInto(store).isEmpty());
}

namespace {
// A store that refuses one key, as a keyring that fails for it would.
class RefusingStore : public MemorySecretStore {
public:
    explicit RefusingStore(QString refused) : refused_(std::move(refused)) {}
    void write(const QString& key, const QString& value) override {
        if (key == refused_) throw std::runtime_error("Cannot write to the keyring: refused.");
        MemorySecretStore::write(key, value);
    }

private:
    QString refused_;
};
}  // namespace

TEST(Settings, MovingSecretsRemovesOnlyTheirLinesAndTakesTheValueAsWritten) {
    const QByteArray before =
        "; my settings\r\n[tethering]\r\nscope=loopback\r\n  password = pa;ss \"word\"\r\n\r\n"
        "# Google\n[google]\nkey=k1 ; the key\nsecret=s3cr;et,with=signs\nbase_url=http://127.0.0.1:9\n"
        "[flickr]\nsecretive=no\nsecret=fl\n";
    const QByteArray after =
        "; my settings\r\n[tethering]\r\nscope=loopback\r\n\r\n"
        "# Google\n[google]\nkey=k1 ; the key\nbase_url=http://127.0.0.1:9\n"
        "[flickr]\nsecretive=no\nsecret=fl\n";
    const QString path = Settings::instance().path();
    auto write = [&] {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(before);
    };
    write();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    RefusingStore store("flickr/secret");
    const QString text = test::messageOf([&] { Settings::instance().moveSecretsInto(store); });
    EXPECT_EQ(text, "Cannot write to the keyring: refused. The secret stays in " + QFileInfo(path).fileName() +
                        " and is moved at the next start.");
    EXPECT_EQ(test::readFile(path), after);
    EXPECT_EQ(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser), QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(store.readOr("tethering/password"), "pa;ss \"word\"");
    EXPECT_EQ(store.readOr("google/secret"), "s3cr;et,with=signs");
    EXPECT_FALSE(store.read("flickr/secret").has_value());
    EXPECT_EQ(Settings::instance().value("google", "base_url"), "http://127.0.0.1:9");

    // Once the store takes it, the last secret goes too; a file without secrets is not touched.
    MemorySecretStore accepting;
    EXPECT_EQ(Settings::instance().moveSecretsInto(accepting), QStringList({"flickr/secret"}));
    EXPECT_FALSE(test::readFile(path).contains("secret=fl"));
    const QDateTime stamp = QFileInfo(path).lastModified();
    EXPECT_TRUE(Settings::instance().moveSecretsInto(accepting).isEmpty());
    EXPECT_EQ(QFileInfo(path).lastModified(), stamp);
    test::writeTestConfig();
}
