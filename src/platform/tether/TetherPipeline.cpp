#include "platform/tether/TetherPipeline.h"

#include <QAbstractSocket>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <sys/socket.h>

namespace quillon::tether {

namespace {
// Sealing stays this far ahead of what the socket has taken.
constexpr qint64 kSealAhead = 8 * 1024 * 1024;
// Plaintext per batch of records written to the socket at once.
constexpr qint64 kBatchBytes = 1024 * 1024;
constexpr qsizetype kBatchAlloc = kBatchBytes + 8 * kRecordOverhead;
constexpr qsizetype kSpareBatches = kSealAhead / kBatchBytes + 2;
// Records read ahead while earlier ones are being opened.
constexpr int kSlots = 16;
// Records this small are opened at once on the thread that reads them (frame heads, control
// messages): cheaper than handing them to a worker and waiting for it.
constexpr int kOpenAtOnceBytes = 16 * 1024;
constexpr qsizetype kSlotBytes = kSealedChunkBytes + kRecordOverhead;
// Bytes moved to or from the system in one call before the thread's other work gets a turn (the
// system may take and bring them as fast as they are sealed and opened).
constexpr qint64 kTurnBytes = 4 * 1024 * 1024;

// The system's descriptor of a connected socket, to move records between the system and their
// buffers without a stop in the socket's own buffers on the way; -1 for any other device.
int connectedDescriptor(QIODevice& device) {
    auto* socket = qobject_cast<QAbstractSocket*>(&device);
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) return -1;
    return int(socket->socketDescriptor());
}
}  // namespace

// ---- sending ----

struct SealedSender::Batch {
    struct Record {
        const char* from;
        int n;
    };
    QList<QByteArray> keep;  // the plaintext its records are sealed from
    std::vector<Record> records;
    quint64 first = 0;  // the number of its first record
    QByteArray sealed;
    std::atomic<int> left{0};  // records still being sealed
};

SealedSender::SealedSender(QObject* owner, std::function<void()> wake,
                           std::unique_ptr<SealWriter> writer)
    : writer_(std::move(writer)), owner_(owner), wake_(wake), jobs_(owner, std::move(wake)) {}

SealedSender::~SealedSender() { jobs_.waitAll(); }

void SealedSender::queue(const QByteArray& piece) {
    if (piece.isEmpty()) return;
    queued_.append(piece);
    queuedBytes_ += piece.size();
}

QByteArray SealedSender::sealedBuffer(qsizetype bytes) {
    // One the socket has let go of, when there is one: its pages are already in memory.
    for (qsizetype i = 0; i < spare_.size(); ++i) {
        if (spare_[i].isDetached() && spare_[i].capacity() >= bytes) {
            QByteArray buffer = spare_.takeAt(i);
            buffer.resize(bytes);
            return buffer;
        }
    }
    QByteArray buffer;
    buffer.reserve(std::max(bytes, kBatchAlloc));
    buffer.resize(bytes);
    return buffer;
}

std::shared_ptr<SealedSender::Batch> SealedSender::takeBatch(qint64 limit) {
    auto batch = std::make_shared<Batch>();
    qint64 plainBytes = 0;
    // Records of `n` bytes of `piece` from `at` on, read in place (the batch keeps the piece).
    auto addRecords = [&](const QByteArray& piece, qsizetype at, qsizetype n) {
        batch->keep.append(piece);
        for (qsizetype done = 0; done < n;) {
            const int chunk = int(std::min<qsizetype>(kSealedChunkBytes, n - done));
            batch->records.push_back({piece.constData() + at + done, chunk});
            done += chunk;
        }
        plainBytes += n;
    };
    // Takes `n` more bytes of the first queued piece off the queue.
    auto consume = [&](qsizetype n) {
        queuedAt_ += n;
        queuedBytes_ -= n;
        if (queuedAt_ == queued_.first().size()) {
            queued_.removeFirst();
            queuedAt_ = 0;
        }
    };
    // What is left of a queued piece is small when it fits in one record.
    auto small = [&](qsizetype i) {
        return queued_.at(i).size() - (i == 0 ? queuedAt_ : 0) < kSealedChunkBytes;
    };
    while (!queued_.isEmpty() && plainBytes < limit) {
        if (!small(0) || queued_.size() == 1 || !small(1)) {
            // Straight from the piece (a picture's bytes are never copied), in whole records.
            const qsizetype n = std::min<qsizetype>(
                queued_.first().size() - queuedAt_,
                std::max<qsizetype>(kSealedChunkBytes,
                                    (limit - plainBytes) / kSealedChunkBytes * kSealedChunkBytes));
            addRecords(queued_.first(), queuedAt_, n);
            consume(n);
            continue;
        }
        // Small pieces that follow each other (a frame's head, control frames) share a record.
        // A large piece starts a record of its own, so the frame it belongs to is known (and
        // room made for it) as soon as the small record before it is opened.
        QByteArray plain;
        do {
            const qsizetype left = queued_.first().size() - queuedAt_;
            plain.append(queued_.first().constData() + queuedAt_, left);
            consume(left);
        } while (!queued_.isEmpty() && small(0) &&
                 plain.size() + queued_.first().size() <= kSealedChunkBytes);
        addRecords(plain, 0, plain.size());
    }
    qsizetype sealedBytes = 0;
    for (const auto& r : batch->records) sealedBytes += r.n + kRecordOverhead;
    batch->sealed = sealedBuffer(sealedBytes);
    batch->first = writer_->reserve(qsizetype(batch->records.size()));
    batch->left = int(batch->records.size());
    sealing_.push_back(batch);
    sealingBytes_ += batch->sealed.size();
    return batch;
}

void SealedSender::startBatch(const std::shared_ptr<Batch>& batch) {
    // Pointers taken here, once: the workers never touch the arrays themselves.
    char* to = batch->sealed.data();
    for (size_t r = 0; r < batch->records.size(); ++r) {
        const Batch::Record record = batch->records[r];
        jobs_.start([this, batch, record, to, number = batch->first + r] {
            const bool ok = writer_->sealRecord(number, record.from, record.n, to);
            batch->left.fetch_sub(1, std::memory_order_release);
            return ok;
        });
        to += record.n + kRecordOverhead;
    }
}

bool SealedSender::sealNow(Batch& batch) {
    char* to = batch.sealed.data();
    bool ok = true;
    for (size_t r = 0; r < batch.records.size(); ++r) {
        const Batch::Record record = batch.records[r];
        ok = ok && writer_->sealRecord(batch.first + r, record.from, record.n, to);
        to += record.n + kRecordOverhead;
    }
    batch.left = 0;
    return ok;
}

bool SealedSender::roomAhead(const QIODevice& socket) const {
    return outBytes_ + socket.bytesToWrite() + sealingBytes_ < kSealAhead;
}

bool SealedSender::writeOut(QIODevice& socket) {
    while (!out_.empty()) {
        // The socket's own bytes (the clear end of the exchange) go first.
        if (socket.bytesToWrite() > 0) return false;
        Out& out = out_.front();
        const qsizetype left = out.sealed.size() - out.taken;
        const int fd = connectedDescriptor(socket);
        ssize_t done = -1;
        if (fd >= 0) {
            do {
                done = ::send(fd, out.sealed.constData() + out.taken, size_t(left),
                              MSG_DONTWAIT | MSG_NOSIGNAL);
            } while (done < 0 && errno == EINTR);
            if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (!writable_ || writable_->socket() != fd) {
                    writable_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
                    QObject::connect(writable_.get(), &QSocketNotifier::activated,
                                     writable_.get(), [this] {
                                         writable_->setEnabled(false);
                                         wake_();
                                     });
                }
                writable_->setEnabled(true);
                return false;
            }
        }
        if (done < 0) {
            // Another device, or an error the socket meets again and reports: its buffer takes
            // the rest.
            socket.write(out.taken == 0 ? out.sealed : out.sealed.mid(out.taken));
            done = left;
        }
        out.taken += done;
        outBytes_ -= done;
        turnBytes_ += done;
        if (out.taken < out.sealed.size()) continue;
        if (out.sealed.capacity() <= kBatchAlloc && spare_.size() < kSpareBatches)
            spare_.append(std::move(out.sealed));
        out_.pop_front();
    }
    return true;
}

bool SealedSender::pump(QIODevice& socket) {
    if (jobs_.failed()) return false;
    turnBytes_ = 0;
    // When the socket waits for data, the first record is sealed right here, while the workers
    // start on the rest: a control message or the front of a picture goes out at once.
    std::shared_ptr<Batch> now;
    if (sealing_.empty() && out_.empty() && socket.bytesToWrite() == 0 && queuedBytes_ > 0)
        now = takeBatch(kSealedChunkBytes);
    for (bool more = true; more;) {
        while (queuedBytes_ > 0 && roomAhead(socket)) startBatch(takeBatch(kBatchBytes));
        if (now && !sealNow(*now)) return false;
        now.reset();
        // With nothing left for the system, this thread seals the next records too.
        while (!sealing_.empty() && out_.empty() && socket.bytesToWrite() == 0 &&
               sealing_.front()->left.load(std::memory_order_acquire) > 0 && jobs_.helpOne()) {
        }
        bool sealed = false;
        while (!sealing_.empty() && sealing_.front()->left.load(std::memory_order_acquire) == 0) {
            const std::shared_ptr<Batch> batch = sealing_.front();
            sealing_.pop_front();
            sealingBytes_ -= batch->sealed.size();
            outBytes_ += batch->sealed.size();
            out_.push_back({std::move(batch->sealed), 0});
            sealed = true;
            // The last records of a picture nobody else holds any more: its memory goes on a
            // worker.
            for (QByteArray& piece : batch->keep)
                if (piece.size() > kBatchBytes && piece.isDetached())
                    RecordJobs::release(std::move(piece));
        }
        // What the system took at once makes room for more sealing ahead: round again.
        more = writeOut(socket) && (sealed || (queuedBytes_ > 0 && roomAhead(socket)));
        if (more && turnBytes_ >= kTurnBytes && owner_) {
            QMetaObject::invokeMethod(owner_, wake_, Qt::QueuedConnection);  // the rest after
            break;
        }
    }
    return true;
}

bool SealedSender::flush(QIODevice& socket) {
    while (queuedBytes_ > 0) startBatch(takeBatch(queuedBytes_));
    jobs_.waitAll();
    if (!pump(socket)) return false;
    // What the system did not take yet waits in the socket's buffer, which the socket writes
    // before it closes.
    for (const Out& out : out_) socket.write(out.sealed.mid(out.taken));
    out_.clear();
    outBytes_ = 0;
    if (writable_) writable_->setEnabled(false);
    return true;
}

// ---- receiving ----

struct SealedReceiver::Slot {
    QByteArray bytes;                // one record: its length, text and tag
    std::atomic<bool> busy{false};   // being opened
};

SealedReceiver::SealedReceiver(QObject* owner, std::function<void()> wake)
    : jobs_(owner, std::move(wake)) {}

SealedReceiver::~SealedReceiver() { jobs_.waitAll(); }

bool SealedReceiver::init(const QByteArray& key, const QByteArray& header) {
    return key_.init(key, header);
}

bool SealedReceiver::init(QByteArray&& key, const QByteArray& header) {
    return key_.init(std::move(key), header);
}

void SealedReceiver::feed(const QByteArray& bytes) {
    fed_ = fed_.mid(fedAt_) + bytes;
    fedAt_ = 0;
}

qint64 SealedReceiver::read(QIODevice& device, char* to, qint64 n) {
    qint64 got = 0;
    if (fedAt_ < fed_.size()) {
        got = std::min<qint64>(n, fed_.size() - fedAt_);
        std::memcpy(to, fed_.constData() + fedAt_, size_t(got));
        fedAt_ += got;
        if (fedAt_ == fed_.size()) {
            fed_.clear();
            fedAt_ = 0;
        }
    }
    if (got < n) got += std::max<qint64>(0, device.read(to + got, n - got));
    // What the socket has not read into its own buffer yet comes straight from the system.
    if (got < n && device.bytesAvailable() == 0) {
        const int fd = connectedDescriptor(device);
        ssize_t r = 0;
        if (fd >= 0) {
            do {
                r = ::recv(fd, to + got, size_t(n - got), MSG_DONTWAIT);
            } while (r < 0 && errno == EINTR);
        }
        // The end of the stream or an error is left to the socket, which meets it too.
        if (r > 0) got += r;
    }
    return got;
}

SealedReceiver::Slot* SealedReceiver::freeSlot() {
    for (const auto& slot : slots_)
        if (!slot->busy.load(std::memory_order_acquire)) return slot.get();
    if (slots_.size() >= size_t(kSlots)) return nullptr;
    slots_.push_back(std::make_unique<Slot>());
    slots_.back()->bytes.resize(kSlotBytes);
    return slots_.back().get();
}

SealedReceiver::Status SealedReceiver::pump(QIODevice& device, QByteArray& plain) {
    Status status = Status::Waiting;
    qint64 taken = 0;
    yielded_ = false;
    while (!spent_) {
        if (jobs_.failed()) spent_ = true;
        if (!current_) {
            if (taken >= kTurnBytes) {
                yielded_ = true;
                return status;
            }
            current_ = freeSlot();
            if (!current_) {
                if (jobs_.helpOne()) continue;  // every buffer is being opened: help
                return status;
            }
            have_ = 0;
        }
        char* record = current_->bytes.data();
        if (have_ < 4) {
            have_ += read(device, record + have_, 4 - have_);
            if (have_ < 4) return status;
        }
        const quint32 length = qFromBigEndian<quint32>(record);
        if (length < quint32(kRecordTagBytes) ||
            length > quint32(kSealedChunkBytes + kRecordTagBytes)) {
            spent_ = true;
            break;
        }
        const qsizetype whole = 4 + qsizetype(length);
        if (have_ < whole) {
            have_ += read(device, record + have_, whole - have_);
            if (have_ < whole) return status;
        }
        taken += whole;
        // Opened at the end of `plain`, which must not move while records are opened into it.
        const int textLength = int(length) - kRecordTagBytes;
        const qsizetype at = plain.size();
        const bool fits = plain.isDetached() &&
                          plain.capacity() - plain.data_ptr().freeSpaceAtBegin() - at >= textLength;
        if (!fits) {
            if (!idle()) {
                if (jobs_.helpOne()) continue;
                return status;
            }
            plain.reserve(std::max<qsizetype>(at + textLength, 2 * plain.capacity()));
        }
        plain.resize(at + textLength);
        char* to = plain.data() + at;
        if (textLength <= kOpenAtOnceBytes) {
            current_ = nullptr;
            if (!key_.openRecord(key_.takeNumber(), record, textLength, to)) {
                spent_ = true;
                break;
            }
            status = Status::Started;
            continue;
        }
        Slot* slot = current_;
        current_ = nullptr;
        slot->busy.store(true, std::memory_order_relaxed);
        jobs_.start([this, slot, record, textLength, to, number = key_.takeNumber()] {
            const bool ok = key_.openRecord(number, record, textLength, to);
            slot->busy.store(false, std::memory_order_release);
            return ok;
        });
        status = Status::Started;
    }
    return Status::Refused;
}

}  // namespace quillon::tether
