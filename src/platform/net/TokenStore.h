#pragma once
// Where a cloud client keeps its tokens between runs.
//
// The token file (an ini file named by the window, e.g. picasa.ini, section "tokens") keeps the six
// keys ACCESS_TOKEN, AUTH_TOKEN, ACCESS_TOKEN_SECRET, AUTH_TOKEN_SECRET, REFRESH_TOKEN, EXTRA_DATA,
// but never their values: a key holds "secret-store" when a value is kept, else nothing, and
// EXPIRES holds the access token's expiry. The values themselves live in the SecretStore, under
// "tokens:<absolute file path>[<section>]". The file decides: a missing file, section or empty key
// loads as no token (and drops what the store kept for it), so emptying or deleting the file signs
// the client out, as it always did. The file is created 0600.
// Without a file name the tokens live in the SecretStore only, under "tokens:<service>[<section>]".
#include <QDateTime>
#include <QString>

namespace quillon {

struct Tokens {
    QString accessToken;
    QString authToken;
    QString accessTokenSecret;
    QString authTokenSecret;
    QString refreshToken;
    QString extraData;
    QDateTime expiry;  // invalid when unknown

    bool isEmpty() const;
    bool operator==(const Tokens&) const = default;
};

class TokenStore {
public:
    enum class Location { IniFile, SecretStoreOnly };

    explicit TokenStore(QString serviceId = {}) : serviceId_(std::move(serviceId)) {}

    void setKey(const QString& filePath) { key_ = filePath; }
    QString key() const { return key_; }
    void setSection(const QString& section) { section_ = section; }
    QString section() const { return section_; }
    void setLocation(Location location) { location_ = location; }
    Location location() const { return location_; }

    Tokens load() const;
    // Writes every key (creating the file); empty values are written as empty.
    void save(const Tokens& tokens) const;
    void clear() const { save(Tokens{}); }

    // The name under which the secret store keeps the values.
    QString secretName() const;

    // Deletes the token file at `path` and what the secret store keeps for its `section`.
    static void removeFile(const QString& path, const QString& section = QStringLiteral("tokens"));

private:
    bool usesFile() const { return location_ == Location::IniFile && !key_.isEmpty(); }

    QString serviceId_;
    QString key_;
    QString section_ = QStringLiteral("tokens");
    Location location_ = Location::IniFile;
};

}  // namespace quillon
