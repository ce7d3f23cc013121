#include "platform/mailnet/MailTransport.h"

#include "platform/core/Settings.h"

#include <QRegularExpression>

namespace quillon {

MailTransportOptions MailTransportOptions::fromSettings(const Settings& settings) {
    MailTransportOptions o;
    o.extraCaFile = settings.value("mail", "extra_ca_file").trimmed();
    const QString connectTo = settings.value("mail", "connect_to");
    for (const QString& entry : connectTo.split(QRegularExpression("[;,]"), Qt::SkipEmptyParts)) {
        if (!entry.trimmed().isEmpty()) o.connectTo << entry.trimmed();
    }
    const int connectSeconds = settings.intValue("mail", "connect_timeout", 0);
    if (connectSeconds > 0) o.connectTimeoutMs = connectSeconds * 1000;
    const int seconds = settings.intValue("mail", "timeout", 0);
    if (seconds > 0) o.timeoutMs = seconds * 1000;
    for (const QString& host : settings.value("mail", "plain_hosts").split(',', Qt::SkipEmptyParts)) {
        if (!host.trimmed().isEmpty()) o.plainHosts << host.trimmed();
    }
    const int megabytes = settings.intValue("mail", "max_message_mb", 0);
    if (megabytes > 0) o.maxMessageBytes = qint64(megabytes) * 1024 * 1024;
    return o;
}

bool MailTransportOptions::allowsPlain(const QString& host) const {
    return plainHosts.contains(host.trimmed(), Qt::CaseInsensitive);
}

}  // namespace quillon
