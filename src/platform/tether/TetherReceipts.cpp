#include "platform/tether/TetherReceipts.h"

#include "platform/tether/TetherConnection.h"

#include <QTimer>

#include <climits>
#include <utility>

namespace quillon::tether {

void Receipts::expect(Connection* connection, qint64 bytesAhead, qint64 bytes,
                      std::function<void(bool)> done) {
    auto it = waiting_.find(connection);
    if (it == waiting_.end()) {
        it = waiting_.insert(connection, {});
        // However the connection ends (the other copy gone, unpaired, this copy shutting down),
        // what still waits on it was not received.
        connect(connection, &Connection::closed, this, [this, connection] { ended(connection); });
        connect(connection, &QObject::destroyed, this, [this, connection] { ended(connection); });
    }
    const quint64 number = next_++;
    it->push_back({number, std::move(done)});
    const qint64 allowed = baseMs_ + (bytesAhead + bytes) * 1000 / kMinBytesPerSecond;
    QTimer::singleShot(int(qMin<qint64>(allowed, INT_MAX)), this,
                       [this, connection, number] { timedOut(connection, number); });
}

bool Receipts::answered(Connection* connection, bool received) {
    auto it = waiting_.find(connection);
    if (it == waiting_.end() || it->empty()) return false;
    const auto done = std::move(it->front().done);
    it->pop_front();  // an answer after the time ran out only takes the stream off the list
    if (done) done(received);
    return true;
}

void Receipts::timedOut(Connection* connection, quint64 number) {
    auto it = waiting_.find(connection);
    if (it == waiting_.end()) return;
    for (Waiting& w : *it) {
        if (w.number != number) continue;
        if (const auto done = std::exchange(w.done, {})) done(false);
        return;
    }
}

void Receipts::ended(Connection* connection) {
    auto it = waiting_.find(connection);
    if (it == waiting_.end()) return;
    const std::deque<Waiting> left = std::move(*it);
    waiting_.erase(it);
    disconnect(connection, nullptr, this, nullptr);
    for (const Waiting& w : left)
        if (w.done) w.done(false);
}

}  // namespace quillon::tether
