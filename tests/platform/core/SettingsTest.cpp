#include "platform/core/Settings.h"
#include "platform/secrets/SecretStore.h"
#include "support/TestSupport.h"
#include "support/MemorySecretStore.h"

#include <gtest/gtest.h>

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
