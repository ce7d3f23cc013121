// The POP3 client against a real Dovecot on 127.0.0.1 (see MailServers.h).
#include "MailServers.h"
#include "ScriptedServer.h"

#include "platform/core/BlockingWait.h"
#include "platform/mailnet/MailMessage.h"
#include "platform/mailnet/Pop3Client.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTimer>

#include <algorithm>

namespace quillon {
namespace {

using test::MailServers;
using test::PopServer;
using test::ScriptedServer;

using test::trustingTestCa;

using test::messageOf;

QString withCrLfRemoved(QByteArray bytes) { return QString::fromUtf8(bytes.replace("\r\n", "\n")); }

struct Route {
    const char* name;
    QString host;
    int namedPort;  // 0: straight to the server's plain port; else reached through connect-to
    bool viaTls;    // connect-to leads to the TLS port
    bool plainOnlyServer;
    bool expectTls;  // what Dovecot logs for the login
};

TEST(Pop3Client, ReadsTheMailboxOverTlsAndInClearOnlyFromAServerListedInPlainHosts) {
    REQUIRE_POP(server);
    const PopServer* plainOnly = MailServers::instance().plainOnlyPop();
    ASSERT_TRUE(plainOnly);
    const Route routes[] = {
        {"plain port upgrades with STLS", "127.0.0.1", 0, false, false, true},
        {"995 speaks TLS from the first byte", "localhost", 995, true, false, true},
        {"1995 upgrades with STLS", "localhost", 1995, false, false, true},
        {"a server without TLS in plain_hosts stays plain", "127.0.0.1", 0, false, true, false},
        {"110 on a server without TLS in plain_hosts stays plain", "localhost", 110, false, true, false},
    };
    int sessions = MailServers::instance().popSessionsQuit();
    for (const Route& r : routes) {
        SCOPED_TRACE(r.name);
        const PopServer* target = r.plainOnlyServer ? plainOnly : server;
        MailTransportOptions options = trustingTestCa();
        int port = target->plainPort;
        if (r.namedPort) {
            port = r.namedPort;
            options.connectTo << QString("%1:%2:127.0.0.1:%3").arg(r.host).arg(r.namedPort).arg(r.viaTls ? target->tlsPort : target->plainPort);
        }
        if (r.plainOnlyServer) options.plainHosts << "mail.example.org" << r.host.toUpper();
        const int logins = MailServers::instance().popLogins(target).size();
        Pop3Client pop;
        pop.setOptions(options);
        pop.connect(r.host, port, target->user, target->password);
        ASSERT_TRUE(pop.isConnected());
        pop.keepAlive();
        ASSERT_EQ(pop.messageCount(), 3);

        const QList<qint64> sizes = pop.messageSizes();
        ASSERT_EQ(sizes.size(), 3);
        for (qint64 s : sizes) EXPECT_GT(s, 100);

        // TOP n 0: the header block only.
        const QByteArray header = pop.retrieveHeader(3);
        EXPECT_FALSE(header.contains("Hallo Alice"));
        const ParsedMail listed = parseMail(header);
        EXPECT_EQ(listed.subject, QString::fromUtf8("Grüße aus München"));
        EXPECT_EQ(listed.from.address, "joerg@example.org");

        // RETR: the whole message, dot-stuffing undone (a line of one dot does not end it).
        EXPECT_EQ(withCrLfRemoved(pop.retrieve(2)).section("\n\n", 1),
                  "first line\n.a line starting with a dot\n..two dots\n.\nlast line\n");
        EXPECT_EQ(parseMail(pop.retrieve(1)).plainText(), "Hi Alice,\njust a short note.\n");

        pop.disconnect();
        EXPECT_FALSE(pop.isConnected());
        // The server saw one login, over TLS exactly when it offers TLS.
        const QStringList seen = MailServers::instance().popLogins(target, logins + 1, 3000);
        ASSERT_EQ(seen.size(), logins + 1);
        EXPECT_EQ(seen.last().contains(", TLS"), r.expectTls) << seen.last().toStdString();
        if (!r.plainOnlyServer) {
            // Every command above ran in one session, which ended with QUIT.
            EXPECT_EQ(MailServers::instance().popSessionsQuit(++sessions, 3000), sessions);
        }
        EXPECT_EQ(messageOf([&] { pop.retrieve(1); }), "Not connected to a POP3 server.");
        pop.disconnect();  // harmless twice
    }
}

TEST(Pop3Client, AServerErrorEndsTheSessionWithTheServersAnswer) {
    REQUIRE_POP(server);
    Pop3Client pop;
    pop.setOptions(trustingTestCa());
    pop.connect("127.0.0.1", server->plainPort, server->user, server->password);
    const QString text = messageOf([&] { pop.retrieveHeader(9); });
    EXPECT_TRUE(text.contains("-ERR")) << text.toStdString();
    EXPECT_FALSE(pop.isConnected());
    // A new connect starts a fresh session.
    pop.connect("127.0.0.1", server->plainPort, server->user, server->password);
    EXPECT_EQ(pop.messageCount(), 3);
}

TEST(Pop3Client, ASilentServerEndsInATimeoutWhileTheWindowKeepsRunning) {
    // Takes the connection but never says a word.
    ScriptedServer silent({}, [](const QByteArray&) { return QList<ScriptedServer::Chunk>{}; });
    MailTransportOptions options;
    options.connectTimeoutMs = 5000;
    options.timeoutMs = 700;
    Pop3Client pop;
    pop.setOptions(options);

    int ticks = 0;
    QTimer clock;
    QObject::connect(&clock, &QTimer::timeout, [&] { ++ticks; });
    clock.start(20);
    QElapsedTimer elapsed;
    elapsed.start();
    const QString text = messageOf([&] { pop.connect("127.0.0.1", silent.port(), "alice", "pw-never-shown"); });
    EXPECT_LT(elapsed.elapsed(), 5000);
    EXPECT_GE(elapsed.elapsed(), 600);
    EXPECT_TRUE(text.contains(QString("POP3 server 127.0.0.1:%1: no data moved for 1 s").arg(silent.port())))
        << text.toStdString();
    EXPECT_GT(ticks, 5) << "timers must keep running while the call waits";
}

TEST(Pop3Client, CancelStopsTheTransferAtOnce) {
    ScriptedServer silent({}, [](const QByteArray&) { return QList<ScriptedServer::Chunk>{}; });
    MailTransportOptions options;
    options.connectTimeoutMs = 20000;
    options.timeoutMs = 20000;
    Pop3Client pop;
    pop.setOptions(options);
    WaitTask task(QStringLiteral("Reading mail"));
    QTimer::singleShot(300, [&] { task.cancel(); });
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_THROW(pop.connect("127.0.0.1", silent.port(), "alice", "pw"), CancelledError);
    EXPECT_LT(elapsed.elapsed(), 5000);
    EXPECT_FALSE(pop.isConnected());
}

TEST(Pop3Client, RefusalsNameTheServerAndTheReason) {
    REQUIRE_POP(server);
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const int closedPort = closed.serverPort();
    closed.close();

    const QString tlsRoute = QString("%1:995:127.0.0.1:%2");
    struct Case {
        const char* name;
        QString host;
        int port;
        QStringList connectTo;
        QString caFile;
        QString password;
        QStringList expected;
    } cases[] = {
        {"wrong password", "127.0.0.1", server->plainPort, {}, MailServers::instance().caFile(), "wrong-pass-77",
         {QString("POP3 server 127.0.0.1:%1").arg(server->plainPort), "user name or password was refused"}},
        {"certificate from a CA we do not trust", "localhost", 995, {tlsRoute.arg("localhost").arg(server->tlsPort)},
         MailServers::instance().otherCaFile(), server->password,
         {"POP3 server localhost:995", "certificate could not be verified"}},
        {"STLS offered, certificate from a CA we do not trust", "127.0.0.1", server->plainPort, {},
         MailServers::instance().otherCaFile(), server->password,
         {QString("POP3 server 127.0.0.1:%1").arg(server->plainPort), "certificate could not be verified"}},
        {"certificate for another host name", "mail.invalid", 995, {tlsRoute.arg("mail.invalid").arg(server->tlsPort)},
         MailServers::instance().caFile(), server->password,
         {"POP3 server mail.invalid:995", "certificate could not be verified", "mail.invalid"}},
        {"nothing listening", "127.0.0.1", closedPort, {}, MailServers::instance().caFile(), server->password,
         {QString("POP3 server 127.0.0.1:%1").arg(closedPort), "no connection could be made"}},
    };
    // The wrong password comes last: after a failed login Dovecot slows down later logins from the
    // same address for a few seconds.
    std::rotate(std::begin(cases), std::begin(cases) + 1, std::end(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MailTransportOptions options = trustingTestCa();
        options.connectTo = c.connectTo;
        options.extraCaFile = c.caFile;
        Pop3Client pop;
        pop.setOptions(options);
        const QString text = messageOf([&] { pop.connect(c.host, c.port, server->user, c.password); });
        for (const QString& part : c.expected) EXPECT_TRUE(text.contains(part)) << text.toStdString();
        EXPECT_FALSE(text.contains(c.password)) << text.toStdString();
        EXPECT_FALSE(pop.isConnected());
    }
}

TEST(Pop3Client, AServerWithoutTlsIsLeftBeforeTheLoginUnlessListedInPlainHosts) {
    REQUIRE_POP(server);
    const PopServer* plainOnly = MailServers::instance().plainOnlyPop();
    ASSERT_TRUE(plainOnly);
    // Offers STLS, then refuses it: what an attacker who strips STARTTLS makes of a session.
    ScriptedServer refusing("+OK ready\r\n", ScriptedServer::pop3([](const QByteArray& line) -> QList<ScriptedServer::Chunk> {
        if (line == "STLS") return {{"-ERR not now\r\n"}};
        return {};
    }));
    const auto capaWithStls = [&](const QByteArray& line) -> QList<ScriptedServer::Chunk> {
        if (line == "CAPA") return {{"+OK\r\nUSER\r\nSTLS\r\n.\r\n"}};
        if (line == "STLS") return {{"-ERR not now\r\n"}};
        return {};
    };
    ScriptedServer stripped("+OK ready\r\n", ScriptedServer::pop3(capaWithStls));
    struct Case {
        const char* name;
        QString host;
        int namedPort;
        int port;
        QStringList plainHosts;
    } cases[] = {
        {"no TLS, no plain_hosts", "127.0.0.1", 0, plainOnly->plainPort, {}},
        {"no TLS on 110, another host in plain_hosts", "localhost", 110, plainOnly->plainPort, {"127.0.0.1", "mail.local"}},
        {"STLS offered, then refused", "127.0.0.1", 0, stripped.port(), {}},
        {"no STLS offered (scripted)", "127.0.0.1", 0, refusing.port(), {"localhost"}},
    };
    const int logins = MailServers::instance().popLogins(plainOnly).size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MailTransportOptions options = trustingTestCa();
        options.plainHosts = c.plainHosts;
        int port = c.port;
        if (c.namedPort) {
            options.connectTo << QString("%1:%2:127.0.0.1:%3").arg(c.host).arg(c.namedPort).arg(c.port);
            port = c.namedPort;
        }
        Pop3Client pop;
        pop.setOptions(options);
        const QString text = messageOf([&] { pop.connect(c.host, port, plainOnly->user, "pw-must-stay-home"); });
        EXPECT_TRUE(text.startsWith(QString("POP3 server %1:%2: ").arg(c.host).arg(port))) << text.toStdString();
        EXPECT_TRUE(text.contains("no secure (TLS) connection")) << text.toStdString();
        EXPECT_TRUE(text.contains("add " + c.host + " to plain_hosts in the [mail] section of Quillon.ini"))
            << text.toStdString();
        EXPECT_FALSE(pop.isConnected());
    }
    // Neither the user name nor the password left the program.
    for (const ScriptedServer* s : {&refusing, &stripped}) {
        for (const QByteArray& line : s->received()) {
            EXPECT_FALSE(line.startsWith("USER") || line.startsWith("PASS") || line.startsWith("AUTH")) << line.constData();
            EXPECT_FALSE(line.contains("pw-must-stay-home"));
        }
    }
    EXPECT_TRUE(stripped.received().contains("STLS")) << stripped.received().join(" / ").constData();
    EXPECT_EQ(MailServers::instance().popLogins(plainOnly, logins + 1, 500).size(), logins);
}

// A POP3 server of our own on loopback: STAT says two messages, the rest is scripted per case.
MailTransportOptions scriptedOptions(int timeoutMs = 5000) {
    MailTransportOptions options;
    options.connectTimeoutMs = 5000;
    options.timeoutMs = timeoutMs;
    options.plainHosts << "127.0.0.1";
    return options;
}

TEST(Pop3Client, AHostileServerCannotMakeTheProgramAllocateWithoutLimit) {
    const QByteArray huge = QByteArray("+OK\r\n1 120\r\n2000000000 5\r\n.\r\n");
    ScriptedServer hostile("+OK ready\r\n", ScriptedServer::pop3([&](const QByteArray& line) -> QList<ScriptedServer::Chunk> {
        if (line == "STAT") return {{"+OK 2 320\r\n"}};
        if (line == "LIST") return {{huge}};
        if (line.startsWith("RETR 1") || line.startsWith("TOP 1")) return ScriptedServer::dripped(200 * 1024, 4, 0);
        if (line.startsWith("RETR 2") || line.startsWith("TOP 2")) return ScriptedServer::dripped(4 * 1024 * 1024, 64, 0);
        return {};
    }));
    MailTransportOptions options = scriptedOptions();
    options.maxMessageBytes = 1024 * 1024;
    Pop3Client pop;
    pop.setOptions(options);
    const QString where = QString("POP3 server 127.0.0.1:%1: ").arg(hostile.port());

    pop.connect("127.0.0.1", hostile.port(), "alice", "pw");
    EXPECT_EQ(messageOf([&] { pop.messageSizes(); }),
              where + "the message list names message 2000000000, but the mailbox holds 2 messages.");
    EXPECT_FALSE(pop.isConnected());

    const QString tooLarge = where + "the answer is larger than 1 MB, the limit for one message "
                                     "(max_message_mb in the [mail] section of Quillon.ini).";
    const std::function<void()> oversized[] = {[&] { pop.retrieve(2); }, [&] { pop.retrieveHeader(2); }};
    for (const auto& call : oversized) {
        pop.connect("127.0.0.1", hostile.port(), "alice", "pw");
        EXPECT_EQ(pop.retrieve(1).size(), 200 * 1024 / 64 * 64);  // under the cap: whole
        EXPECT_EQ(messageOf(call), tooLarge);
        EXPECT_FALSE(pop.isConnected());
    }
}

TEST(Pop3Client, ATransferThatKeepsMovingIsNeverCutButOneThatStallsIs) {
    // One second without a byte fails a call; the message takes about two and a half.
    ScriptedServer slow("+OK ready\r\n", ScriptedServer::pop3([](const QByteArray& line) -> QList<ScriptedServer::Chunk> {
        if (line == "RETR 1") return ScriptedServer::dripped(64 * 25 * 100, 25, 100);
        if (line == "RETR 2") {
            QList<ScriptedServer::Chunk> stalls = ScriptedServer::dripped(64 * 100, 4, 100);
            stalls.last().delayMs = 3000;
            return stalls;
        }
        return {};
    }));
    Pop3Client pop;
    pop.setOptions(scriptedOptions(1000));
    pop.connect("127.0.0.1", slow.port(), "alice", "pw");
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(pop.retrieve(1).size(), 64 * 25 * 100);
    EXPECT_GT(elapsed.elapsed(), 2000);

    elapsed.restart();
    EXPECT_EQ(messageOf([&] { pop.retrieve(2); }),
              QString("POP3 server 127.0.0.1:%1: no data moved for 1 s.").arg(slow.port()));
    EXPECT_LT(elapsed.elapsed(), 2900);
    EXPECT_FALSE(pop.isConnected());
}

}  // namespace
}  // namespace quillon
