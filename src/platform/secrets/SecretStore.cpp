/*
 * Chooses and implements the program's secret store. makeDefault takes a file at $QUILLON_SECRETS
 * when set; otherwise it uses the keyring through QtKeychain when the session bus carries one, or
 * else a file in the config folder. makeSecretStore probes the keyring and, when it answers, moves
 * the file's secrets into it. FileSecretStore reloads the whole JSON file on every call and
 * rewrites it whole on every change. KeyringSecretStore turns asynchronous keyring jobs into
 * blocking calls by waiting in a local event loop with a timeout. It shares an Answers record with
 * the callbacks, so an answer that comes after the wait gave up still updates its counts.
 */
#include "platform/secrets/SecretStore.h"

#include <qt6keychain/keychain.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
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

// Rounds up to whole seconds: 10000 gives 10, 1500 gives 2, 1 gives 1.
int waitSeconds(int ms) { return (ms + 999) / 1000; }

// A function-local static, so the holder exists at first use. instance() fills it lazily, and
// setInstance replaces it.
std::unique_ptr<SecretStore>& holder() {
    static std::unique_ptr<SecretStore> s;
    return s;
}

// QtKeychain's jobs. A job deletes itself when it ends, also when nobody waits for it any more.
class QtKeychainBackend : public KeyringBackend {
public:
    explicit QtKeychainBackend(QString service) : service_(std::move(service)) {}
    // Builds one QtKeychain job for the operation, keyed by `key` under service_. Only a write
    // carries `value`.
    void start(Operation operation, const QString& key, const QString& value,
               std::function<void(const Result&)> done) override {
        QKeychain::Job* job = nullptr;
        switch (operation) {
        case Operation::Read:
            job = new QKeychain::ReadPasswordJob(service_);
            break;
        case Operation::Write: {
            auto* write = new QKeychain::WritePasswordJob(service_);
            write->setTextData(value);
            job = write;
            break;
        }
        case Operation::Remove:
            job = new QKeychain::DeletePasswordJob(service_);
            break;
        }
        // With the fallback off, a machine without a keyring makes the job fail instead of storing
        // the secret in plain text.
        job->setInsecureFallback(false);
        job->setAutoDelete(true);
        job->setKey(key);
        // Maps the job's outcome onto Result. NoError gives Ok (with the text only for reads),
        // EntryNotFound gives NotFound, and NoBackendAvailable gives NoKeyring. Any other error
        // keeps Result's default Failed status with the job's message.
        QObject::connect(job, &QKeychain::Job::finished, job, [done = std::move(done), operation](QKeychain::Job* j) {
            Result r;
            if (j->error() == QKeychain::NoError) {
                r.status = Status::Ok;
                if (operation == Operation::Read) r.text = static_cast<QKeychain::ReadPasswordJob*>(j)->textData();
            } else if (j->error() == QKeychain::EntryNotFound) {
                r.status = Status::NotFound;
            } else if (j->error() == QKeychain::NoBackendAvailable) {
                r.status = Status::NoKeyring;
                r.error = j->errorString();
            } else {
                r.error = j->errorString();
            }
            done(r);
        });
        // start() returns at once; `done` runs later from the job's finished signal.
        job->start();
    }

private:
    QString service_;
};

// Whether the session bus has a keyring on it (running, or started on demand): the Secret Service
// or KWallet. QtKeychain reports a bus without one as an unknown error, not as "no keyring".
bool keyringOnSessionBus() {
    // Without a bus address there is no session bus to ask, so there is no keyring.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return false;
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return false;
    // The Secret Service name and the KWallet daemon names of several generations. Any one of them
    // is enough.
    static const QStringList names = {QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd6"),
                                      QStringLiteral("org.kde.kwalletd5"), QStringLiteral("org.kde.kwalletd")};
    // Asked once before the loop. An invalid reply only skips the on-demand check, and the
    // running-service check still applies.
    const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
    for (const QString& name : names) {
        // A name counts when its service runs now or when the bus can start it on demand.
        if (bus.interface()->isServiceRegistered(name).value()) return true;
        if (activatable.isValid() && activatable.value().contains(name)) return true;
    }
    return false;
}

}  // namespace

std::unique_ptr<SecretStore> makeSecretStore(std::unique_ptr<KeyringBackend> keyring, const QString& filePath,
                                             int waitMs) {
    // A null keyring means the machine has none, so the file is the store and nothing is probed.
    if (!keyring) return std::make_unique<FileSecretStore>(filePath);
    auto store = std::make_unique<KeyringSecretStore>(QStringLiteral("Quillon"), std::move(keyring), waitMs);
    switch (store->probe()) {
    // Only a definite "no keyring" falls back to the file. Silence or refusal keeps the keyring,
    // so secrets are not written to the file while the keyring is merely locked.
    case KeyringSecretStore::Probe::NoKeyring: return std::make_unique<FileSecretStore>(filePath);
    case KeyringSecretStore::Probe::NoAnswer:
    case KeyringSecretStore::Probe::Refused: return store;
    case KeyringSecretStore::Probe::Answered: break;
    }
    // Each secret leaves the file only once the keyring confirmed it; one it refuses stays there
    // (and is tried again at the next start).
    try {
        // An unreadable or damaged file, or a keyring write that throws, ends the move. What moved
        // is gone from the file, the rest stays there, and start-up goes on.
        FileSecretStore file(filePath);
        for (const QString& key : file.keys()) {
            // The write comes first: if it throws, the secret is still in the file.
            store->write(key, file.readOr(key));
            file.remove(key);
        }
    } catch (const std::exception&) {
    }
    return store;
}

std::unique_ptr<SecretStore> SecretStore::makeDefault() {
    const QByteArray env = qgetenv("QUILLON_SECRETS");
    // The variable's bytes are taken as a path in the local 8-bit encoding.
    if (!env.isEmpty()) return std::make_unique<FileSecretStore>(QString::fromLocal8Bit(env));
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    // Used when Qt reports no writable config location.
    if (dir.isEmpty()) dir = QDir::homePath() + "/.config/Quillon";
    std::unique_ptr<KeyringBackend> keyring;
    if (keyringOnSessionBus()) keyring = std::make_unique<QtKeychainBackend>(QStringLiteral("Quillon"));
    // For example, with dir "/home/u/.config/Quillon" the file is
    // "/home/u/.config/Quillon/secrets".
    return makeSecretStore(std::move(keyring), dir + "/secrets");
}

// Made on the first call. After setInstance(nullptr) empties the holder, the next call makes the
// default store again.
SecretStore& SecretStore::instance() {
    auto& s = holder();
    if (!s) s = makeDefault();
    return *s;
}

void SecretStore::setInstance(std::unique_ptr<SecretStore> store) { holder() = std::move(store); }

// --- file -----------------------------------------------------------------------------------
FileSecretStore::FileSecretStore(QString path) : path_(std::move(path)) {}

// A missing file is an empty store. A file that cannot be opened, or that is not a JSON object,
// throws. Non-string values read as empty strings.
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
    // Creates the parent folder, which is needed on first use.
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QJsonObject o;
    for (auto it = values.begin(); it != values.end(); ++it) o.insert(it.key(), it.value());
    QSaveFile f(path_);
    // While the umask is 0077, QSaveFile's temporary file is created without group or other
    // access. The old mask is restored whether or not the open succeeded.
    const mode_t old = ::umask(0077);
    const bool opened = f.open(QIODevice::WriteOnly);
    ::umask(old);
    if (!opened)
        throw std::runtime_error(
            ("Cannot write the secret store " + path_ + ": " + f.errorString()).toStdString());
    ::fchmod(f.handle(), 0600);
    f.write(QJsonDocument(o).toJson(QJsonDocument::Compact));
    // commit() replaces the old file only now, so a failed write leaves the previous file whole.
    if (!f.commit())
        throw std::runtime_error(
            ("Cannot write the secret store " + path_ + ": " + f.errorString()).toStdString());
}

QStringList FileSecretStore::keys() const { return load().keys(); }

// Tries a full load and returns its error text; an empty string means the file can be read.
QString FileSecretStore::unavailableReason() const {
    try {
        load();
        return {};
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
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
    // The file is rewritten only when the key was present, so removing an absent key neither
    // touches nor creates it.
    if (values.remove(key) > 0) store(values);
}

// --- keyring --------------------------------------------------------------------------------
KeyringSecretStore::KeyringSecretStore(QString service, std::unique_ptr<KeyringBackend> backend, int timeoutMs)
    : service_(std::move(service)), backend_(std::move(backend)), timeoutMs_(timeoutMs) {
    // Without a given backend the store talks to QtKeychain under its own service name.
    if (!backend_) backend_ = std::make_unique<QtKeychainBackend>(service_);
}

KeyringSecretStore::~KeyringSecretStore() = default;

// Waits for the keyring in a local loop that takes no user input. A late answer lands in the
// shared state after the wait gave up: its value is dropped, but it tells that the keyring answers.
KeyringBackend::Result KeyringSecretStore::run(KeyringBackend::Operation operation, const QString& key,
                                               const QString& value) {
    // The keyring takes one call at a time: behind an unanswered one, a new call would only wait.
    if (answers_->unanswered > 0) return noAnswer();
    // Shared with the callback only through a weak pointer. After run() returns, the Wait is
    // destroyed, and a late answer finds nothing to fill.
    struct Wait {
        bool finished = false;
        KeyringBackend::Result result;
        QEventLoop loop;
    };
    auto wait = std::make_shared<Wait>();
    std::weak_ptr<Wait> weak = wait;
    // Raised before start(), so an answer given synchronously inside start() brings it back to
    // zero.
    ++answers_->unanswered;
    // answers is captured by shared_ptr, so a late answer can still lower the count and set the
    // refusal.
    backend_->start(operation, key, value, [weak, answers = answers_](const KeyringBackend::Result& r) {
        --answers->unanswered;
        // NotFound counts as the keyring taking the call: it answered and only lacked the entry.
        const bool took = r.status == KeyringBackend::Status::Ok || r.status == KeyringBackend::Status::NotFound;
        // Any taken call clears the refusal. A failure without text becomes "no reason given", so
        // a failure never leaves the refusal empty.
        answers->refusal = took ? QString() : r.error.isEmpty() ? QStringLiteral("no reason given") : r.error;
        if (auto w = weak.lock()) {
            w->finished = true;
            w->result = r;
            w->loop.quit();
        }
    });
    // When the backend answered inside start(), the result is already there and no loop runs.
    if (!wait->finished) {
        // The timer's context is the loop, so its quit goes to this wait's loop and to no other.
        QTimer::singleShot(timeoutMs_, &wait->loop, &QEventLoop::quit);
        // Timers and socket events keep running during the wait; only user input is held back.
        wait->loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // On a timeout, unanswered stays raised until the backend answers, so later calls return
    // noAnswer() at once.
    return wait->finished ? wait->result : noAnswer();
}

// The status is Failed (the default). For example, a 10000 ms timeout gives "within 10 s".
KeyringBackend::Result KeyringSecretStore::noAnswer() const {
    KeyringBackend::Result r;
    r.error = "the keyring did not answer within " + QString::number(waitSeconds(timeoutMs_)) + " s (is it locked?)";
    return r;
}

// Silence is reported before refusal, because while a call is unanswered the last refusal may be
// out of date.
QString KeyringSecretStore::unavailableReason() const {
    if (answers_->unanswered > 0)
        return QStringLiteral("The keyring did not answer within %1 s (is it locked?): the secrets stay in "
                              "Quillon.ini until it answers.")
            .arg(waitSeconds(timeoutMs_));
    if (!answers_->refusal.isEmpty())
        return QStringLiteral("The keyring refused access (%1): the secrets stay in Quillon.ini until it takes them.")
            .arg(answers_->refusal);
    return {};
}

KeyringSecretStore::Probe KeyringSecretStore::probe() {
    // Only the real QtKeychain backend is short-cut without a bus address; other backends are
    // always asked.
    if (dynamic_cast<QtKeychainBackend*>(backend_.get()) && qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return Probe::NoKeyring;
    // Reads a key nobody writes. Both a value and NotFound prove that the keyring answers.
    const auto r = run(KeyringBackend::Operation::Read, "__probe__");
    // Checked before the status: a timeout and a refusal both come back Failed, and only the open
    // count tells them apart.
    if (answers_->unanswered > 0) return Probe::NoAnswer;
    switch (r.status) {
    case KeyringBackend::Status::Ok:
    case KeyringBackend::Status::NotFound: return Probe::Answered;
    case KeyringBackend::Status::NoKeyring: return Probe::NoKeyring;
    case KeyringBackend::Status::Failed: break;
    }
    return Probe::Refused;
}

// For example, a probe that times out or is refused gives false here, even though makeSecretStore
// keeps such a keyring as the store.
bool KeyringSecretStore::available() { return probe() == Probe::Answered; }

// An absent key gives nullopt. A timeout, refusal or missing keyring throws with the keyring's
// reason.
std::optional<QString> KeyringSecretStore::read(const QString& key) {
    const auto r = run(KeyringBackend::Operation::Read, key);
    if (r.status == KeyringBackend::Status::NotFound) return std::nullopt;
    if (r.status != KeyringBackend::Status::Ok)
        throw std::runtime_error(("Cannot read from the keyring: " + r.error).toStdString());
    return r.text;
}

// Anything but Ok throws, so a write counts as done only once the keyring confirmed it.
void KeyringSecretStore::write(const QString& key, const QString& value) {
    const auto r = run(KeyringBackend::Operation::Write, key, value);
    if (r.status != KeyringBackend::Status::Ok)
        throw std::runtime_error(("Cannot write to the keyring: " + r.error).toStdString());
}

// NotFound is success here: the key is gone either way.
void KeyringSecretStore::remove(const QString& key) {
    const auto r = run(KeyringBackend::Operation::Remove, key);
    if (r.status != KeyringBackend::Status::Ok && r.status != KeyringBackend::Status::NotFound)
        throw std::runtime_error(("Cannot remove from the keyring: " + r.error).toStdString());
}

}  // namespace quillon
