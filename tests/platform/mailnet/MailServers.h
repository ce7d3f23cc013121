#pragma once
// Real mail servers for the transport tests, on 127.0.0.1 only, started on first use and stopped
// when the test program ends:
//   - a test CA and a server certificate for localhost/127.0.0.1 (openssl), plus an unrelated CA;
//   - Dovecot POP3 from a private configuration (plain and TLS-from-the-first-byte ports);
//   - an SMTP server (/usr/bin/python3 with aiosmtpd, smtp_server.py) with AUTH LOGIN, plain and
//     TLS ports, writing every message it accepts into a spool folder.
// Ports are free ports picked at run time, so parallel test programs do not clash.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace quillon::test {

struct PopServer {
    int plainPort = 0;
    int tlsPort = 0;
    QString user;
    QString password;
    QStringList messages;  // the raw messages in the mailbox, message 1 first (LF line ends)
};

struct SmtpServer {
    int plainPort = 0;
    int tlsPort = 0;
    QString user;
    QString password;
};

struct ReceivedMessage {
    QString mailFrom;
    QStringList rcptTos;
    QString login;  // the user that logged in; empty without AUTH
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
    const SmtpServer* smtp();
    QString missingReason() const { return missing_; }

    // How many POP3 sessions ended with QUIT so far (Dovecot logs "Logged out" for each); waits up
    // to `waitMs` for the count to reach `atLeast`, since Dovecot writes its log a moment later.
    int popSessionsQuit(int atLeast = 0, int waitMs = 0);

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

}  // namespace quillon::test

// In a test: `REQUIRE_POP(pop);` gives `const PopServer* pop` or skips when Dovecot is missing.
#define REQUIRE_POP(var)                                                                  \
    const ::quillon::test::PopServer* var = ::quillon::test::MailServers::instance().pop(); \
    if (!var) GTEST_SKIP() << ::quillon::test::MailServers::instance().missingReason().toStdString()
#define REQUIRE_SMTP(var)                                                                   \
    const ::quillon::test::SmtpServer* var = ::quillon::test::MailServers::instance().smtp(); \
    if (!var) GTEST_SKIP() << ::quillon::test::MailServers::instance().missingReason().toStdString()
