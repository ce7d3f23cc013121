#include "platform/secrets/SecretStore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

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
