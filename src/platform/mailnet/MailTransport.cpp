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
    return o;
}

}  // namespace quillon
