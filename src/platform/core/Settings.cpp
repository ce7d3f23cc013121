#include "platform/core/Settings.h"

#include "platform/secrets/SecretStore.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <memory>

namespace quillon {

namespace {
std::unique_ptr<Settings>& holder() {
    static std::unique_ptr<Settings> s;
    return s;
}
}  // namespace

QString Settings::defaultPath() {
    const QByteArray env = qgetenv("QUILLON_CONFIG");
    if (!env.isEmpty()) return QString::fromLocal8Bit(env);
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (dir.isEmpty()) dir = QDir::homePath() + "/.config/Quillon";
    return dir + "/Quillon.ini";
}

Settings& Settings::instance() {
    auto& s = holder();
    if (!s) s = std::make_unique<Settings>(defaultPath());
    return *s;
}

void Settings::reset() { holder().reset(); }

Settings::Settings(QString path) : path_(std::move(path)) {}

QString Settings::value(const QString& section, const QString& key, const QString& fallback) const {
    QSettings ini(path_, QSettings::IniFormat);
    const QVariant v = ini.value(section + "/" + key);
    if (!v.isValid()) return fallback;
    // QSettings splits unquoted values at commas into a list; join them back.
    if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(",");
    return v.toString();
}

int Settings::intValue(const QString& section, const QString& key, int fallback) const {
    bool ok = false;
    const int v = value(section, key).trimmed().toInt(&ok);
    return ok ? v : fallback;
}

bool Settings::contains(const QString& section, const QString& key) const {
    QSettings ini(path_, QSettings::IniFormat);
    return ini.contains(section + "/" + key);
}

QStringList Settings::sections() const {
    QSettings ini(path_, QSettings::IniFormat);
    return ini.childGroups();
}

QStringList Settings::moveSecretsInto(SecretStore& store) {
    QStringList moved;
    if (!QFileInfo::exists(path_)) return moved;
    QSettings ini(path_, QSettings::IniFormat);
    for (const QString& group : ini.childGroups()) {
        for (const char* key : {"secret", "password"}) {
            const QString full = group + "/" + key;
            if (!ini.contains(full)) continue;
            QVariant v = ini.value(full);
            const QString text =
                v.typeId() == QMetaType::QStringList ? v.toStringList().join(",") : v.toString();
            store.write(full, text);
            ini.remove(full);
            moved << full;
        }
    }
    ini.sync();
    return moved;
}

}  // namespace quillon
