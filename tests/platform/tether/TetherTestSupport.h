#pragma once
// Helpers for the tethering tests: a loopback port range of its own per test, managers with one
// app profile each, and a raw peer that speaks (or breaks) the wire form by hand.
#include "platform/tether/TetherManager.h"
#include "platform/tether/TetherCrypto.h"
#include "platform/tether/TetherPipeline.h"
#include "platform/tether/TetherWire.h"

#include <QJsonObject>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QElapsedTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace quillon::test {

// The first of eight UDP ports no other test of this program uses (tests run in parallel).
quint16 testPortBase();

// A small valid PNG picture.
QByteArray pngBytes(int side = 4);

struct Node {
    std::unique_ptr<TetherManager> manager;
    std::unique_ptr<TetherProfile> profile;
    QList<QPair<QString, QByteArray>> received;
    QStringList errors;
    QList<QPair<RemoteManagerInfo, QString>> pairingFailures;
    QList<RemoteManagerInfo> shutdowns;
    QList<RemoteManagerInfo> profilesDiscovered;
    std::optional<QList<RemoteManagerInfo>> discovered;

    RemoteProfileInfo remoteProfileText(const QString& text) const;
    bool knowsProfileOf(const Node& other) const;
};

// A loopback manager named `managerText` with one enabled profile named `profileText`.
std::unique_ptr<Node> makeNode(const QString& managerText, const QString& profileText,
                               const QString& password, quint16 portBase = testPortBase());

// Runs a discovery on each node and waits for all of them to end.
bool discoverAll(const QList<Node*>& nodes, int timeoutMs = 5000);

// `a` pairs with `b` (found by a discovery of `a`, or given directly); waits until both sides know
// each other's profiles.
bool pairBoth(Node& a, Node& b, int timeoutMs = 5000);
RemoteManagerInfo infoOf(const Node& node);

// The longest a 10 ms timer on this thread was late until `done` (or `ms` passed).
qint64 largestLateness(int ms, const std::function<bool()>& done);

// Sends a connect request and waits for its answer.
bool connectNow(TetherProfile& profile, const RemoteProfileInfo& remote, int timeoutMs = 5000);

// Opens `bytes` (then what `device` holds, when one is given) through the receiver the way a
// connection does, waiting for the workers. False once the stream is refused.
bool openSealed(tether::SealedReceiver& receiver, const QByteArray& bytes, QByteArray& plain,
                QIODevice* device = nullptr);

// One end of a connection spoken by hand: the key exchange in clear frames, then sealed records.
// Nothing here waits; RawPeer and the window tests' fake copy drive it.
class WireEnd {
public:
    WireEnd();
    ~WireEnd();
    // Client: the hello, then the confirmation answering the server's share (empty when the share
    // is bad), then the server's confirmation (false when its tag is wrong).
    QByteArray clientHello(const QString& id, quint16 port);
    QByteArray clientConfirm(const QJsonObject& share, const QString& password,
                             QString* serverId = nullptr);
    bool clientFinish(const QJsonObject& confirm);
    // Server: the share answering a hello, then the confirmation answering the client's (empty
    // when the client's tag is wrong).
    QByteArray serverShare(const QJsonObject& hello, const QString& id, const QString& password);
    QByteArray serverConfirm(const QJsonObject& confirm);

    void feed(const QByteArray& bytes);
    // The next frame; Refused also for a record that does not open.
    tether::FrameReader::Status next(tether::FrameType& type, QByteArray& payload);
    // Frames as they go on the wire: sealed once the exchange is done.
    QByteArray wire(const QByteArray& frames);
    bool secure() const { return secure_; }

private:
    void goSecure(const QByteArray& remoteHeader);
    std::unique_ptr<tether::CPace> cpace_;
    std::unique_ptr<tether::SealWriter> writer_;
    std::unique_ptr<tether::SealedReceiver> receiver_;
    tether::FrameReader reader_;
    QByteArray nonce_;
    QString localId_;
    QString remoteId_;
    quint16 clientPort_ = 0;
    bool secure_ = false;
    bool spent_ = false;
};

// A hand-driven peer on one TCP connection.
class RawPeer {
public:
    RawPeer();
    explicit RawPeer(QTcpSocket* adopted);
    ~RawPeer();
    bool connectTo(quint16 port, int timeoutMs = 3000);
    // Raw bytes, as they are.
    void send(const QByteArray& bytes);
    // Frames: sealed once the exchange is done.
    void sendFrames(const QByteArray& frames) { send(end_.wire(frames)); }
    void sendControl(const QJsonObject& message) { sendFrames(tether::encodeControl(message)); }
    // The next control message, or nullopt when the connection closed or nothing came in time.
    std::optional<QJsonObject> readControl(int timeoutMs = 3000);
    // True when the other side has closed the connection within the time.
    bool waitClosed(int timeoutMs = 3000);
    bool isOpen() const;

    // Runs the client side of the exchange; true when both sides confirmed the key.
    bool clientHandshake(const QString& password, QString* serverId = nullptr);
    // Runs the server side (after the client's hello); true when both sides confirmed the key.
    bool serverHandshake(const QString& password);
    QTcpSocket* socket() const { return socket_; }

    QString id = tether::newIdentity();
    quint16 announcedPort = 1;

private:
    QTcpSocket* socket_;
    WireEnd end_;
};

// Sits between a copy and the copy it means to reach, forwarding the bytes both ways and keeping
// what passed; it can add bytes of its own in either direction, keep back the last bytes that
// came towards the target, carry them slowly or not at all, or cut the connection.
class Relay : public QObject {
public:
    explicit Relay(quint16 targetPort);
    quint16 port() const { return server_.serverPort(); }
    void injectTowardsTarget(const QByteArray& bytes) { far_->write(bytes); }
    void injectTowardsSource(const QByteArray& bytes) { near_->write(bytes); }
    // Ends both sides at once, with whatever is held back undelivered.
    void cut();
    // Takes nothing more from the source (a stopped network): once the buffers on the way are
    // full, the source's system takes no more either.
    void stall();
    // Takes at most `bytesPerSecond` from the source from now on (a slow network).
    void throttle(qint64 bytesPerSecond);
    qsizetype held() const { return held_.size(); }
    QByteArray seenTowardsTarget, seenFromTarget;
    // How many of the last bytes towards the target wait for more to come behind them.
    qsizetype holdBack = 0;

private:
    void narrowNear(qint64 readAhead, int systemBuffer);
    void pass(const QByteArray& bytes);
    quint16 targetPort_;
    QTcpServer server_;
    QTcpSocket* near_ = nullptr;
    QTcpSocket* far_ = nullptr;
    QByteArray held_;
    bool stalled_ = false;
    qint64 rate_ = 0;  // bytes a second, once throttled
    QTimer tick_;
    QElapsedTimer sinceTick_;
    double allowance_ = 0;
};

// A stranger that keeps `count` connections to a port open, opening a new one at once whenever
// one of them is closed. Its connections stay silent, or say a hello and then nothing more; they
// come from 127.0.0.1, or in turn from `sources` addresses 127.0.0.2, 127.0.0.3, ...
class SlotHolder : public QObject {
public:
    enum class Speech { Silent, Hello };
    SlotHolder(quint16 port, int count, Speech speech = Speech::Silent, int sources = 0);
    ~SlotHolder() override;
    // The connections the copy closed, and the control messages it sent them before.
    std::atomic<int> closed{0};
    QList<QJsonObject> told;

private:
    void open();
    quint16 port_;
    Speech speech_;
    int sources_;
    int opened_ = 0;
    bool stopping_ = false;
};

// A SlotHolder on a thread of its own, as a stranger's process would run it: it reopens what is
// closed as fast as the system lets it, whatever this thread is doing.
class SlotHolderThread {
public:
    SlotHolderThread(quint16 port, int count, SlotHolder::Speech speech, int sources = 0);
    ~SlotHolderThread();
    int closed() const { return holder_->closed; }

private:
    QThread thread_;
    QObject* context_;
    SlotHolder* holder_ = nullptr;
};

// Well-formed discovery probes sent to a loopback port from another thread, about `perSecond` of
// them spread over `sources` source ports, until it goes.
class ProbeFlood {
public:
    ProbeFlood(quint16 port, int perSecond, int sources = 1);
    ~ProbeFlood();
    long sent() const { return sent_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<long> sent_{0};
    std::thread thread_;
};

}  // namespace quillon::test
