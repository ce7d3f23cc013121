// Reading the mail transport settings from Quillon.ini.
#include "platform/mailnet/MailTransport.h"

#include "platform/core/Settings.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

TEST(MailTransportOptions, ReadsTheMailSectionAndKeepsDefaultsForMissingKeys) {
    test::writeTestConfig();
    MailTransportOptions defaults = MailTransportOptions::fromSettings(Settings::instance());
    EXPECT_TRUE(defaults.extraCaFile.isEmpty());
    EXPECT_TRUE(defaults.connectTo.isEmpty());
    EXPECT_EQ(defaults.connectTimeoutMs, 30000);
    EXPECT_EQ(defaults.timeoutMs, 60000);
    EXPECT_TRUE(defaults.plainHosts.isEmpty());
    EXPECT_EQ(defaults.maxMessageBytes, 100LL * 1024 * 1024);

    test::writeTestConfig(
        "[mail]\nextra_ca_file=/tmp/ca.pem\nconnect_to=\"localhost:995:127.0.0.1:2995; localhost:465:127.0.0.1:2465\"\n"
        "connect_timeout=5\ntimeout=12\nplain_hosts=mailbox.lan, 127.0.0.9\nmax_message_mb=7\n");
    const MailTransportOptions o = MailTransportOptions::fromSettings(Settings::instance());
    EXPECT_EQ(o.extraCaFile, "/tmp/ca.pem");
    EXPECT_EQ(o.connectTo, QStringList({"localhost:995:127.0.0.1:2995", "localhost:465:127.0.0.1:2465"}));
    EXPECT_EQ(o.connectTimeoutMs, 5000);
    EXPECT_EQ(o.timeoutMs, 12000);
    EXPECT_EQ(o.plainHosts, QStringList({"mailbox.lan", "127.0.0.9"}));
    EXPECT_EQ(o.maxMessageBytes, 7LL * 1024 * 1024);
    EXPECT_TRUE(o.allowsPlain("MailBox.LAN"));
    EXPECT_FALSE(o.allowsPlain("mailbox"));

    // The form the README gives: entries separated by ",", no quotes. (An unquoted ";" would end
    // the value there, as it starts a comment.)
    const QStringList two = {"localhost:995:127.0.0.1:2995", "localhost:465:127.0.0.1:2465"};
    test::writeTestConfig("[mail]\nconnect_to=" + two.join(',') + "\n");
    EXPECT_EQ(MailTransportOptions::fromSettings(Settings::instance()).connectTo, two);
    test::writeTestConfig("[mail]\nconnect_to=" + two.join(';') + "\n");
    EXPECT_EQ(MailTransportOptions::fromSettings(Settings::instance()).connectTo, two.mid(0, 1));
    test::writeTestConfig();
}

}  // namespace
}  // namespace quillon
