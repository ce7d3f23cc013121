#pragma once
// Streams sent to other copies that wait for their receipt (internal to the tethering layer).
// The copy at the other end answers every resource it has taken in whole with a "received"
// control message, in the order the resources came; a stream counts as not received when its
// connection ends first, when the other copy says it could not deliver it, or when the other
// copy stops taking what is sent: nothing taken and no receipt for a while. However slow the
// network, a stream whose bytes are still being taken is not given up.
#include <QHash>
#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>

namespace quillon::tether {

class Connection;

class Receipts : public QObject {
public:
    using Clock = std::function<qint64()>;  // milliseconds
    static constexpr int kDefaultBaseMs = 10'000;

    explicit Receipts(QObject* parent = nullptr);

    // How long the other copy may take nothing and send no receipt while streams wait for
    // theirs (tests shorten it).
    void setBaseMs(int ms);
    int baseMs() const { return baseMs_; }
    // Empty: the system's clock.
    void setClock(Clock clock);

    // A stream was queued on `connection`; `done` runs once, with whether it was received.
    void expect(Connection* connection, std::function<void(bool received)> done);
    // The other end answered for the oldest stream waiting on `connection`. False when none
    // waits: the other end is out of step.
    bool answered(Connection* connection, bool received);

private:
    // What runs with a stream's outcome; empty once reported (given up).
    using Done = std::function<void(bool)>;
    struct Link {
        std::deque<Done> waiting;  // in the order the streams went out
        qint64 taken = 0;          // what the other side had taken at the last look
        qint64 since = 0;          // when it last took something or answered
    };
    void ended(Connection* connection);
    // Looks at every link with streams waiting: one that took nothing for the base time gives
    // up what waits on it.
    void check();
    static bool reportable(const Link& link);
    qint64 now() const;

    QHash<Connection*, Link> links_;
    QTimer checkTimer_;
    Clock clock_;
    int baseMs_ = kDefaultBaseMs;
};

}  // namespace quillon::tether
