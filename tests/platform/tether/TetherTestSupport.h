#pragma once
// Helpers for the tethering tests: a loopback port range of its own per test, managers with one
// app profile each, and a raw peer that speaks (or breaks) the wire form by hand.
#include "platform/tether/TetherManager.h"
#include "platform/tether/TetherWire.h"

#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <optional>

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

// A hand-driven peer on one TCP connection.
class RawPeer {
public:
    RawPeer();
    explicit RawPeer(QTcpSocket* adopted);
    ~RawPeer();
    bool connectTo(quint16 port, int timeoutMs = 3000);
    void send(const QByteArray& bytes);
    void sendControl(const QJsonObject& message) { send(tether::encodeControl(message)); }
    // The next control message, or nullopt when the connection closed or nothing came in time.
    std::optional<QJsonObject> readControl(int timeoutMs = 3000);
    // True when the other side has closed the connection within the time.
    bool waitClosed(int timeoutMs = 3000);
    bool isOpen() const;

    // Runs the client side of the password proof; true when both proofs passed.
    bool clientHandshake(const QString& password, QString* serverId = nullptr);
    // Runs the server side (after the client's hello); true when both proofs passed.
    bool serverHandshake(const QString& password);

    QString id = tether::newIdentity();
    quint16 announcedPort = 1;

private:
    QTcpSocket* socket_;
    tether::FrameReader reader_;
};

}  // namespace quillon::test
