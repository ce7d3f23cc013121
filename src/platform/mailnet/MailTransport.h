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
    int timeoutMs = 60000;         // for a whole call, connect included

    // Reads section [mail]: extra_ca_file=, connect_to= (entries split at ';' or ','),
    // connect_timeout= and timeout= (seconds). Missing keys keep the defaults above.
    static MailTransportOptions fromSettings(const Settings& settings);
};

}  // namespace quillon
