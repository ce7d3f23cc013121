#pragma once
// Real mail servers for the transport tests, on 127.0.0.1 only, started on first use and stopped
// when the test program ends:
//   - a test CA and a server certificate for localhost/127.0.0.1 (openssl), plus an unrelated CA;
//   - Dovecot POP3 from a private configuration: a plain port that offers STLS and a
//     TLS-from-the-first-byte port; a second instance configured without TLS at all;
//   - an SMTP server (/usr/bin/python3 with aiosmtpd, smtp_server.py) with AUTH LOGIN: a plain
//     port that offers STARTTLS, a TLS port and a plain port without TLS, writing every message it
//     accepts into a spool folder.
// Ports are free ports picked at run time, so parallel test programs do not clash.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

#include "platform/mailnet/MailTransport.h"

namespace quillon::test {

struct PopServer {
    int plainPort = 0;  // offers STLS unless the server was started without TLS
    int tlsPort = 0;    // 0 for a server without TLS
    QString user;
    QString password;
    QStringList messages;  // the raw messages in the mailbox, message 1 first (LF line ends)
};

struct SmtpServer {
    int plainPort = 0;      // offers STARTTLS
    int tlsPort = 0;
    int plainOnlyPort = 0;  // no TLS at all
    QString user;
    QString password;
};

struct ReceivedMessage {
    QString mailFrom;
    QStringList rcptTos;
    QString login;  // the user that logged in; empty without AUTH
    bool tls = false;       // the message travelled over TLS
    bool starttls = false;  // ... after a STARTTLS on a plain connection
    QByteArray data;
};

class MailServers {
public:
    static MailServers& instance();
    ~MailServers();

    // The certificate files; null when openssl is missing.
    QString caFile();       // the CA that signed the servers' certificate
    QString otherCaFile();  // a CA that signed nothing here
    // Started on first call. Null when a server program is missing (see missingReason()); throws
    // when it is there but does not start.
    const PopServer* pop();
    // A Dovecot configured without TLS (ssl = no), same mailbox and user.
    const PopServer* plainOnlyPop();
    // A Dovecot serving `messages` (raw, LF line ends) as user alice; one per name. With `tls` it
    // offers STLS on its plain port and has a TLS port, as pop() does; without, no TLS at all.
    const PopServer* popWithMailbox(const QString& name, const QList<QByteArray>& messages, bool tls = false);
    const SmtpServer* smtp();
    QString missingReason() const { return missing_; }

    // How many POP3 sessions ended with QUIT so far (Dovecot logs "Logged out" for each); waits up
    // to `waitMs` for the count to reach `atLeast`, since Dovecot writes its log a moment later.
    int popSessionsQuit(int atLeast = 0, int waitMs = 0);
    // The login lines Dovecot logged so far for `server` (each names the connection's security:
    // "TLS" after STLS or on the TLS port, "secured" for plain text from loopback).
    QStringList popLogins(const PopServer* server, int atLeast = 0, int waitMs = 0);

    // Deletes message `n` of `server`'s mailbox as another mail client would: a POP3 session of
    // its own (plain, on loopback), DELE, QUIT. False when a step was refused.
    bool deleteMessage(const PopServer* server, int n);

    // Messages the SMTP server accepted since the last call, oldest first.
    QList<ReceivedMessage> takeReceived();

    // The fixture folder of the test sources (smtp_server.py, fixtures/).
    static QString sourceDir();

    void stopAll();

private:
    MailServers();
    bool makeCertificates();
    struct Impl;
    std::unique_ptr<Impl> d;
    QString missing_;
};

// Transport options that trust this run's test CA, with short timeouts.
inline MailTransportOptions trustingTestCa() {
    MailTransportOptions o;
    o.extraCaFile = MailServers::instance().caFile();
    o.connectTimeoutMs = 5000;
    o.timeoutMs = 10000;
    return o;
}

}  // namespace quillon::test

// In a test: `REQUIRE_POP(pop);` gives `const PopServer* pop` or skips when Dovecot is missing.
#define REQUIRE_POP(var)                                                                  \
    const ::quillon::test::PopServer* var = ::quillon::test::MailServers::instance().pop(); \
    if (!var) GTEST_SKIP() << ::quillon::test::MailServers::instance().missingReason().toStdString()
#define REQUIRE_SMTP(var)                                                                   \
    const ::quillon::test::SmtpServer* var = ::quillon::test::MailServers::instance().smtp(); \
    if (!var) GTEST_SKIP() << ::quillon::test::MailServers::instance().missingReason().toStdString()
