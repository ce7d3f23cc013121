#pragma once
// Sealed records on their way between the socket and the frames (internal to the tethering
// layer). The thread that owns a connection only moves bytes to and from the socket; the records
// are sealed and opened on the worker threads meanwhile, so a large picture travels about as fast
// as the socket carries it.
#include "platform/tether/TetherCrypto.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QSocketNotifier>

#include <atomic>
#include <deque>
#include <memory>
#include <vector>

namespace quillon::tether {

// Plaintext queued for the other side, sealed a little ahead of the socket and written in order.
class SealedSender {
public:
    // `wake` runs on the owner's thread when sealed records are ready to be written.
    SealedSender(QObject* owner, std::function<void()> wake, std::unique_ptr<SealWriter> writer);
    ~SealedSender();

    // The piece is shared, not copied.
    void queue(const QByteArray& piece);
    // Queued, being sealed or sealed, not yet taken by the system.
    qint64 pendingBytes() const { return queuedBytes_ + sealingBytes_ + outBytes_; }
    // Writes the records that are sealed, in order, and starts sealing what fits ahead of the
    // socket. False when the cipher failed.
    bool pump(QIODevice& socket);
    // Seals everything queued and writes it (waits for the workers); what the system does not
    // take at once is left in the socket's buffer. False when the cipher failed.
    bool flush(QIODevice& socket);

private:
    struct Batch;
    struct Out {
        QByteArray sealed;
        qsizetype taken = 0;  // by the system
    };
    // Hands sealed records to the system as far as it takes them now: straight from their
    // arrays, in a loop, rather than one array per event-loop turn through the socket's buffer.
    // False when the system takes no more for now (the owner is woken when it does).
    bool writeOut(QIODevice& socket);
    // Sealing may start on more: what is sealed or being sealed and not yet taken by the system
    // stays below the limit.
    bool roomAhead(const QIODevice& socket) const;
    // Takes up to about `limit` bytes of queued plaintext as the next records on the wire.
    std::shared_ptr<Batch> takeBatch(qint64 limit);
    void startBatch(const std::shared_ptr<Batch>& batch);
    bool sealNow(Batch& batch);
    QByteArray sealedBuffer(qsizetype bytes);

    std::unique_ptr<SealWriter> writer_;
    QList<QByteArray> queued_;  // plaintext waiting to be sealed
    qsizetype queuedAt_ = 0;    // how much of the first piece is taken
    qint64 queuedBytes_ = 0;
    std::deque<std::shared_ptr<Batch>> sealing_;  // in the order they go out
    qint64 sealingBytes_ = 0;
    std::deque<Out> out_;  // sealed, in order, not yet all taken by the system
    qint64 outBytes_ = 0;
    QObject* owner_;
    std::function<void()> wake_;
    std::unique_ptr<QSocketNotifier> writable_;  // while the system takes no more
    qint64 turnBytes_ = 0;                        // taken by the system in this pump()
    QList<QByteArray> spare_;  // sealed arrays to use again once the socket lets go of them
    RecordJobs jobs_;          // last: waited for before the rest goes
};

// Records read from the socket one by one and opened into the frames' buffer.
class SealedReceiver {
public:
    // `wake` runs on the owner's thread when records have been opened.
    SealedReceiver(QObject* owner, std::function<void()> wake);
    ~SealedReceiver();

    // False when the header names no cipher of ours.
    bool init(const QByteArray& key, const QByteArray& header);
    // The same for a key nobody else needs: it is wiped once it is taken.
    bool init(QByteArray&& key, const QByteArray& header);
    // Bytes that came in before, to be read ahead of the device's.
    void feed(const QByteArray& bytes);

    enum class Status { Waiting, Started, Refused };
    // Reads whole records and starts opening them, each at the end of `plain`, as far as the
    // record buffers and the room in `plain` allow. Started: at least one record is on its way;
    // Refused: a record is too large or one did not open (the receiver is then spent). Records
    // the socket has not read yet are read straight from the system.
    Status pump(QIODevice& device, QByteArray& plain);
    // pump() stopped after a few megabytes with more perhaps waiting, so the thread's other work
    // gets a turn: call it again from the event loop.
    bool yielded() const { return yielded_; }
    // No record is being opened: `plain` holds plaintext up to its size.
    bool idle() const { return jobs_.running() == 0; }
    bool failed() const { return spent_ || jobs_.failed(); }
    void waitIdle() { jobs_.waitAll(); }
    // Opens one waiting record on the calling thread; false when none waits.
    bool helpOne() { return jobs_.helpOne(); }

private:
    struct Slot;
    Slot* freeSlot();
    qint64 read(QIODevice& device, char* to, qint64 n);

    SealReader key_;
    QByteArray fed_;
    qsizetype fedAt_ = 0;
    std::vector<std::unique_ptr<Slot>> slots_;
    Slot* current_ = nullptr;  // the record being read
    qsizetype have_ = 0;       // how much of it is in
    bool spent_ = false;
    bool yielded_ = false;
    RecordJobs jobs_;  // last: waited for before the rest goes
};

}  // namespace quillon::tether
