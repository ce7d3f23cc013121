/*
 * Keeps a cloud client's tokens split between an ini file and the SecretStore. save() writes every
 * non-empty value as one compact JSON object under secretName(). When a file is used, save() also
 * marks each key in the file with kMarker or leaves it empty. load() reads the JSON back and, with
 * a file, takes a value only for the keys the file still marks. Without a file (SecretStore-only
 * location, or an empty key) the JSON also carries EXPIRES; with a file, EXPIRES lives in the file
 * only.
 */
#include "platform/net/TokenStore.h"

#include "platform/secrets/SecretStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <array>
#include <stdexcept>

namespace quillon {

namespace {

// The text a file key holds in place of its value. load() compares it exactly, so any other text
// in a key reads as no token.
const QString kMarker = QStringLiteral("secret-store");

// Pairs a key name, used both in the ini file and in the JSON blob, with the Tokens member it
// fills.
struct Field {
    const char* name;
    QString Tokens::*member;
};

// isEmpty, load and save walk these six entries in one loop each, so a new token field needs an
// entry here. The expiry is not listed: it is handled apart as EXPIRES.
const std::array<Field, 6> kFields{{
    {"ACCESS_TOKEN", &Tokens::accessToken},
    {"AUTH_TOKEN", &Tokens::authToken},
    {"ACCESS_TOKEN_SECRET", &Tokens::accessTokenSecret},
    {"AUTH_TOKEN_SECRET", &Tokens::authTokenSecret},
    {"REFRESH_TOKEN", &Tokens::refreshToken},
    {"EXTRA_DATA", &Tokens::extraData},
}};

// 0600: read and write for the owner only.
const QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

std::runtime_error failure(const QString& text) { return std::runtime_error(text.toStdString()); }

}  // namespace

bool Tokens::isEmpty() const {
    for (const Field& f : kFields)
        if (!(this->*f.member).isEmpty()) return false;
    return true;
}

QString TokenStore::secretName() const {
    // The path is made absolute and cleaned, so different spellings of one file share one secret
    // name. For example, "a/../picasa.ini" run from /home/u gives
    // "tokens:/home/u/picasa.ini[tokens]".
    const QString where = usesFile() ? QDir::cleanPath(QFileInfo(key_).absoluteFilePath()) : serviceId_;
    return QStringLiteral("tokens:%1[%2]").arg(where, section_);
}

// A throwaway store with the same path and section yields the same secret name that save() used.
// The secret is removed before the file, so a file that cannot be deleted throws with its values
// already gone.
void TokenStore::removeFile(const QString& path, const QString& section) {
    TokenStore store;
    store.setKey(path);
    store.setSection(section);
    SecretStore::instance().remove(store.secretName());
    if (QFileInfo::exists(path) && !QFile::remove(path))
        throw failure(QStringLiteral("Cannot delete the token file %1.").arg(path));
}

Tokens TokenStore::load() const {
    SecretStore& store = SecretStore::instance();
    Tokens tokens;
    QJsonObject values;
    // A missing secret, or text that is not a JSON object, leaves values empty, so every token
    // loads empty.
    if (const auto blob = store.read(secretName())) values = QJsonDocument::fromJson(blob->toUtf8()).object();

    if (!usesFile()) {
        for (const Field& f : kFields) tokens.*f.member = values.value(f.name).toString();
        tokens.expiry = QDateTime::fromString(values.value("EXPIRES").toString(), Qt::ISODate);
        return tokens;
    }

    // A missing file loads no tokens even when the store still holds values; those values are then
    // dropped below.
    if (QFileInfo::exists(key_)) {
        QSettings ini(key_, QSettings::IniFormat);
        if (ini.status() != QSettings::NoError)
            throw failure(QStringLiteral("The token file %1 cannot be read.").arg(key_));
        ini.beginGroup(section_);
        for (const Field& f : kFields)
            if (ini.value(f.name).toString() == kMarker) tokens.*f.member = values.value(f.name).toString();
        tokens.expiry = QDateTime::fromString(ini.value("EXPIRES").toString(), Qt::ISODate);
    }
    // The file no longer names a value the store keeps: forget it there too.
    if (tokens.isEmpty() && !values.isEmpty()) store.remove(secretName());
    return tokens;
}

void TokenStore::save(const Tokens& tokens) const {
    SecretStore& store = SecretStore::instance();
    QJsonObject values;
    for (const Field& f : kFields)
        if (!(tokens.*f.member).isEmpty()) values.insert(f.name, tokens.*f.member);
    if (!usesFile() && tokens.expiry.isValid()) values.insert("EXPIRES", tokens.expiry.toString(Qt::ISODate));

    if (values.isEmpty())
        store.remove(secretName());
    else
        store.write(secretName(), QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact)));
    if (!usesFile()) return;

    // The file is created empty and set to 0600 before QSettings writes any token data into it.
    if (!QFileInfo::exists(key_)) {
        QFile f(key_);
        if (!f.open(QIODevice::WriteOnly))
            throw failure(QStringLiteral("Cannot create the token file %1: %2").arg(key_, f.errorString()));
        f.setPermissions(kOwnerOnly);
    }
    {
        QSettings ini(key_, QSettings::IniFormat);
        ini.beginGroup(section_);
        for (const Field& f : kFields)
            ini.setValue(f.name, (tokens.*f.member).isEmpty() ? QString() : kMarker);
        ini.setValue("EXPIRES", tokens.expiry.isValid() ? tokens.expiry.toString(Qt::ISODate) : QString());
        ini.endGroup();
        // Write errors show in status() only after sync(), so the check must come after it.
        ini.sync();
        if (ini.status() != QSettings::NoError)
            throw failure(QStringLiteral("Cannot write the token file %1.").arg(key_));
    }
    // Set again after the write, so the file ends 0600 even when it already existed with other
    // permissions.
    QFile::setPermissions(key_, kOwnerOnly);
}

}  // namespace quillon
