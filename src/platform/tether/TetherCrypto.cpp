#include "platform/tether/TetherCrypto.h"

#include <QDateTime>
#include <QtEndian>

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <vector>
#include <stdexcept>

namespace quillon::tether {

namespace {

const QByteArray kDsi = QByteArrayLiteral("CPaceRistretto255");
constexpr int kShaBlockBytes = 128;  // SHA-512's input block

void ensureSodium() {
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw std::runtime_error("The cryptography library could not start.");
}

const unsigned char* u(const QByteArray& b) {
    return reinterpret_cast<const unsigned char*>(b.constData());
}
unsigned char* u(QByteArray& b) { return reinterpret_cast<unsigned char*>(b.data()); }

}  // namespace

QByteArray prependLen(const QByteArray& data) {
    QByteArray out;
    quint64 length = quint64(data.size());
    do {
        const quint8 low = quint8(length & 0x7f);
        length >>= 7;
        out.append(char(length ? (low | 0x80) : low));
    } while (length);
    return out + data;
}

QByteArray lvCat(std::initializer_list<QByteArray> parts) {
    QByteArray out;
    for (const QByteArray& p : parts) out += prependLen(p);
    return out;
}

QByteArray generatorString(const QByteArray& dsi, const QByteArray& prs, const QByteArray& ci,
                           const QByteArray& sid) {
    const qsizetype zpad = std::max<qsizetype>(
        0, kShaBlockBytes - 1 - prependLen(prs).size() - prependLen(dsi).size());
    return lvCat({dsi, prs, QByteArray(zpad, '\0'), ci, sid});
}

QByteArray sha512(const QByteArray& data) {
    ensureSodium();
    QByteArray out(crypto_hash_sha512_BYTES, Qt::Uninitialized);
    crypto_hash_sha512(u(out), u(data), quint64(data.size()));
    return out;
}

QByteArray calculateGenerator(const QByteArray& prs, const QByteArray& ci, const QByteArray& sid) {
    QByteArray genStr = generatorString(kDsi, prs, ci, sid);
    QByteArray hash = sha512(genStr);
    sodium_memzero(genStr.data(), size_t(genStr.size()));
    QByteArray g(crypto_core_ristretto255_BYTES, Qt::Uninitialized);
    crypto_core_ristretto255_from_hash(u(g), u(hash));
    sodium_memzero(hash.data(), size_t(hash.size()));
    return g;
}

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

QByteArray transcriptIr(const QByteArray& ya, const QByteArray& ada, const QByteArray& yb,
                        const QByteArray& adb) {
    return lvCat({ya, ada}) + lvCat({yb, adb});
}

QByteArray intermediateSessionKey(const QByteArray& sid, const QByteArray& k,
                                  const QByteArray& ya, const QByteArray& ada,
                                  const QByteArray& yb, const QByteArray& adb) {
    return sha512(lvCat({kDsi + "_ISK", sid, k}) + transcriptIr(ya, ada, yb, adb));
}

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
    if (scalar.isEmpty()) {
        scalar_.resize(crypto_core_ristretto255_SCALARBYTES);
        crypto_core_ristretto255_scalar_random(u(scalar_));
    } else {
        scalar_ = scalar;
    }
    QByteArray g = calculateGenerator(password, ci, sid);
    share_ = scalarMultVfy(scalar_, g).value_or(QByteArray());
    sodium_memzero(g.data(), size_t(g.size()));
    if (share_.isEmpty()) throw std::runtime_error("The key exchange could not start.");
    ci_ = ci;
}

CPace::~CPace() {
    for (QByteArray* secret : {&scalar_, &isk_, &macKey_})
        if (!secret->isEmpty()) sodium_memzero(secret->data(), size_t(secret->size()));
}

bool CPace::receive(const QByteArray& remoteShare, const QByteArray& remoteAd) {
    if (!isk_.isEmpty()) return false;
    std::optional<QByteArray> k = scalarMultVfy(scalar_, remoteShare);
    sodium_memzero(scalar_.data(), size_t(scalar_.size()));
    if (!k) return false;
    remoteShare_ = remoteShare;
    remoteAd_ = remoteAd;
    const bool initiator = role_ == Role::Initiator;
    isk_ = intermediateSessionKey(sid_, *k, initiator ? share_ : remoteShare_,
                                  initiator ? ownAd_ : remoteAd_,
                                  initiator ? remoteShare_ : share_,
                                  initiator ? remoteAd_ : ownAd_);
    sodium_memzero(k->data(), size_t(k->size()));
    macKey_ = sha512("CPaceMac" + sid_ + isk_);
    // The record keys are bound to the channel identifier (both copies' identities) once more.
    QByteArray isk = isk_;
    isk_ = sha512(lvCat({"quillon-tether session", ci_, isk}));
    sodium_memzero(isk.data(), size_t(isk.size()));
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

QByteArray CPace::ownTag() const {
    if (isk_.isEmpty()) return {};
    return hmac(macKey_, lvCat({share_, ownAd_}));
}

bool CPace::remoteTagValid(const QByteArray& tag) const {
    if (isk_.isEmpty()) return false;
    return sameBytes(tag, hmac(macKey_, lvCat({remoteShare_, remoteAd_})));
}

QByteArray CPace::directionKey(bool initiatorToResponder) const {
    QByteArray full = sha512(lvCat({"quillon-tether records",
                                    initiatorToResponder ? "initiator to responder"
                                                         : "responder to initiator",
                                    isk_}));
    QByteArray key = full.left(crypto_secretstream_xchacha20poly1305_KEYBYTES);
    sodium_memzero(full.data(), size_t(full.size()));
    return key;
}

QByteArray CPace::sendKey() const { return directionKey(role_ == Role::Initiator); }
QByteArray CPace::receiveKey() const { return directionKey(role_ != Role::Initiator); }

// ---- sealed records ----

struct SealWriter::State {
    crypto_secretstream_xchacha20poly1305_state s;
};
struct SealReader::State {
    crypto_secretstream_xchacha20poly1305_state s;
};

namespace {

constexpr int kAbytes = crypto_secretstream_xchacha20poly1305_ABYTES;
constexpr int kLaneHeaderBytes = crypto_secretstream_xchacha20poly1305_HEADERBYTES;

QByteArray laneKey(const QByteArray& key, int lane) {
    QByteArray full = sha512(lvCat({"quillon-tether lane", QByteArray::number(lane), key}));
    QByteArray out = full.left(crypto_secretstream_xchacha20poly1305_KEYBYTES);
    sodium_memzero(full.data(), size_t(full.size()));
    return out;
}

// One record's place: where its input is, where its output goes, and its lane.
struct Slot {
    const unsigned char* in;
    qsizetype inLength;
    unsigned char* out;
    int lane;
};

// Runs `work(lane)` for each lane that has places, on several threads when there are many.
template <typename Work>
bool acrossLanes(const std::vector<Slot>& places, Work work) {
    if (places.size() < 2) return places.empty() || work(places.front().lane);
    const int lanes = int(std::min<size_t>(places.size(), kSealLanes));
    std::vector<std::future<bool>> others;
    for (int i = 1; i < lanes; ++i)
        others.push_back(std::async(std::launch::async, work, places[size_t(i)].lane));
    bool ok = work(places.front().lane);
    for (auto& f : others) ok = f.get() && ok;
    return ok;
}

}  // namespace

SealWriter::SealWriter(const QByteArray& key) : lanes_(new State[kSealLanes]) {
    ensureSodium();
    if (key.size() != crypto_secretstream_xchacha20poly1305_KEYBYTES)
        throw std::invalid_argument("record key size");
    header_.resize(kStreamHeaderBytes);
    for (int lane = 0; lane < kSealLanes; ++lane) {
        QByteArray k = laneKey(key, lane);
        crypto_secretstream_xchacha20poly1305_init_push(
            &lanes_[lane].s, reinterpret_cast<unsigned char*>(header_.data()) + lane * kLaneHeaderBytes,
            u(k));
        sodium_memzero(k.data(), size_t(k.size()));
    }
}

SealWriter::~SealWriter() { sodium_memzero(lanes_.get(), sizeof(State) * kSealLanes); }

void SealWriter::seal(const char* data, qsizetype n, QByteArray& out) {
    const qsizetype records = std::max<qsizetype>(1, (n + kSealedChunkBytes - 1) / kSealedChunkBytes);
    const qsizetype start = out.size();
    out.resize(start + n + records * (4 + kAbytes));
    std::vector<Slot> places;
    qsizetype in = 0, at = start;
    for (qsizetype r = 0; r < records; ++r) {
        const qsizetype chunk = std::min<qsizetype>(kSealedChunkBytes, n - in);
        qToBigEndian(quint32(chunk + kAbytes), out.data() + at);
        places.push_back({reinterpret_cast<const unsigned char*>(data + in), chunk,
                         reinterpret_cast<unsigned char*>(out.data() + at + 4),
                         int((next_ + quint64(r)) % kSealLanes)});
        in += chunk;
        at += 4 + chunk + kAbytes;
    }
    next_ += quint64(records);
    acrossLanes(places, [&](int lane) {
        for (const Slot& slot : places) {
            if (slot.lane != lane) continue;
            unsigned long long written = 0;
            crypto_secretstream_xchacha20poly1305_push(
                &lanes_[lane].s, slot.out, &written, slot.in, quint64(slot.inLength), nullptr, 0,
                crypto_secretstream_xchacha20poly1305_TAG_MESSAGE);
        }
        return true;
    });
}

SealReader::SealReader() : lanes_(new State[kSealLanes]) {}
SealReader::~SealReader() { sodium_memzero(lanes_.get(), sizeof(State) * kSealLanes); }

bool SealReader::init(const QByteArray& key, const QByteArray& header) {
    ensureSodium();
    if (key.size() != crypto_secretstream_xchacha20poly1305_KEYBYTES ||
        header.size() != kStreamHeaderBytes)
        return false;
    for (int lane = 0; lane < kSealLanes; ++lane) {
        QByteArray k = laneKey(key, lane);
        const int ok = crypto_secretstream_xchacha20poly1305_init_pull(
            &lanes_[lane].s, u(header) + lane * kLaneHeaderBytes, u(k));
        sodium_memzero(k.data(), size_t(k.size()));
        if (ok != 0) return false;
    }
    return true;
}

void SealReader::compact() {
    // The unread tail to the front, by hand: the storage stays (removing from the front of a
    // QByteArray gives up the room there, and the next append then grows it anew).
    if (consumed_ == 0) return;
    const qsizetype tail = buffer_.size() - consumed_;
    std::memmove(buffer_.data(), buffer_.constData() + consumed_, size_t(tail));
    buffer_.resize(tail);
    consumed_ = 0;
}

void SealReader::append(const char* data, qsizetype n) {
    compact();
    buffer_.append(data, n);
}

void SealReader::readFrom(QIODevice& device) {
    const qint64 available = device.bytesAvailable();
    if (available <= 0 || spent_) return;
    compact();
    const qsizetype before = buffer_.size();
    buffer_.resize(before + qsizetype(available));
    const qint64 got = device.read(buffer_.data() + before, available);
    buffer_.resize(before + qsizetype(qMax<qint64>(got, 0)));
}

SealReader::Status SealReader::next(QByteArray& plain) {
    if (spent_) return Status::Refused;
    auto refuse = [this] {
        spent_ = true;
        buffer_.clear();
        consumed_ = 0;
        return Status::Refused;
    };
    // Every whole record that is in.
    std::vector<std::pair<qsizetype, quint32>> records;  // where, ciphertext length
    qsizetype at = consumed_, plainBytes = 0;
    while (buffer_.size() - at >= 4) {
        const quint32 length = qFromBigEndian<quint32>(buffer_.constData() + at);
        if (length < quint32(kAbytes) || length > quint32(kSealedChunkBytes + kAbytes))
            return refuse();
        if (buffer_.size() - at - 4 < qsizetype(length)) break;
        records.push_back({at + 4, length});
        plainBytes += qsizetype(length) - kAbytes;
        at += 4 + qsizetype(length);
    }
    if (records.empty()) {
        compact();
        return Status::NeedMore;
    }
    const qsizetype start = plain.size();
    plain.resize(start + plainBytes);
    std::vector<Slot> places;
    qsizetype out = start;
    for (size_t r = 0; r < records.size(); ++r) {
        places.push_back({reinterpret_cast<const unsigned char*>(buffer_.constData() + records[r].first),
                         qsizetype(records[r].second),
                         reinterpret_cast<unsigned char*>(plain.data() + out),
                         int((next_ + r) % kSealLanes)});
        out += qsizetype(records[r].second) - kAbytes;
    }
    const bool ok = acrossLanes(places, [&](int lane) {
        for (const Slot& slot : places) {
            if (slot.lane != lane) continue;
            unsigned long long opened = 0;
            unsigned char tag = 0;
            if (crypto_secretstream_xchacha20poly1305_pull(&lanes_[lane].s, slot.out, &opened, &tag,
                                                           slot.in, quint64(slot.inLength),
                                                           nullptr, 0) != 0 ||
                tag != crypto_secretstream_xchacha20poly1305_TAG_MESSAGE)
                return false;
        }
        return true;
    });
    if (!ok) {
        plain.resize(start);
        return refuse();
    }
    next_ += records.size();
    consumed_ = at;
    if (consumed_ == buffer_.size()) {
        buffer_.resize(0);  // keeps its storage for the next records
        consumed_ = 0;
    }
    return Status::Opened;
}

// ---- failure budget ----

FailureBudget::FailureBudget(int capacity, qint64 refillMs, int maxEntries)
    : capacity_(capacity), refillMs_(refillMs), maxEntries_(maxEntries) {}

qint64 FailureBudget::now() const {
    return clock_ ? clock_() : QDateTime::currentMSecsSinceEpoch();
}

void FailureBudget::refill(Bucket& b, qint64 t) const {
    if (t > b.stamp) b.tokens = std::min<double>(capacity_, b.tokens + double(t - b.stamp) / refillMs_);
    b.stamp = t;
}

bool FailureBudget::allows(const QString& key) { return waitFor(key) == 0; }

qint64 FailureBudget::waitFor(const QString& key) {
    auto it = buckets_.find(key);
    if (it == buckets_.end()) return 0;
    const qint64 t = now();
    refill(*it, t);
    if (it->tokens >= capacity_) {
        buckets_.erase(it);  // full again: nothing to remember
        return 0;
    }
    if (it->tokens >= 1) return 0;
    return qint64((1 - it->tokens) * refillMs_) + 1;
}

void FailureBudget::recordFailure(const QString& key) {
    const qint64 t = now();
    auto it = buckets_.find(key);
    if (it == buckets_.end()) {
        if (buckets_.size() >= maxEntries_) {
            // Drop every bucket that has filled up again; if none has, the most nearly full.
            for (auto b = buckets_.begin(); b != buckets_.end();) {
                refill(*b, t);
                b = b->tokens >= capacity_ ? buckets_.erase(b) : std::next(b);
            }
            if (buckets_.size() >= maxEntries_) {
                auto fullest = std::max_element(
                    buckets_.begin(), buckets_.end(),
                    [](const Bucket& a, const Bucket& b) { return a.tokens < b.tokens; });
                buckets_.erase(fullest);
            }
        }
        it = buckets_.insert(key, Bucket{double(capacity_), t});
    }
    refill(*it, t);
    it->tokens = std::max(0.0, it->tokens - 1);
}

}  // namespace quillon::tether
