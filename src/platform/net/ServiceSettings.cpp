/*
 * Reads the [net] settings and each service's own settings, falling back to built-in values. The
 * timing functions take seconds and return milliseconds.
 */
#include "platform/net/ServiceSettings.h"

#include "platform/core/Settings.h"
#include "platform/secrets/SecretStore.h"

#include <QDir>
#include <QStandardPaths>

namespace quillon {

QString defaultUserAgent() {
    static const QString builtIn =
        QStringLiteral("Mozilla/5.001 (windows; U; NT4.0; en-US; rv:1.0) Gecko/25250101");
    const QString v = Settings::instance().value("net", "user_agent").trimmed();
    return v.isEmpty() ? builtIn : v;
}

int defaultTimeoutMs() {
    const int s = Settings::instance().intValue("net", "timeout_seconds", 30);
    // A zero or negative setting falls back to the default: timeout_seconds = -5 gives 30000 ms.
    return (s > 0 ? s : 30) * 1000;
}

int defaultCallDeadlineMs() {
    const int s = Settings::instance().intValue("net", "call_seconds", 120);
    return (s > 0 ? s : 120) * 1000;
}

int defaultUploadAnswerMs() {
    const int s = Settings::instance().intValue("net", "upload_answer_seconds", 300);
    return (s > 0 ? s : 300) * 1000;
}

qint64 defaultMinBytesPerSecond() {
    const int b = Settings::instance().intValue("net", "min_bytes_per_second", 1024);
    // 0 is kept (no minimum speed); only a negative value falls back to 1024.
    return b >= 0 ? b : 1024;
}

QString logFolder() {
    const QString v = Settings::instance().value("net", "log_folder").trimmed();
    if (!v.isEmpty()) return v;
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return docs.isEmpty() ? QDir::homePath() : docs;
}

QUrl serviceUrl(const QString& section, const QString& realUrl) {
    QUrl url(realUrl);
    const QString base = Settings::instance().value(section, "base_url").trimmed();
    if (base.isEmpty()) return url;
    const QUrl b(base);
    url.setScheme(b.scheme());
    url.setHost(b.host());
    url.setPort(b.port());
    QString prefix = b.path();
    while (prefix.endsWith('/')) prefix.chop(1);
    url.setPath(prefix + url.path());
    return url;
}

QString applicationKey(const QString& section) {
    return Settings::instance().value(section, "key").trimmed();
}

QString applicationSecret(const QString& section) {
    // The secret is read from the secret store under "<section>/secret", never from the settings
    // file.
    return SecretStore::instance().readOr(section + "/secret");
}

}  // namespace quillon
