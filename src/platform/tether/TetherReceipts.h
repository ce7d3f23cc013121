#pragma once
// Streams sent to other copies that wait for their receipt (internal to the tethering layer).
// The copy at the other end answers every resource it has taken in whole with a "received"
// control message, in the order the resources came; a stream counts as not received when its
// connection ends first, when the other copy says it could not deliver it, or when no answer
// comes within a time that grows with the bytes that had to go out before and with it.
#include <QHash>
#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>

namespace quillon::tether {

class Connection;

class Receipts : public QObject {
public:
    static constexpr int kDefaultBaseMs = 10'000;
    // The slowest network still expected to carry a picture: 1 MiB a second.
    static constexpr qint64 kMinBytesPerSecond = 1024 * 1024;

    explicit Receipts(QObject* parent = nullptr) : QObject(parent) {}

    // The time allowed besides the bytes' own (tests shorten it).
    void setBaseMs(int ms) { baseMs_ = qMax(1, ms); }
    int baseMs() const { return baseMs_; }

    // A stream of `bytes` was queued on `connection` behind `bytesAhead` bytes still to go out;
    // `done` runs once, with whether it was received.
    void expect(Connection* connection, qint64 bytesAhead, qint64 bytes,
                std::function<void(bool received)> done);
    // The other end answered for the oldest stream waiting on `connection`. False when none
    // waits: the other end is out of step.
    bool answered(Connection* connection, bool received);

private:
    struct Waiting {
        quint64 number = 0;
        std::function<void(bool)> done;  // empty once reported (timed out)
    };
    void ended(Connection* connection);
    void timedOut(Connection* connection, quint64 number);

    QHash<Connection*, std::deque<Waiting>> waiting_;
    quint64 next_ = 1;
    int baseMs_ = kDefaultBaseMs;
};

}  // namespace quillon::tether
