#pragma once
// Where secrets live: application secrets, OAuth tokens, the tethering password, mail passwords.
// Never logged, never shown, never in a file that others can read.
#include <QHash>
#include <QString>
#include <QStringList>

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
    // Why the store cannot take secrets now (a keyring that does not answer or refuses, a damaged
    // file); empty when it can.
    virtual QString unavailableReason() const { return {}; }

    // The program's store: the 0600 file at $QUILLON_SECRETS when that is set, else the desktop
    // keyring (see makeSecretStore), or a 0600 file in the user's config folder where this
    // machine has no keyring service.
    static SecretStore& instance();
    // Replaces the program's store (tests install an in-memory one). Null restores the default.
    static void setInstance(std::unique_ptr<SecretStore> store);
    // A new store as instance() makes it by default.
    static std::unique_ptr<SecretStore> makeDefault();
};

// A file that only its owner can read or write (0600), rewritten atomically on every change.
class FileSecretStore : public SecretStore {
public:
    explicit FileSecretStore(QString path);
    std::optional<QString> read(const QString& key) override;
    void write(const QString& key, const QString& value) override;
    void remove(const QString& key) override;
    QString path() const { return path_; }
    QStringList keys() const;
    // Why the file cannot be read (damaged, unreadable); empty when it can.
    QString unavailableReason() const override;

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
    // NoKeyring: this machine has no keyring service at all.
    enum class Status { Ok, NotFound, Failed, NoKeyring };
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
// The keyring answers one call at a time, so while an earlier call is still unanswered a new one
// fails at once instead of waiting again; the keyring's first answer, however late, ends that.
class KeyringSecretStore : public SecretStore {
public:
    static constexpr int kDefaultTimeoutMs = 10000;
    explicit KeyringSecretStore(QString service, std::unique_ptr<KeyringBackend> backend = {},
                                int timeoutMs = kDefaultTimeoutMs);
    ~KeyringSecretStore() override;
    // True when a keyring answers on this machine.
    bool available();
    enum class Probe { Answered, NoAnswer, Refused, NoKeyring };
    // Asks the keyring once: it answered, it did not answer within the wait (a locked keyring
    // whose unlock prompt is still open), it refused (unlock denied, or any other error), or it
    // answered that there is no keyring service at all. While it is silent or refusing,
    // unavailableReason() tells the user that secrets stay where they are.
    Probe probe();
    QString unavailableReason() const override;
    std::optional<QString> read(const QString& key) override;
    void write(const QString& key, const QString& value) override;
    void remove(const QString& key) override;

private:
    // What the keyring's answers tell, shared with the answers that come after a wait gave up.
    struct Answers {
        int unanswered = 0;  // calls started and not answered yet
        QString refusal;     // the keyring's error in its last answer; empty when it took the call
    };
    KeyringBackend::Result run(KeyringBackend::Operation operation, const QString& key, const QString& value = {});
    KeyringBackend::Result noAnswer() const;
    QString service_;
    std::unique_ptr<KeyringBackend> backend_;
    int timeoutMs_;
    std::shared_ptr<Answers> answers_ = std::make_shared<Answers>();
};

// The program's store as chosen at start. `keyring` is null where this machine has no keyring
// service (no session bus, or no keyring on it). A keyring that answers its probe (within `waitMs`)
// is the store, and the secrets found in the file store at `filePath` (left there by a run without
// a keyring) move into it. A keyring that does not answer or refuses is still the store: it is only
// locked, and the secrets stay where they are until it takes them. Only where no keyring exists
// (or the keyring says there is none) is the file store used.
std::unique_ptr<SecretStore> makeSecretStore(std::unique_ptr<KeyringBackend> keyring, const QString& filePath,
                                             int waitMs = KeyringSecretStore::kDefaultTimeoutMs);

}  // namespace quillon
