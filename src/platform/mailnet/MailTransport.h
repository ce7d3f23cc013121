#pragma once
// Settings shared by the POP3 and SMTP clients: timeouts, an extra CA to trust and
// "connect to" overrides (the named host and port are reached at another address while the
// certificate is still checked for the named host).
#include <QString>
#include <QStringList>

namespace quillon {

class Settings;

struct MailTransportOptions {
    // A PEM file of CA certificates trusted in addition to the system's store. Empty: system only.
    QString extraCaFile;
    // Entries "HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT"; a connection to HOST:PORT goes to the
    // other address instead. The TLS server name and the certificate check stay HOST.
    QStringList connectTo;
    int connectTimeoutMs = 30000;  // to have a connected (and, with TLS, verified) session
    // A call fails when no byte moves either way for this long; a transfer that keeps moving is
    // never cut, however long it takes.
    int timeoutMs = 60000;
    // Host names (as the user writes the server name) that may be used without TLS: a private
    // server on this machine or the local network. Every other server must speak TLS (from the first
    // byte on 995/465, else after STLS/STARTTLS); one that does not is refused before anything is sent.
    QStringList plainHosts;
    // The most one call may receive (a message for RETR/TOP, the list for LIST).
    qint64 maxMessageBytes = 100LL * 1024 * 1024;

    // True when `host` is named in plainHosts (case-insensitive).
    bool allowsPlain(const QString& host) const;

    // Reads section [mail]: extra_ca_file=, connect_to= (entries split at ','; a ';' inside a
    // quoted value splits too), connect_timeout= and timeout= (seconds), plain_hosts=
    // (comma-separated), max_message_mb=.
    // Missing keys keep the defaults above.
    static MailTransportOptions fromSettings(const Settings& settings);
};

}  // namespace quillon
