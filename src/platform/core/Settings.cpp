#include "platform/core/Settings.h"

#include "platform/secrets/SecretStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

#include <memory>
#include <stdexcept>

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
    QFile file(path_);
    if (!file.exists()) return moved;
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(("Cannot read the settings file " + path_ + ": " + file.errorString()).toStdString());
    const QByteArray original = file.readAll();
    file.close();

    // Line by line, so that everything but the moved lines stays byte for byte (comments, order,
    // line ends). A value is taken as written up to the end of its line, ';' and quotes included.
    QByteArray kept;
    kept.reserve(original.size());
    QString section;
    QString firstError;
    // A keyring that did not answer at start takes nothing: the lines stay, and the user is told.
    const QString silent = store.unavailableReason();
    bool keptForKeyring = false;
    for (qsizetype pos = 0; pos < original.size();) {
        qsizetype end = original.indexOf('\n', pos);
        end = end < 0 ? original.size() : end + 1;
        const QByteArray line = original.mid(pos, end - pos);
        pos = end;
        const QByteArray text = line.trimmed();
        const qsizetype close = text.indexOf(']');
        if (text.startsWith('[') && close > 0) {
            section = QString::fromUtf8(text.mid(1, close - 1)).trimmed();
        } else if (!section.isEmpty()) {
            const qsizetype eq = text.indexOf('=');
            const QByteArray name = eq > 0 ? text.left(eq).trimmed() : QByteArray();
            const bool isSecret = name == "secret" || name == "password";
            if (isSecret && !silent.isEmpty()) {
                keptForKeyring = true;
            } else if (isSecret) {
                const QString key = section + "/" + QString::fromLatin1(name);
                try {
                    // The line goes only once the store confirmed the value.
                    store.write(key, QString::fromUtf8(text.mid(eq + 1).trimmed()));
                    moved << key;
                    continue;
                } catch (const std::exception& e) {
                    if (firstError.isEmpty()) firstError = QString::fromUtf8(e.what());
                }
            }
        }
        kept += line;
    }

    if (!moved.isEmpty()) {
        QSaveFile out(path_);
        if (!out.open(QIODevice::WriteOnly))
            throw std::runtime_error(("Cannot write the settings file " + path_ + ": " + out.errorString()).toStdString());
        out.setPermissions(file.permissions());
        out.write(kept);
        if (!out.commit())
            throw std::runtime_error(("Cannot write the settings file " + path_ + ": " + out.errorString()).toStdString());
    }
    if (keptForKeyring) throw std::runtime_error(silent.toStdString());
    if (!firstError.isEmpty())
        throw std::runtime_error((firstError + " The secret stays in " + QFileInfo(path_).fileName() +
                                  " and is moved at the next start.").toStdString());
    return moved;
}

}  // namespace quillon
