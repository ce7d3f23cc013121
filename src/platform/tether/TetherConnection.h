#pragma once
// One TCP connection between two managers (internal to the tethering layer). It runs the mutual
// password proof first and hands frames to its manager only after the proof has succeeded.
#include "platform/tether/TetherWire.h"

#include <QHostAddress>
#include <QObject>
#include <QTimer>

#include <functional>

class QTcpSocket;

namespace quillon::tether {

class Connection : public QObject {
    Q_OBJECT
public:
    enum class Role { Client, Server };
    enum class State { Handshake, Ready, Closed };

    // What the connection asks of its manager during the proof.
    struct Host {
        QString localId;
        quint16 localPort = 0;
        // The password to use with the remote manager of that identity (empty: none set).
        std::function<QString(const QString& remoteId, const QHostAddress& address)> password;
        FailureLimiter* limiter = nullptr;
        // The key failures are counted under for a peer.
        std::function<QString(const QString& remoteId, const QHostAddress& address)> limiterKey;
    };

    // Takes the socket (already connected for a server; a client connects it in start()).
    Connection(Role role, QTcpSocket* socket, Host host, QObject* parent = nullptr);
    ~Connection() override;

    // Client: connects to the remote manager expected to hold `expectedRemoteId`.
    void startClient(const QHostAddress& address, quint16 port, const QString& expectedRemoteId);

    Role role() const { return role_; }
    State state() const { return state_; }
    bool isReady() const { return state_ == State::Ready; }
    QString remoteId() const { return remoteId_; }
    quint16 remotePort() const { return remotePort_; }
    QHostAddress peerAddress() const;
    bool goodbyeReceived() const { return goodbye_; }

    void sendControl(const QJsonObject& message);
    void sendRaw(const QByteArray& frame);
    // Says goodbye (when ready) and closes after the bytes are handed to the system.
    void closeWithGoodbye();
    // Closes without a goodbye (the bytes already written still go out); `reason` is reported
    // through closed().
    void closeNow(const QString& reason);

signals:
    void authenticated();
    void controlReceived(const QJsonObject& message);
    void resourceReceived(const quillon::tether::Resource& resource);
    // Once per connection. `reason` is empty for an orderly end and for a connection lost after
    // the proof; otherwise it tells what failed. `proofFailed` when a side did not prove the
    // password.
    void closed(const QString& reason, bool proofFailed);

private:
    void onReadyRead();
    void handleHandshake(const QJsonObject& message);
    void handleReady(FrameType type, QByteArray payload);
    void fail(const QString& reason, bool proofFailed, bool tellPeer);
    void finish(const QString& reason, bool proofFailed);

    Role role_;
    QTcpSocket* socket_;
    Host host_;
    State state_ = State::Handshake;
    FrameReader reader_;
    QTimer handshakeTimer_;
    QString expectedRemoteId_;
    QString remoteId_;
    quint16 remotePort_ = 0;
    QString password_;
    QByteArray clientNonce_;
    QByteArray serverNonce_;
    int step_ = 0;
    bool goodbye_ = false;
    bool finished_ = false;
};

}  // namespace quillon::tether
