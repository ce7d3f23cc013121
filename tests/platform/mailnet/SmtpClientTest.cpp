// The SMTP client against a real SMTP server (aiosmtpd) on 127.0.0.1 (see MailServers.h).
#include "MailServers.h"
#include "ScriptedServer.h"

#include "platform/mailnet/MailMessage.h"
#include "platform/mailnet/SmtpClient.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

namespace quillon {
namespace {

using test::MailServers;

using test::trustingTestCa;

using test::messageOf;

QByteArray sampleMessage(const QString& subject) {
    OutgoingMail mail;
    mail.from = {"Alice", "alice@example.com"};
    mail.to = {{"Bob", "bob@example.com"}, {"", "carol@example.org"}};
    mail.cc = {{QString::fromUtf8("Dörte"), "doerte@example.net"}};
    mail.subject = subject;
    mail.text = "Hello,\n.a line starting with a dot\n.\nend\n";
    return buildMail(mail);
}

TEST(SmtpClient, SendsToEveryToAndCcRecipientOverTlsAndInClearOnlyToAServerListedInPlainHosts) {
    REQUIRE_SMTP(server);
    MailServers::instance().takeReceived();
    enum Target { Plain, Tls, PlainOnly };
    struct Case {
        const char* name;
        QString host;
        int namedPort;  // 0: straight to the target port
        Target target;
        SmtpAuth auth;
        bool expectTls;
        bool expectStarttls;
    } cases[] = {
        {"plain port upgrades with STARTTLS, no login (user name set but not used)", "127.0.0.1", 0, Plain,
         SmtpAuth::None, true, true},
        {"plain port upgrades with STARTTLS, login", "127.0.0.1", 0, Plain, SmtpAuth::Login, true, true},
        {"465 speaks TLS from the first byte", "localhost", 465, Tls, SmtpAuth::Login, true, false},
        {"587 upgrades with STARTTLS", "localhost", 587, Plain, SmtpAuth::None, true, true},
        {"a server without TLS in plain_hosts stays plain, login", "127.0.0.1", 0, PlainOnly, SmtpAuth::Login, false, false},
        {"25 on a server without TLS in plain_hosts stays plain", "localhost", 25, PlainOnly, SmtpAuth::None, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int targetPort = c.target == Plain ? server->plainPort : c.target == Tls ? server->tlsPort : server->plainOnlyPort;
        MailTransportOptions options = trustingTestCa();
        int port = targetPort;
        if (c.namedPort) {
            port = c.namedPort;
            options.connectTo << QString("%1:%2:127.0.0.1:%3").arg(c.host).arg(c.namedPort).arg(targetPort);
        }
        if (c.target == PlainOnly) options.plainHosts << c.host;
        SmtpClient smtp;
        smtp.setOptions(options);
        smtp.setServer(c.host, port);
        smtp.setAuth(c.auth, server->user, server->password);
        const QString subject = QString::fromUtf8("Grüße via ") + c.name;
        smtp.send("alice@example.com", {"bob@example.com", "carol@example.org"}, {"doerte@example.net"},
                  sampleMessage(subject));

        const QList<test::ReceivedMessage> got = MailServers::instance().takeReceived();
        ASSERT_EQ(got.size(), 1);
        EXPECT_EQ(got[0].mailFrom, "alice@example.com");
        EXPECT_EQ(got[0].rcptTos, QStringList({"bob@example.com", "carol@example.org", "doerte@example.net"}));
        EXPECT_EQ(got[0].login, c.auth == SmtpAuth::Login ? server->user : QString());
        EXPECT_EQ(got[0].tls, c.expectTls);
        EXPECT_EQ(got[0].starttls, c.expectStarttls);
        const ParsedMail sent = parseMail(got[0].data);
        EXPECT_EQ(sent.subject, subject);
        EXPECT_EQ(sent.cc.value(0).name, QString::fromUtf8("Dörte"));
        EXPECT_EQ(sent.plainText(), "Hello,\n.a line starting with a dot\n.\nend\n");
    }
}

TEST(SmtpClient, RefusalsNameTheServerAndTheReasonAndSendNothing) {
    REQUIRE_SMTP(server);
    MailServers::instance().takeReceived();
    struct Case {
        const char* name;
        QString host;
        int port;
        QStringList connectTo;
        QString caFile;
        QString password;
        QStringList to;
        QStringList expected;
    } cases[] = {
        {"wrong password", "127.0.0.1", server->plainPort, {}, MailServers::instance().caFile(), "wrong-pass-88",
         {"bob@example.com"},
         {QString("SMTP server 127.0.0.1:%1").arg(server->plainPort), "user name or password was refused"}},
        {"certificate from a CA we do not trust", "localhost", 465,
         {QString("localhost:465:127.0.0.1:%1").arg(server->tlsPort)}, MailServers::instance().otherCaFile(),
         server->password, {"bob@example.com"}, {"SMTP server localhost:465", "certificate could not be verified"}},
        {"STARTTLS offered, certificate from a CA we do not trust", "127.0.0.1", server->plainPort, {},
         MailServers::instance().otherCaFile(), server->password, {"bob@example.com"},
         {QString("SMTP server 127.0.0.1:%1").arg(server->plainPort), "certificate could not be verified"}},
        {"no recipient", "127.0.0.1", server->plainPort, {}, MailServers::instance().caFile(), server->password, {},
         {"The message has no recipient."}},
        {"address with a line break", "127.0.0.1", server->plainPort, {}, MailServers::instance().caFile(),
         server->password, {"bob@example.com\r\nRCPT TO:<eve@example.com>"}, {"is not a valid e-mail address"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MailTransportOptions options = trustingTestCa();
        options.connectTo = c.connectTo;
        options.extraCaFile = c.caFile;
        SmtpClient smtp;
        smtp.setOptions(options);
        smtp.setServer(c.host, c.port);
        smtp.setAuth(SmtpAuth::Login, server->user, c.password);
        const QString text = messageOf([&] { smtp.send("alice@example.com", c.to, {}, sampleMessage("refused")); });
        for (const QString& part : c.expected) EXPECT_TRUE(text.contains(part)) << text.toStdString();
        EXPECT_FALSE(text.contains(c.password)) << text.toStdString();
        EXPECT_TRUE(MailServers::instance().takeReceived().isEmpty());
    }
}

TEST(SmtpClient, AServerWithoutTlsIsLeftBeforeAnythingIsSentUnlessListedInPlainHosts) {
    REQUIRE_SMTP(server);
    MailServers::instance().takeReceived();
    struct Case {
        const char* name;
        QString host;
        int namedPort;
        SmtpAuth auth;
        QStringList plainHosts;
    } cases[] = {
        {"login, no plain_hosts", "127.0.0.1", 0, SmtpAuth::Login, {}},
        {"no login, no plain_hosts", "127.0.0.1", 0, SmtpAuth::None, {}},
        {"587, another host in plain_hosts", "localhost", 587, SmtpAuth::Login, {"127.0.0.1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MailTransportOptions options = trustingTestCa();
        options.plainHosts = c.plainHosts;
        int port = server->plainOnlyPort;
        if (c.namedPort) {
            options.connectTo << QString("%1:%2:127.0.0.1:%3").arg(c.host).arg(c.namedPort).arg(server->plainOnlyPort);
            port = c.namedPort;
        }
        SmtpClient smtp;
        smtp.setOptions(options);
        smtp.setServer(c.host, port);
        smtp.setAuth(c.auth, server->user, server->password);
        const QString text = messageOf([&] { smtp.send("alice@example.com", {"bob@example.com"}, {}, sampleMessage("clear")); });
        EXPECT_TRUE(text.startsWith(QString("SMTP server %1:%2: ").arg(c.host).arg(port))) << text.toStdString();
        EXPECT_TRUE(text.contains("add " + c.host + " to plain_hosts in the [mail] section of Quillon.ini"))
            << text.toStdString();
        EXPECT_TRUE(MailServers::instance().takeReceived().isEmpty());
    }
}

TEST(SmtpClient, AnUploadTheServerStopsTakingFailsAfterTheTimeoutWithoutBytes) {
    // Takes the envelope, says "go ahead" to DATA, then reads nothing more.
    test::ScriptedServer stalled("220 ready\r\n", [](const QByteArray& line) -> QList<test::ScriptedServer::Chunk> {
        if (line.startsWith("EHLO")) return {{"250-hello\r\n250 SIZE 100000000\r\n"}};
        if (line == "DATA") return {{"354 go ahead\r\n", 0, true}};
        return {{"250 OK\r\n"}};
    });
    MailTransportOptions options;
    options.timeoutMs = 1000;
    options.plainHosts << "127.0.0.1";
    SmtpClient smtp;
    smtp.setOptions(options);
    smtp.setServer("127.0.0.1", stalled.port());
    QByteArray big = "Subject: big\n\n";
    big += (QByteArray(76, 'a') + "\n").repeated(400000);  // about 30 MB: more than the socket buffers hold
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(messageOf([&] { smtp.send("alice@example.com", {"bob@example.com"}, {}, big); }),
              QString("SMTP server 127.0.0.1:%1: no data moved for 1 s.").arg(stalled.port()));
    EXPECT_LT(elapsed.elapsed(), 5000);
}

}  // namespace
}  // namespace quillon
