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

namespace {

// Reads the file's text line by line (so that everything else can stay byte for byte: comments,
// order, line ends) and calls `each(line, key, value)` for every line, with the key ("section/key")
// and value of a `secret=` or `password=` entry, or an empty key. A value is taken as written up to
// the end of its line, ';' and quotes included.
template <typename Each>
void forEachLine(const QByteArray& text, Each each) {
    QString section;
    for (qsizetype pos = 0; pos < text.size();) {
        qsizetype end = text.indexOf('\n', pos);
        end = end < 0 ? text.size() : end + 1;
        const QByteArray line = text.mid(pos, end - pos);
        pos = end;
        const QByteArray trimmed = line.trimmed();
        const qsizetype close = trimmed.indexOf(']');
        QString key, value;
        if (trimmed.startsWith('[') && close > 0) {
            section = QString::fromUtf8(trimmed.mid(1, close - 1)).trimmed();
        } else if (!section.isEmpty()) {
            const qsizetype eq = trimmed.indexOf('=');
            const QByteArray name = eq > 0 ? trimmed.left(eq).trimmed() : QByteArray();
            if (name == "secret" || name == "password") {
                key = section + "/" + QString::fromLatin1(name);
                value = QString::fromUtf8(trimmed.mid(eq + 1).trimmed());
            }
        }
        each(line, key, value);
    }
}

}  // namespace

QHash<QString, QString> Settings::secretsInFile() const {
    QHash<QString, QString> secrets;
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) return secrets;
    forEachLine(file.readAll(), [&](const QByteArray&, const QString& key, const QString& value) {
        if (!key.isEmpty()) secrets.insert(key, value);
    });
    return secrets;
}

QStringList Settings::moveSecretsInto(SecretStore& store) {
    QStringList moved;
    QFile file(path_);
    if (!file.exists()) return moved;
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(("Cannot read the settings file " + path_ + ": " + file.errorString()).toStdString());
    const QByteArray original = file.readAll();
    file.close();

    QByteArray kept;
    kept.reserve(original.size());
    QString firstError;
    // A store that cannot take secrets now (a keyring that does not answer or refuses, a damaged
    // file) takes nothing: the lines stay, and the user is told.
    const QString unavailable = store.unavailableReason();
    bool keptForStore = false;
    forEachLine(original, [&](const QByteArray& line, const QString& key, const QString& value) {
        if (!key.isEmpty() && !unavailable.isEmpty()) {
            keptForStore = true;
        } else if (!key.isEmpty()) {
            try {
                // The line goes only once the store confirmed the value.
                store.write(key, value);
                moved << key;
                return;
            } catch (const std::exception& e) {
                if (firstError.isEmpty()) firstError = QString::fromUtf8(e.what());
            }
        }
        kept += line;
    });

    if (!moved.isEmpty()) {
        QSaveFile out(path_);
        if (!out.open(QIODevice::WriteOnly))
            throw std::runtime_error(("Cannot write the settings file " + path_ + ": " + out.errorString()).toStdString());
        out.setPermissions(file.permissions());
        out.write(kept);
        if (!out.commit())
            throw std::runtime_error(("Cannot write the settings file " + path_ + ": " + out.errorString()).toStdString());
    }
    if (keptForStore) throw std::runtime_error(unavailable.toStdString());
    if (!firstError.isEmpty())
        throw std::runtime_error((firstError + " The secret stays in " + QFileInfo(path_).fileName() +
                                  " and is moved at the next start.").toStdString());
    return moved;
}

std::optional<QString> SettingsFirstSecretStore::read(const QString& key) {
    const QHash<QString, QString> inFile = Settings::instance().secretsInFile();
    if (const auto it = inFile.constFind(key); it != inFile.constEnd()) return *it;
    return store_->read(key);
}

}  // namespace quillon
