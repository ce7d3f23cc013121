#pragma once
// Sends one message through an SMTP server (libcurl): connect, optional login, MAIL FROM,
// RCPT TO for every To and CC address, DATA, QUIT. Port 465 speaks TLS from the first byte with
// the certificate and host name checked; on every other port the session must switch to TLS with
// STARTTLS (same checks) before EHLO's follow-ups; a server that does not offer it or refuses it is
// left before anything is sent, unless the options name it in plainHosts.
// The call blocks the caller but runs on a worker thread (the window keeps painting) and fails
// when nothing moves for the options' timeout. Failures throw std::runtime_error naming the server and the
// reason (the server's refusal when there is one, never the password).
#include "platform/mailnet/MailTransport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace quillon {

enum class SmtpAuth {
    None,   // no AUTH, even when a user name is set
    Login,  // user name and password (AUTH LOGIN or PLAIN, whichever the server offers)
};

class SmtpClient {
public:
    void setOptions(const MailTransportOptions& options) { options_ = options; }
    const MailTransportOptions& options() const { return options_; }

    void setServer(const QString& host, int port);
    void setAuth(SmtpAuth auth, const QString& user = {}, const QString& password = {});

    static bool usesImplicitTls(int port) { return port == 465; }

    // Sends `mime` (a whole message; bare LF line ends are sent as CRLF) from the bare address
    // `from` to every address of `to` and `cc`. At least one recipient is needed. When the
    // server refuses any recipient nothing is sent.
    void send(const QString& from, const QStringList& to, const QStringList& cc, const QByteArray& mime);

private:
    MailTransportOptions options_;
    QString host_;
    int port_ = 25;
    SmtpAuth auth_ = SmtpAuth::None;
    QString user_;
    QString password_;
};

}  // namespace quillon
