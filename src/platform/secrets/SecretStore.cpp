#include "platform/secrets/SecretStore.h"

#include <qt6keychain/keychain.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

#include <stdexcept>
#include <sys/stat.h>

namespace quillon {

namespace {

std::unique_ptr<SecretStore>& holder() {
    static std::unique_ptr<SecretStore> s;
    return s;
}

std::unique_ptr<SecretStore> makeDefault() {
    const QByteArray env = qgetenv("QUILLON_SECRETS");
    if (!env.isEmpty()) return std::make_unique<FileSecretStore>(QString::fromLocal8Bit(env));
    auto keyring = std::make_unique<KeyringSecretStore>("Quillon");
    if (keyring->available()) return keyring;
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (dir.isEmpty()) dir = QDir::homePath() + "/.config/Quillon";
    return std::make_unique<FileSecretStore>(dir + "/secrets");
}

// Runs a keychain job to its end in a local loop that takes no user input.
void runJob(QKeychain::Job& job) {
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    job.setAutoDelete(false);
    job.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace

SecretStore& SecretStore::instance() {
    auto& s = holder();
    if (!s) s = makeDefault();
    return *s;
}

void SecretStore::setInstance(std::unique_ptr<SecretStore> store) { holder() = std::move(store); }

// --- file -----------------------------------------------------------------------------------
FileSecretStore::FileSecretStore(QString path) : path_(std::move(path)) {}

QHash<QString, QString> FileSecretStore::load() const {
    QHash<QString, QString> values;
    QFile f(path_);
    if (!f.exists()) return values;
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(("Cannot read the secret store " + path_ + ": " + f.errorString())
                                     .toStdString());
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        throw std::runtime_error(
            ("The secret store " + path_ + " is damaged: " + err.errorString()).toStdString());
    const QJsonObject o = doc.object();
    for (auto it = o.begin(); it != o.end(); ++it) values.insert(it.key(), it.value().toString());
    return values;
}

void FileSecretStore::store(const QHash<QString, QString>& values) const {
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QJsonObject o;
    for (auto it = values.begin(); it != values.end(); ++it) o.insert(it.key(), it.value());
    QSaveFile f(path_);
    const mode_t old = ::umask(0077);
    const bool opened = f.open(QIODevice::WriteOnly);
    ::umask(old);
    if (!opened)
        throw std::runtime_error(
            ("Cannot write the secret store " + path_ + ": " + f.errorString()).toStdString());
    ::fchmod(f.handle(), 0600);
    f.write(QJsonDocument(o).toJson(QJsonDocument::Compact));
    if (!f.commit())
        throw std::runtime_error(
            ("Cannot write the secret store " + path_ + ": " + f.errorString()).toStdString());
}

std::optional<QString> FileSecretStore::read(const QString& key) {
    const auto values = load();
    auto it = values.constFind(key);
    if (it == values.constEnd()) return std::nullopt;
    return *it;
}

void FileSecretStore::write(const QString& key, const QString& value) {
    auto values = load();
    values.insert(key, value);
    store(values);
}

void FileSecretStore::remove(const QString& key) {
    auto values = load();
    if (values.remove(key) > 0) store(values);
}

// --- keyring --------------------------------------------------------------------------------
KeyringSecretStore::KeyringSecretStore(QString service) : service_(std::move(service)) {}

bool KeyringSecretStore::available() {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return false;
    QKeychain::ReadPasswordJob job(service_);
    job.setInsecureFallback(false);
    job.setKey("__probe__");
    runJob(job);
    return job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound;
}

std::optional<QString> KeyringSecretStore::read(const QString& key) {
    QKeychain::ReadPasswordJob job(service_);
    job.setInsecureFallback(false);
    job.setKey(key);
    runJob(job);
    if (job.error() == QKeychain::EntryNotFound) return std::nullopt;
    if (job.error() != QKeychain::NoError)
        throw std::runtime_error(("Cannot read from the keyring: " + job.errorString()).toStdString());
    return job.textData();
}

void KeyringSecretStore::write(const QString& key, const QString& value) {
    QKeychain::WritePasswordJob job(service_);
    job.setInsecureFallback(false);
    job.setKey(key);
    job.setTextData(value);
    runJob(job);
    if (job.error() != QKeychain::NoError)
        throw std::runtime_error(("Cannot write to the keyring: " + job.errorString()).toStdString());
}

void KeyringSecretStore::remove(const QString& key) {
    QKeychain::DeletePasswordJob job(service_);
    job.setInsecureFallback(false);
    job.setKey(key);
    runJob(job);
    if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound)
        throw std::runtime_error(
            ("Cannot remove from the keyring: " + job.errorString()).toStdString());
}

}  // namespace quillon
