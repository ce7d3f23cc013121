#pragma once
// The cryptography between copies of the program (libsodium).
//
// Pairing runs CPace on ristretto255 with SHA-512 (the CFRG CPace draft, initiator-responder form):
// each side derives a secret generator from the password, a channel identifier naming both copies
// and a session id made of both copies' fresh nonces; each sends one share; both derive the same
// intermediate session key only when they hold the same password. An explicit key confirmation
// (HMAC-SHA-512 tags over each side's own share) follows, and only then is anything else read.
// Nothing on the wire lets a listener or a fake peer test a password guess offline: a share is a
// random group element whatever the password, and a tag can only be checked by someone who could
// compute the shared point, which needs the password *and* one side's secret scalar.
//
// After the exchange every byte travels in sealed records: a 4-byte big-endian length, then the
// ciphertext and its 16-byte tag (AES-256-GCM where the processor has AES instructions, else
// ChaCha20-Poly1305; the sender picks for its direction and names the cipher in its header). Each
// direction has its own key, derived from the session key, the direction and the cipher. A
// record's nonce is its number in the direction (counted on both sides, never sent), and the
// length is authenticated with it: a record that was changed, reordered, replayed, cut or injected
// fails to open and ends the connection. Records do not depend on each other, so large pictures
// are sealed and opened on several cores at once.
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quillon::tether {

// ---- the draft's building blocks (exposed for the known-answer tests) ----

QByteArray prependLen(const QByteArray& data);
QByteArray lvCat(std::initializer_list<QByteArray> parts);
// lv_cat(DSI, PRS, zero padding to the end of SHA-512's first block, CI, sid).
QByteArray generatorString(const QByteArray& dsi, const QByteArray& prs, const QByteArray& ci,
                           const QByteArray& sid);
// The encoded generator (32 bytes).
QByteArray calculateGenerator(const QByteArray& prs, const QByteArray& ci, const QByteArray& sid);
// scalar * point, or nullopt when the point does not decode or the result is the neutral element.
std::optional<QByteArray> scalarMultVfy(const QByteArray& scalar, const QByteArray& point);
QByteArray transcriptIr(const QByteArray& ya, const QByteArray& ada, const QByteArray& yb,
                        const QByteArray& adb);
QByteArray intermediateSessionKey(const QByteArray& sid, const QByteArray& k,
                                  const QByteArray& ya, const QByteArray& ada,
                                  const QByteArray& yb, const QByteArray& adb);
QByteArray sha512(const QByteArray& data);
// True when both are equal, in time independent of where they differ.
bool sameBytes(const QByteArray& a, const QByteArray& b);
QByteArray randomBytes(int n);
// Overwrites the bytes of a key or password copy before its memory is given back.
void wipe(QByteArray& secret);

// ---- one side of one exchange ----

class CPace {
public:
    enum class Role { Initiator, Responder };
    // `scalar` only for tests (known answers); otherwise a fresh random one.
    CPace(Role role, const QByteArray& password, const QByteArray& ci, const QByteArray& sid,
          const QByteArray& ownAd, const QByteArray& scalar = {});
    ~CPace();
    QByteArray share() const { return share_; }
    // Takes the other side's share; false when it is not a valid group element.
    bool receive(const QByteArray& remoteShare, const QByteArray& remoteAd);
    // After receive(): the tags of the key confirmation.
    QByteArray ownTag() const;
    bool remoteTagValid(const QByteArray& tag) const;
    // The two directions' record keys (32 bytes each): initiator to responder, and back.
    QByteArray sendKey() const;
    QByteArray receiveKey() const;

private:
    QByteArray directionKey(bool initiatorToResponder) const;
    Role role_;
    QByteArray sid_;
    QByteArray ci_;
    QByteArray ownAd_, remoteAd_;
    QByteArray scalar_;
    QByteArray share_, remoteShare_;
    QByteArray isk_;  // the session key (the draft's ISK bound to the channel identifier)
    QByteArray macKey_;
};

// ---- sealed records ----

// Plaintext per record at most: small enough that what one read from the socket brings holds
// several records to open at once.
constexpr int kSealedChunkBytes = 256 * 1024;
constexpr int kRecordTagBytes = 16;
constexpr int kRecordOverhead = 4 + kRecordTagBytes;  // length and tag

enum class RecordCipher { Aes256Gcm, ChaCha20Poly1305 };
// AES-256-GCM when this processor has AES and carry-less multiplication instructions.
RecordCipher preferredRecordCipher();

class SealWriter {
public:
    explicit SealWriter(const QByteArray& key, RecordCipher cipher = preferredRecordCipher());
    // The same for a key nobody else needs: it is wiped once the record key is made from it.
    explicit SealWriter(QByteArray&& key, RecordCipher cipher = preferredRecordCipher());
    ~SealWriter();
    // What the other side needs to open the records: the cipher's name.
    QByteArray header() const { return header_; }
    // Appends the records for `n` bytes (cut into chunks) to `out`, sealed on the calling thread.
    // False (nothing appended) when the cipher fails.
    bool seal(const char* data, qsizetype n, QByteArray& out);
    // For sealing records on several threads: numbers for `records` records, the first returned.
    quint64 reserve(qsizetype records);
    // Seals record `number` of `n` (at most kSealedChunkBytes) bytes into `record`, which has
    // room for n + kRecordOverhead bytes. Safe on any thread (only reads the key).
    bool sealRecord(quint64 number, const char* plain, int n, char* record) const;

private:
    QByteArray key_;
    RecordCipher cipher_;
    quint64 next_ = 0;  // the number of the next record
    QByteArray header_;
};

// The opening side of one direction: its key and the count of its records (the records
// themselves are read and placed by SealedReceiver, TetherPipeline.h).
class SealReader {
public:
    ~SealReader();
    // False when the header names no cipher of ours.
    bool init(const QByteArray& key, const QByteArray& header);
    // The same for a key nobody else needs: it is wiped once the record key is made from it.
    bool init(QByteArray&& key, const QByteArray& header);
    // The number of the next record on the wire.
    quint64 takeNumber() { return next_++; }
    // Opens one record (`record` holds its length, text and tag; the plaintext goes to `plain`).
    // Safe on any thread (only reads the key). False when it does not open.
    bool openRecord(quint64 number, char* record, int textLength, char* plain) const;

private:
    QByteArray key_;
    RecordCipher cipher_ = RecordCipher::Aes256Gcm;
    quint64 next_ = 0;
};

// ---- records sealed and opened while the owner goes on ----

// Jobs on the worker threads that seal or open records while the thread that owns the connection
// goes on reading and writing. When jobs end, `done` is called on the owner's thread (once for all
// that ended before it runs). The destructor waits for running jobs: they use the owner's buffers.
class RecordJobs {
public:
    RecordJobs(QObject* owner, std::function<void()> done);
    ~RecordJobs();
    RecordJobs(const RecordJobs&) = delete;
    RecordJobs& operator=(const RecordJobs&) = delete;
    // `job` returns false when its record could not be sealed or did not open.
    void start(std::function<bool()> job);
    int running() const;
    // True once any job returned false.
    bool failed() const;
    // While jobs of this owner run: runs one waiting job (any owner's) on the calling thread
    // instead of idling. False when there was none to run.
    bool helpOne();
    void waitAll();
    // Lets go of `bytes` on a worker: giving a large array's pages back to the system takes
    // longer than a socket turn.
    static void release(QByteArray bytes);

private:
    struct State;
    std::shared_ptr<State> state_;
};

// ---- how many failed password checks are allowed ----

// Token buckets of password checks, one per key (a source address or network), and optionally one
// shared by every key. A bucket holds `capacity` tokens and gains one every `refillMs`; a check
// takes one from its key's bucket and from the shared one, and gives it back when it succeeds; an
// empty bucket refuses new checks until a token is back. The table is bounded: full buckets are
// dropped, and when it is full the oldest entry goes. Nothing is keyed by what a peer claims to
// be. An empty key has no bucket of its own: only the shared one counts for it.
class FailureBudget {
public:
    using Clock = std::function<qint64()>;  // milliseconds
    explicit FailureBudget(int capacity = 10, qint64 refillMs = 6'000, int maxEntries = 1024);
    void setClock(Clock clock) { clock_ = std::move(clock); }
    // Adds the bucket that every check draws on, whatever its key.
    void setShared(int capacity, qint64 refillMs);
    bool allows(const QString& key) { return available(key) > 0; }
    // Whole tokens left for checks of `key`.
    int available(const QString& key);
    // Takes a token: a check is about to be made, or one failed.
    void recordFailure(const QString& key);
    // Gives back the token of a check that succeeded.
    void giveBack(const QString& key);
    int entries() const { return int(buckets_.size()); }
    // Milliseconds until `key` may try again (0: now).
    qint64 waitFor(const QString& key);

private:
    struct Bucket {
        double tokens = 0;
        qint64 stamp = 0;
    };
    struct Limits {
        int capacity = 0;
        qint64 refillMs = 1;
    };
    qint64 now() const;
    // The bucket of `key` brought up to `t`; null when it has none (or it just filled up again).
    Bucket* ownBucket(const QString& key, qint64 t);
    static void refill(Bucket& b, qint64 t, const Limits& limits);
    static qint64 wait(const Bucket& b, const Limits& limits);
    Limits limits_;
    int maxEntries_;
    Clock clock_;
    QHash<QString, Bucket> buckets_;
    std::optional<Limits> sharedLimits_;
    Bucket shared_;
};

}  // namespace quillon::tether
