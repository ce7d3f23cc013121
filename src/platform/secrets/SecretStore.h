#pragma once
// Where secrets live: application secrets, OAuth tokens, the tethering password, mail passwords.
// Never logged, never shown, never in a file that others can read.
#include <QHash>
#include <QString>

#include <memory>
#include <optional>

namespace quillon {

class SecretStore {
public:
    virtual ~SecretStore() = default;
    virtual std::optional<QString> read(const QString& key) = 0;
    virtual void write(const QString& key, const QString& value) = 0;
    virtual void remove(const QString& key) = 0;

    QString readOr(const QString& key, const QString& fallback = {}) {
        return read(key).value_or(fallback);
    }

    // The program's store: the 0600 file at $QUILLON_SECRETS when that is set, else the desktop
    // keyring, falling back to a 0600 file in the user's config folder when no keyring answers.
    static SecretStore& instance();
    // Replaces the program's store (tests install an in-memory one). Null restores the default.
    static void setInstance(std::unique_ptr<SecretStore> store);
};

// A file that only its owner can read or write (0600), rewritten atomically on every change.
class FileSecretStore : public SecretStore {
public:
    explicit FileSecretStore(QString path);
    std::optional<QString> read(const QString& key) override;
    void write(const QString& key, const QString& value) override;
    void remove(const QString& key) override;
    QString path() const { return path_; }

private:
    QHash<QString, QString> load() const;
    void store(const QHash<QString, QString>& values) const;
    QString path_;
};

// The desktop keyring through QtKeychain (Secret Service on Linux); its insecure fallback stays off.
class KeyringSecretStore : public SecretStore {
public:
    explicit KeyringSecretStore(QString service);
    // True when a keyring answers on this machine.
    bool available();
    std::optional<QString> read(const QString& key) override;
    void write(const QString& key, const QString& value) override;
    void remove(const QString& key) override;

private:
    QString service_;
};

}  // namespace quillon
