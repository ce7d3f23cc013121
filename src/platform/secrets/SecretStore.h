#pragma once
// Where secrets live: application secrets, OAuth tokens, the tethering password, mail passwords.
// Never logged, never shown, never in a file that others can read.
#include <QHash>
#include <QString>

#include <functional>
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

// What the keyring store asks of a keyring: one operation at a time, answered later through `done`
// on the caller's thread. The real one is QtKeychain; tests put in a slow or failing one.
class KeyringBackend {
public:
    enum class Operation { Read, Write, Remove };
    enum class Status { Ok, NotFound, Failed };
    struct Result {
        Status status = Status::Failed;
        QString text;   // the value read
        QString error;  // why it failed
    };
    virtual ~KeyringBackend() = default;
    // Starts the operation. `done` may be called after the caller stopped waiting; it must be safe then.
    virtual void start(Operation operation, const QString& key, const QString& value,
                       std::function<void(const Result&)> done) = 0;
};

// The desktop keyring (QtKeychain: Secret Service on Linux); its insecure fallback stays off.
// A keyring that does not answer within the timeout (a locked keyring nobody unlocks) fails the
// call like any other error: nothing counts as written or read that the keyring did not confirm.
class KeyringSecretStore : public SecretStore {
public:
    static constexpr int kDefaultTimeoutMs = 10000;
    explicit KeyringSecretStore(QString service, std::unique_ptr<KeyringBackend> backend = {},
                                int timeoutMs = kDefaultTimeoutMs);
    ~KeyringSecretStore() override;
    // True when a keyring answers on this machine.
    bool available();
    std::optional<QString> read(const QString& key) override;
    void write(const QString& key, const QString& value) override;
    void remove(const QString& key) override;

private:
    KeyringBackend::Result run(KeyringBackend::Operation operation, const QString& key, const QString& value = {});
    QString service_;
    std::unique_ptr<KeyringBackend> backend_;
    int timeoutMs_;
};

}  // namespace quillon
