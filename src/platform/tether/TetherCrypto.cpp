/*
 * Provides the tethering layer's cryptography: a CPace password-authenticated key exchange over
 * ristretto255 hashed with SHA-512 (libsodium), sealed records under AES-256-GCM or
 * ChaCha20-Poly1305 (OpenSSL), a small pool of threads that seal and open records, and a
 * token-bucket budget of failures. CPace derives a generator from the password, channel identifier
 * and session id, and multiplies it by a secret scalar to make its share. receive() turns the
 * remote share into an intermediate session key, from which come the MAC key for the confirmation
 * tags and one key per direction. Those direction keys go to SealWriter and SealReader, which
 * derive a per-cipher record key and use each record's number as its nonce. RecordJobs runs that
 * work on the shared Workers and posts one completion call back to its owner's thread, while
 * FailureBudget keeps refilling buckets per key plus an optional shared one.
 */
#include "platform/tether/TetherCrypto.h"

#include <QDateTime>
#include <QObject>
#include <QtEndian>

#include <openssl/evp.h>
#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>
#include <stdexcept>

namespace quillon::tether {

namespace {

// Domain separation string: the first length-prefixed part of the generator input and, with "_ISK"
// appended, of the intermediate session key input.
const QByteArray kDsi = QByteArrayLiteral("CPaceRistretto255");
constexpr int kShaBlockBytes = 128;  // SHA-512's input block

// sodium_init runs only once because of the function-local static; every later call rechecks the
// stored result, so a failed start throws on each use.
void ensureSodium() {
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw std::runtime_error("The cryptography library could not start.");
}

const unsigned char* u(const QByteArray& b) {
    return reinterpret_cast<const unsigned char*>(b.constData());
}
// The mutable overload goes through data(), so writes through it land in this array's own buffer.
unsigned char* u(QByteArray& b) { return reinterpret_cast<unsigned char*>(b.data()); }

// The length of a part as prependLen puts it in front: seven bits a byte, low bits first.
QByteArray lengthPrefix(qsizetype n) {
    // Example: n = 300 gives low 7 bits 44 with 2 left, so byte 0xAC (continuation bit set), then
    // 0x02. The do-while makes n = 0 a single 0x00 byte.
    QByteArray out;
    quint64 length = quint64(n);
    do {
        const quint8 low = quint8(length & 0x7f);
        length >>= 7;
        out.append(char(length ? (low | 0x80) : low));
    } while (length);
    return out;
}

// SHA-512 over parts fed one by one, so that no concatenation of secret parts is ever made (and
// left behind in freed memory). `lv` feeds a part with its length in front, as prependLen.
class Sha512Stream {
public:
    Sha512Stream() {
        ensureSodium();
        crypto_hash_sha512_init(&state_);
    }
    // The state holds hashed secret parts such as the password and the key, so it is zeroed when
    // the stream goes.
    ~Sha512Stream() { sodium_memzero(&state_, sizeof state_); }
    Sha512Stream(const Sha512Stream&) = delete;
    Sha512Stream& operator=(const Sha512Stream&) = delete;
    Sha512Stream& raw(const char* data, qsizetype n) {
        crypto_hash_sha512_update(&state_, reinterpret_cast<const unsigned char*>(data), quint64(n));
        return *this;
    }
    Sha512Stream& raw(const QByteArray& data) { return raw(data.constData(), data.size()); }
    // lv writes the prefix of the length `n`, then the bytes, matching what prependLen builds as
    // one array.
    Sha512Stream& lv(const char* data, qsizetype n) { return raw(lengthPrefix(n)).raw(data, n); }
    Sha512Stream& lv(const QByteArray& data) { return lv(data.constData(), data.size()); }
    // The digest, or its first `n` bytes.
    QByteArray finish(int n = crypto_hash_sha512_BYTES) {
        // The full 64-byte digest lands on the stack first and is zeroed once the requested prefix
        // is copied out.
        unsigned char digest[crypto_hash_sha512_BYTES];
        crypto_hash_sha512_final(&state_, digest);
        QByteArray out(reinterpret_cast<const char*>(digest), n);
        sodium_memzero(digest, sizeof digest);
        return out;
    }

private:
    crypto_hash_sha512_state state_;
};

// Zero padding that makes DSI, password and padding fill one 128-byte SHA-512 block. Example: the
// 17-byte DSI takes 18 bytes, an 8-byte password 9, so padding is 128-1-9-18 = 100; its one-byte
// prefix completes 128. A password too long for the block gets no padding.
qsizetype generatorPadding(const QByteArray& dsi, const QByteArray& prs) {
    return std::max<qsizetype>(0, kShaBlockBytes - 1 - prependLen(prs).size() -
                                      prependLen(dsi).size());
}

}  // namespace

// An empty array has nothing to zero, so data() is never asked for on it.
void wipe(QByteArray& secret) {
    if (!secret.isEmpty()) sodium_memzero(secret.data(), size_t(secret.size()));
}

QByteArray prependLen(const QByteArray& data) { return lengthPrefix(data.size()) + data; }

// Each part carries its own length, so moving bytes from one part to the next changes the result.
QByteArray lvCat(std::initializer_list<QByteArray> parts) {
    QByteArray out;
    for (const QByteArray& p : parts) out += prependLen(p);
    return out;
}

// The same parts, in the same order, that calculateGenerator feeds to SHA-512, built here as one
// array.
QByteArray generatorString(const QByteArray& dsi, const QByteArray& prs, const QByteArray& ci,
                           const QByteArray& sid) {
    return lvCat({dsi, prs, QByteArray(generatorPadding(dsi, prs), '\0'), ci, sid});
}

QByteArray sha512(const QByteArray& data) {
    ensureSodium();
    QByteArray out(crypto_hash_sha512_BYTES, Qt::Uninitialized);
    crypto_hash_sha512(u(out), u(data), quint64(data.size()));
    return out;
}

QByteArray calculateGenerator(const QByteArray& prs, const QByteArray& ci, const QByteArray& sid) {
    // The hash of generatorString(), fed part by part: the password is never copied.
    const QByteArray zpad(generatorPadding(kDsi, prs), '\0');
    // from_hash takes exactly the 64-byte digest, which is why finish() is called with its default
    // length.
    QByteArray hash = Sha512Stream().lv(kDsi).lv(prs).lv(zpad).lv(ci).lv(sid).finish();
    QByteArray g(crypto_core_ristretto255_BYTES, Qt::Uninitialized);
    crypto_core_ristretto255_from_hash(u(g), u(hash));
    wipe(hash);
    return g;
}

// Returns nullopt for a scalar or point of the wrong size, a point that does not decode, or a
// neutral result.
std::optional<QByteArray> scalarMultVfy(const QByteArray& scalar, const QByteArray& point) {
    ensureSodium();
    if (scalar.size() != crypto_scalarmult_ristretto255_SCALARBYTES ||
        point.size() != crypto_core_ristretto255_BYTES)
        return std::nullopt;
    QByteArray out(crypto_scalarmult_ristretto255_BYTES, Qt::Uninitialized);
    // Fails for a point that does not decode and for a neutral result.
    if (crypto_scalarmult_ristretto255(u(out), u(scalar), u(point)) != 0) return std::nullopt;
    return out;
}

// Initiator's share and data first, responder's second; the caller orders them so both sides build
// identical bytes.
QByteArray transcriptIr(const QByteArray& ya, const QByteArray& ada, const QByteArray& yb,
                        const QByteArray& adb) {
    return lvCat({ya, ada}) + lvCat({yb, adb});
}

QByteArray intermediateSessionKey(const QByteArray& sid, const QByteArray& k,
                                  const QByteArray& ya, const QByteArray& ada,
                                  const QByteArray& yb, const QByteArray& adb) {
    // lv_cat(DSI_ISK, sid, K) followed by the transcript, hashed without copying K.
    return Sha512Stream()
        .lv(kDsi + "_ISK")
        .lv(sid)
        .lv(k)
        .raw(transcriptIr(ya, ada, yb, adb))
        .finish();
}

// A size mismatch returns false at once; equal sizes compare in constant time through
// sodium_memcmp.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
    ensureSodium();
    return a.size() == b.size() && sodium_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

QByteArray randomBytes(int n) {
    ensureSodium();
    QByteArray out(n, Qt::Uninitialized);
    randombytes_buf(out.data(), size_t(n));
    return out;
}

// ---- CPace ----

CPace::CPace(Role role, const QByteArray& password, const QByteArray& ci, const QByteArray& sid,
             const QByteArray& ownAd, const QByteArray& scalar)
    : role_(role), sid_(sid), ownAd_(ownAd) {
    ensureSodium();
    // An empty scalar means a fresh random one; a given scalar is used as is, which makes the
    // share repeatable.
    if (scalar.isEmpty()) {
        scalar_.resize(crypto_core_ristretto255_SCALARBYTES);
        crypto_core_ristretto255_scalar_random(u(scalar_));
    } else {
        scalar_ = scalar;
    }
    QByteArray g = calculateGenerator(password, ci, sid);
    // A failed multiplication leaves the share empty, which the check below turns into an
    // exception.
    share_ = scalarMultVfy(scalar_, g).value_or(QByteArray());
    wipe(g);
    if (share_.isEmpty()) throw std::runtime_error("The key exchange could not start.");
    // Kept for receive(), which binds the session key to the channel identifier.
    ci_ = ci;
}

CPace::~CPace() {
    for (QByteArray* secret : {&scalar_, &isk_, &macKey_}) wipe(*secret);
}

bool CPace::receive(const QByteArray& remoteShare, const QByteArray& remoteAd) {
    // A second call returns false once the session key exists: each CPace object takes exactly one
    // remote share.
    if (!isk_.isEmpty()) return false;
    std::optional<QByteArray> k = scalarMultVfy(scalar_, remoteShare);
    // The scalar is wiped right after its one use, whether or not the remote share was valid.
    wipe(scalar_);
    if (!k) return false;
    remoteShare_ = remoteShare;
    remoteAd_ = remoteAd;
    // The initiator's values always go first in the transcript, whichever side computes, so both
    // reach the same key.
    const bool initiator = role_ == Role::Initiator;
    isk_ = intermediateSessionKey(sid_, *k, initiator ? share_ : remoteShare_,
                                  initiator ? ownAd_ : remoteAd_,
                                  initiator ? remoteShare_ : share_,
                                  initiator ? remoteAd_ : ownAd_);
    wipe(*k);
    // The MAC key comes from the unbound key; the tags of ownTag and remoteTagValid use it.
    macKey_ = Sha512Stream().raw("CPaceMac").raw(sid_).raw(isk_).finish();
    // The record keys are bound to the channel identifier (both copies' identities) once more.
    QByteArray bound = Sha512Stream().lv("quillon-tether session").lv(ci_).lv(isk_).finish();
    // The bound key replaces isk_, so the direction keys come from it, and a non-empty isk_ marks
    // that receive() succeeded.
    wipe(isk_);
    isk_ = std::move(bound);
    return true;
}

static QByteArray hmac(const QByteArray& key, const QByteArray& message) {
    crypto_auth_hmacsha512_state state;
    QByteArray out(crypto_auth_hmacsha512_BYTES, Qt::Uninitialized);
    crypto_auth_hmacsha512_init(&state, u(key), size_t(key.size()));
    crypto_auth_hmacsha512_update(&state, u(message), quint64(message.size()));
    crypto_auth_hmacsha512_final(&state, u(out));
    sodium_memzero(&state, sizeof state);
    return out;
}

// Empty until receive() has succeeded; the tag covers this side's share and associated data.
QByteArray CPace::ownTag() const {
    if (isk_.isEmpty()) return {};
    return hmac(macKey_, lvCat({share_, ownAd_}));
}

// Recomputes the tag the other side should have sent over its share and data, and compares in
// constant time.
bool CPace::remoteTagValid(const QByteArray& tag) const {
    if (isk_.isEmpty()) return false;
    return sameBytes(tag, hmac(macKey_, lvCat({remoteShare_, remoteAd_})));
}

// Labels differ per direction, so the initiator's send key equals the responder's receive key and
// the reverse.
QByteArray CPace::directionKey(bool initiatorToResponder) const {
    return Sha512Stream()
        .lv("quillon-tether records")
        .lv(initiatorToResponder ? "initiator to responder" : "responder to initiator")
        .lv(isk_)
        .finish(crypto_secretstream_xchacha20poly1305_KEYBYTES);
}

QByteArray CPace::sendKey() const { return directionKey(role_ == Role::Initiator); }
QByteArray CPace::receiveKey() const { return directionKey(role_ != Role::Initiator); }

// ---- sealed records ----

namespace {

// These names travel as the writer's header; SealReader::init accepts only these two.
const QByteArray kAesName = QByteArrayLiteral("aes256gcm");
const QByteArray kChaChaName = QByteArrayLiteral("chacha20poly1305");
constexpr int kNonceBytes = 12;
constexpr int kKeyBytes = 32;

QByteArray cipherName(RecordCipher cipher) {
    return cipher == RecordCipher::Aes256Gcm ? kAesName : kChaChaName;
}

// Hashing in the cipher name gives each cipher a different key from the same direction key.
QByteArray recordKey(const QByteArray& key, RecordCipher cipher) {
    return Sha512Stream().lv("quillon-tether record key").lv(cipherName(cipher)).lv(key).finish(kKeyBytes);
}

// A few threads that seal and open records beside the threads that own the connections. They
// live as long as the program and sleep while there is nothing to do.
class Workers {
public:
    static Workers& instance() {
        // Leaked on purpose through new: the detached threads keep using the object until the
        // program ends.
        static Workers* workers = new Workers;  // never destroyed: its threads may still sleep
        return *workers;
    }

    // Runs `job` on a worker (on the calling thread when there are none).
    void submit(std::function<void()> job) {
        // With no worker threads the job runs synchronously, before submit returns.
        if (threads_ == 0) {
            job();
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(std::move(job));
            // waiting_ mirrors the queue size so a looking-out worker can check it without taking
            // the lock.
            waiting_.store(int(queue_.size()), std::memory_order_relaxed);
        }
        wake_.notify_one();
    }

    // Runs the job that has waited longest on the calling thread; false when none waits.
    bool runOne() {
        std::function<void()> job;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (queue_.empty()) return false;
            job = std::move(queue_.front());
            queue_.pop_front();
            waiting_.store(int(queue_.size()), std::memory_order_relaxed);
        }
        job();
        return true;
    }

private:
    Workers() {
        const int cores = int(std::thread::hardware_concurrency());
        // A quarter of the cores, at least two where there are four: both ends of a connection
        // may run on one machine, beside other work.
        threads_ = cores < 4 ? 0 : std::clamp(cores / 4, 2, 4);
        for (int i = 0; i < threads_; ++i) std::thread([this] { loop(); }).detach();
    }

    void loop() {
        for (;;) {
            // Records come in runs (a picture's): a worker that has just done one looks out for
            // the next for a moment before it sleeps, as a sleeping thread can take longer to
            // wake than a record takes to seal, and the connection's thread would do it alone.
            const auto until = std::chrono::steady_clock::now() + kLookOut;
            while (waiting_.load(std::memory_order_relaxed) == 0 &&
                   std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                // The predicate guards against spurious wakes and against another worker having
                // already taken the job.
                wake_.wait(lock, [&] { return !queue_.empty(); });
                job = std::move(queue_.front());
                queue_.pop_front();
                waiting_.store(int(queue_.size()), std::memory_order_relaxed);
            }
            job();
        }
    }

    static constexpr std::chrono::microseconds kLookOut{500};
    std::atomic<int> waiting_{0};

    int threads_ = 0;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
};

// Seals or opens one record in place of `record` (its 4-byte length, the text, the tag).
// Sealing reads the plaintext from `plain`; opening writes it there. False when it does not open.
bool crypt(bool seal, RecordCipher cipher, const QByteArray& key, quint64 number,
           unsigned char* record, unsigned char* plain, int n) {
    // Nonce: four zero bytes, then the 64-bit record number in big-endian, so a writer never
    // repeats a nonce under one key.
    unsigned char nonce[kNonceBytes] = {};
    qToBigEndian(number, nonce + 4);
    // The cipher is looked up once and each thread keeps its context: both are costly to make
    // afresh for every record, and the look-up takes a lock that all threads share.
    static EVP_CIPHER* const aes = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
    static EVP_CIPHER* const chacha = EVP_CIPHER_fetch(nullptr, "ChaCha20-Poly1305", nullptr);
    // One context per thread, freed when the thread ends; reset below clears it between records.
    thread_local const std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> context(
        EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    EVP_CIPHER_CTX* ctx = context.get();
    const EVP_CIPHER* evp = cipher == RecordCipher::Aes256Gcm ? aes : chacha;
    // Fails when the context could not be made or the cipher could not be fetched.
    if (!ctx || !evp) return false;
    // Record layout: 4-byte length, `n` bytes of text, then the tag.
    unsigned char* text = record + 4;
    unsigned char* tag = text + n;
    int length = 0;
    // The output-less update feeds the 4-byte length as associated data, so a changed length fails
    // to open.
    bool ok = EVP_CipherInit_ex(ctx, evp, nullptr, nullptr, nullptr, seal ? 1 : 0) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_IVLEN, kNonceBytes, nullptr) == 1 &&
              EVP_CipherInit_ex(ctx, nullptr, nullptr, u(key), nonce, seal ? 1 : 0) == 1 &&
              EVP_CipherUpdate(ctx, nullptr, &length, record, 4) == 1;  // the length, authenticated
    if (ok && n > 0)
        ok = seal ? EVP_CipherUpdate(ctx, text, &length, plain, n) == 1
                  : EVP_CipherUpdate(ctx, plain, &length, text, n) == 1;
    // When opening, the expected tag is set before the final call, which is where a bad tag is
    // rejected.
    if (ok && !seal) ok = EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_TAG, kRecordTagBytes, tag) == 1;
    unsigned char rest[32];
    // These AEAD modes emit nothing at the end; any output here counts as failure.
    if (ok) ok = EVP_CipherFinal_ex(ctx, rest, &length) == 1 && length == 0;
    if (ok && seal) ok = EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_GET_TAG, kRecordTagBytes, tag) == 1;
    EVP_CIPHER_CTX_reset(ctx);  // wipes the key schedule; the context itself stays for the next
    return ok;
}

}  // namespace

// Uses AES-256-GCM when libsodium reports hardware support for it, otherwise ChaCha20-Poly1305.
RecordCipher preferredRecordCipher() {
    ensureSodium();
    return crypto_aead_aes256gcm_is_available() ? RecordCipher::Aes256Gcm
                                                : RecordCipher::ChaCha20Poly1305;
}

SealWriter::SealWriter(const QByteArray& key, RecordCipher cipher)
    : cipher_(cipher), header_(cipherName(cipher)) {
    ensureSodium();
    // Only 32-byte direction keys are accepted; anything else throws instead of sealing with a
    // wrong key.
    if (key.size() != kKeyBytes) throw std::invalid_argument("record key size");
    key_ = recordKey(key, cipher);
}

SealWriter::SealWriter(QByteArray&& key, RecordCipher cipher)
    : SealWriter(std::as_const(key), cipher) {
    // This overload also zeroes the caller's key once the record key has been derived.
    wipe(key);
}

SealWriter::~SealWriter() { wipe(key_); }

// Hands out consecutive record numbers; the counter only grows, so numbers are never reused, even
// after a failed seal.
quint64 SealWriter::reserve(qsizetype records) {
    const quint64 first = next_;
    next_ += quint64(records);
    return first;
}

bool SealWriter::sealRecord(quint64 number, const char* plain, int n, char* record) const {
    auto* to = reinterpret_cast<unsigned char*>(record);
    // The length prefix counts text plus tag but not its own four bytes.
    qToBigEndian(quint32(n + kRecordTagBytes), to);
    // Only read, though the cipher's interface does not say so.
    auto* from = reinterpret_cast<unsigned char*>(const_cast<char*>(plain));
    return crypt(true, cipher_, key_, number, to, from, n);
}

bool SealWriter::seal(const char* data, qsizetype n, QByteArray& out) {
    // Ceiling division with at least one record: 2.5 chunks give 3 records with a half chunk last,
    // and n = 0 gives one empty record.
    const qsizetype records = std::max<qsizetype>(1, (n + kSealedChunkBytes - 1) / kSealedChunkBytes);
    const qsizetype start = out.size();
    out.resize(start + n + records * kRecordOverhead);
    const quint64 first = reserve(records);
    for (qsizetype r = 0; r < records; ++r) {
        const qsizetype in = r * kSealedChunkBytes;
        const int chunk = int(std::min<qsizetype>(kSealedChunkBytes, n - in));
        if (!sealRecord(first + quint64(r), data + in, chunk,
                        out.data() + start + in + r * kRecordOverhead)) {
            // On failure the output goes back to its size before the call; the reserved numbers
            // stay used.
            out.resize(start);
            return false;
        }
    }
    return true;
}

SealReader::~SealReader() { wipe(key_); }

bool SealReader::init(const QByteArray& key, const QByteArray& header) {
    ensureSodium();
    if (key.size() != kKeyBytes) return false;
    // The header chooses the cipher. An unknown header or wrong key size returns false and leaves
    // key_ empty, so openRecord refuses every record.
    if (header == kAesName) cipher_ = RecordCipher::Aes256Gcm;
    else if (header == kChaChaName) cipher_ = RecordCipher::ChaCha20Poly1305;
    else return false;
    key_ = recordKey(key, cipher_);
    return true;
}

bool SealReader::init(QByteArray&& key, const QByteArray& header) {
    // Zeroes the caller's key whether or not init accepted it.
    const bool taken = init(std::as_const(key), header);
    wipe(key);
    return taken;
}

bool SealReader::openRecord(quint64 number, char* record, int textLength, char* plain) const {
    if (key_.size() != kKeyBytes) return false;  // never initialised
    return crypt(false, cipher_, key_, number, reinterpret_cast<unsigned char*>(record),
                 reinterpret_cast<unsigned char*>(plain), textLength);
}

// ---- records sealed and opened while the owner goes on ----

struct RecordJobs::State {
    // Shared through shared_ptr so jobs and queued calls can still reach it after RecordJobs is
    // gone.
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
    bool failed = false;
    bool posted = false;
    QObject* owner = nullptr;
    std::function<void()> done;
};

RecordJobs::RecordJobs(QObject* owner, std::function<void()> done)
    : state_(std::make_shared<State>()) {
    state_->owner = owner;
    state_->done = std::move(done);
}

RecordJobs::~RecordJobs() {
    // Waits for every job, then clears owner and done, so a call already queued finds no callback
    // and does nothing.
    waitAll();
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->owner = nullptr;
    state_->done = nullptr;
}

void RecordJobs::start(std::function<bool()> job) {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        // Counted before submit, so waitAll and helpOne see the job even when it runs
        // synchronously on this thread.
        ++state_->running;
    }
    Workers::instance().submit([state = state_, job = std::move(job)] {
        const bool ok = job();
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            if (!ok) state->failed = true;
            --state->running;
            // One call on the owner's thread stands for every job that ends before it runs.
            if (state->owner && !state->posted) {
                state->posted = true;
                QMetaObject::invokeMethod(
                    state->owner,
                    [state] {
                        std::function<void()> done;
                        {
                            std::lock_guard<std::mutex> lock(state->mutex);
                            // Cleared before done runs, so jobs that end during done post a fresh
                            // call.
                            state->posted = false;
                            done = state->done;
                        }
                        if (done) done();
                    },
                    Qt::QueuedConnection);
            }
        }
        // Wakes waitAll after running has dropped; the predicate there rechecks the count under
        // the lock.
        state->idle.notify_all();
    });
}

int RecordJobs::running() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->running;
}

bool RecordJobs::failed() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->failed;
}

bool RecordJobs::helpOne() {
    if (running() == 0) return false;
    // Runs whichever job has waited longest, which may belong to another RecordJobs.
    return Workers::instance().runOne();
}

void RecordJobs::release(QByteArray bytes) {
    // The last reference to the bytes is dropped on a worker, so freeing a large buffer happens
    // off the caller's thread when workers exist.
    Workers::instance().submit([bytes = std::move(bytes)]() mutable { bytes = QByteArray(); });
}

void RecordJobs::waitAll() {
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->idle.wait(lock, [&] { return state_->running == 0; });
}

// ---- failure budget ----

FailureBudget::FailureBudget(int capacity, qint64 refillMs, int maxEntries)
    : limits_{capacity, refillMs}, maxEntries_(maxEntries) {}

// Turns on the shared bucket, starting full at the current time.
void FailureBudget::setShared(int capacity, qint64 refillMs) {
    sharedLimits_ = Limits{capacity, refillMs};
    shared_ = Bucket{double(capacity), now()};
}

qint64 FailureBudget::now() const {
    return clock_ ? clock_() : QDateTime::currentMSecsSinceEpoch();
}

// Adds one token per refillMs, capped at capacity. Example: capacity 5, refillMs 1000, 2.5 tokens,
// 1500 ms later gives 4.0. When time has not advanced, no tokens come but the stamp still moves to
// `t`.
void FailureBudget::refill(Bucket& b, qint64 t, const Limits& limits) {
    if (t > b.stamp)
        b.tokens = std::min<double>(limits.capacity, b.tokens + double(t - b.stamp) / limits.refillMs);
    b.stamp = t;
}

qint64 FailureBudget::wait(const Bucket& b, const Limits& limits) {
    // Example: 0.25 tokens with refillMs 1000 waits 750 + 1 = 751 ms; the extra millisecond covers
    // the truncation.
    return b.tokens >= 1 ? 0 : qint64((1 - b.tokens) * limits.refillMs) + 1;
}

// A null result means the key counts as full: it has no bucket, or its bucket has just refilled
// and been forgotten.
FailureBudget::Bucket* FailureBudget::ownBucket(const QString& key, qint64 t) {
    auto it = key.isEmpty() ? buckets_.end() : buckets_.find(key);
    if (it == buckets_.end()) return nullptr;
    refill(*it, t, limits_);
    if (it->tokens >= limits_.capacity) {
        buckets_.erase(it);  // full again: nothing to remember
        return nullptr;
    }
    return &*it;
}

int FailureBudget::available(const QString& key) {
    const qint64 t = now();
    // With neither a shared bucket nor a key the result stays at the int maximum, that is, no
    // limit.
    int tokens = std::numeric_limits<int>::max();
    if (sharedLimits_) {
        refill(shared_, t, *sharedLimits_);
        tokens = int(shared_.tokens);
    }
    if (key.isEmpty()) return tokens;
    const Bucket* own = ownBucket(key, t);
    // Tokens truncate to whole ones: 0.9 tokens count as none available.
    return std::min(tokens, own ? int(own->tokens) : limits_.capacity);
}

qint64 FailureBudget::waitFor(const QString& key) {
    const qint64 t = now();
    qint64 ms = 0;
    if (sharedLimits_) {
        refill(shared_, t, *sharedLimits_);
        ms = wait(shared_, *sharedLimits_);
    }
    const Bucket* own = ownBucket(key, t);
    return own ? std::max(ms, wait(*own, limits_)) : ms;
}

void FailureBudget::recordFailure(const QString& key) {
    const qint64 t = now();
    // The shared bucket is charged even for an empty key; only the per-key part is skipped.
    if (sharedLimits_) {
        refill(shared_, t, *sharedLimits_);
        shared_.tokens = std::max(0.0, shared_.tokens - 1);
    }
    if (key.isEmpty()) return;
    auto it = buckets_.find(key);
    if (it == buckets_.end()) {
        if (buckets_.size() >= maxEntries_) {
            // Drop every bucket that has filled up again; if none has, the most nearly full.
            for (auto b = buckets_.begin(); b != buckets_.end();) {
                refill(*b, t, limits_);
                b = b->tokens >= limits_.capacity ? buckets_.erase(b) : std::next(b);
            }
            if (buckets_.size() >= maxEntries_) {
                auto fullest = std::max_element(
                    buckets_.begin(), buckets_.end(),
                    [](const Bucket& a, const Bucket& b) { return a.tokens < b.tokens; });
                // Evicts the bucket with most tokens, which forgets the smallest recorded debt.
                buckets_.erase(fullest);
            }
        }
        // A new key's bucket starts full, and the refill and subtraction below take one token from
        // it.
        it = buckets_.insert(key, Bucket{double(limits_.capacity), t});
    }
    refill(*it, t, limits_);
    it->tokens = std::max(0.0, it->tokens - 1);
}

void FailureBudget::giveBack(const QString& key) {
    const qint64 t = now();
    if (sharedLimits_) {
        refill(shared_, t, *sharedLimits_);
        // Returns a token to the shared bucket without going over its capacity.
        shared_.tokens = std::min<double>(sharedLimits_->capacity, shared_.tokens + 1);
    }
    auto it = key.isEmpty() ? buckets_.end() : buckets_.find(key);
    if (it == buckets_.end()) return;
    refill(*it, t, limits_);
    it->tokens += 1;
    // A bucket that is full again is forgotten, as ownBucket does; a key without a bucket gets
    // nothing back.
    if (it->tokens >= limits_.capacity) buckets_.erase(it);
}

}  // namespace quillon::tether
