#include "platform/tether/TetherReceipts.h"

#include "platform/tether/TetherConnection.h"

#include <QDateTime>

#include <algorithm>
#include <utility>

namespace quillon::tether {

Receipts::Receipts(QObject* parent) : QObject(parent) {
    connect(&checkTimer_, &QTimer::timeout, this, &Receipts::check);
    setBaseMs(kDefaultBaseMs);
}

void Receipts::setBaseMs(int ms) {
    baseMs_ = qMax(1, ms);
    // A few looks within the time, so a link that stopped is reported soon after it runs out.
    checkTimer_.setInterval(qBound(10, baseMs_ / 4, 250));
}

void Receipts::setClock(Clock clock) { clock_ = std::move(clock); }

qint64 Receipts::now() const { return clock_ ? clock_() : QDateTime::currentMSecsSinceEpoch(); }

bool Receipts::reportable(const Link& link) {
    return std::any_of(link.waiting.begin(), link.waiting.end(),
                       [](const Done& done) { return bool(done); });
}

void Receipts::expect(Connection* connection, std::function<void(bool)> done) {
    auto it = links_.find(connection);
    if (it == links_.end()) {
        it = links_.insert(connection, {});
        // However the connection ends (the other copy gone, unpaired, this copy shutting down),
        // what still waits on it was not received.
        connect(connection, &Connection::closed, this, [this, connection] { ended(connection); });
        connect(connection, &QObject::destroyed, this, [this, connection] { ended(connection); });
    }
    // A link that had nothing to deliver starts its time now; one still delivering keeps its own.
    if (!reportable(*it)) {
        it->taken = connection->bytesTaken();
        it->since = now();
    }
    it->waiting.push_back(std::move(done));
    if (!checkTimer_.isActive()) checkTimer_.start();
}

bool Receipts::answered(Connection* connection, bool received) {
    auto it = links_.find(connection);
    if (it == links_.end() || it->waiting.empty()) return false;
    const Done done = std::move(it->waiting.front());
    it->waiting.pop_front();  // an answer after the stream was given up only takes it off the list
    it->since = now();        // the other copy is there and answering
    if (done) done(received);
    return true;
}

void Receipts::check() {
    const qint64 now = this->now();
    QList<Done> givenUp;
    bool waiting = false;
    for (auto it = links_.begin(); it != links_.end(); ++it) {
        Link& link = *it;
        if (!reportable(link)) continue;
        const qint64 taken = it.key()->bytesTaken();
        if (taken != link.taken) {  // the other side took more: the send is alive
            link.taken = taken;
            link.since = now;
        }
        if (now - link.since < baseMs_) {
            waiting = true;
            continue;
        }
        for (Done& done : link.waiting)
            if (done) givenUp.append(std::exchange(done, {}));
    }
    if (!waiting) checkTimer_.stop();
    // Reported after the walk: a handler may send again.
    for (const auto& done : givenUp) done(false);
}

void Receipts::ended(Connection* connection) {
    auto it = links_.find(connection);
    if (it == links_.end()) return;
    const std::deque<Done> left = std::move(it->waiting);
    links_.erase(it);
    disconnect(connection, nullptr, this, nullptr);
    for (const Done& done : left)
        if (done) done(false);
}

}  // namespace quillon::tether
