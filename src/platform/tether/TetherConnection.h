#pragma once
// One TCP connection between two managers (internal to the tethering layer). It runs the
// password-authenticated key exchange first (TetherCrypto.h) and hands frames to its manager only
// after both sides have confirmed the key; from then on every frame travels in sealed records,
// written as the socket drains so a large picture never blocks the thread that owns it.
#include "platform/tether/TetherCrypto.h"
#include "platform/tether/TetherPipeline.h"
#include "platform/tether/TetherWire.h"

#include <QHostAddress>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

class QTcpSocket;

namespace quillon::tether {

constexpr int kPreProofTimeoutMs = 3'000;
// A connection to this copy that has said no hello by then is closed: a copy says it at once.
constexpr int kHelloTimeoutMs = 500;

// The clear messages of the exchange, as both sides and the tests build them.
QByteArray channelIdentifier(const QString& clientId, const QString& serverId);
QByteArray clientAd(quint16 port);
QByteArray serverAd();
// Why a pairing does not start or a check is refused while the budget is spent.
QString pausedChecksText();

class Connection : public QObject {
    Q_OBJECT
public:
    enum class Role { Client, Server };
    enum class State { Handshake, Ready, Closed };

    // What the connection asks of its manager during the exchange.
    struct Host {
        QString localId;
        quint16 localPort = 0;
        // The password to use with the remote manager of that identity (empty: none set).
        std::function<QString(const QString& remoteId, const QHostAddress& address)> password;
        FailureBudget* budget = nullptr;
        std::function<QString(const QHostAddress& address)> budgetKey;
    };

    // Takes the socket (already connected for a server; a client connects it in startClient()).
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
    // Client: the confirmation went out, so the other side could test one password with it.
    bool confirmationSent() const { return role_ == Role::Client && step_ == 2; }
    // Increases with every step of the exchange of any connection: the connection that advanced
    // least recently has the smallest.
    quint64 lastAdvance() const { return lastAdvance_; }
    // Server: the other side has spoken: its hello came in, or bytes of it wait to be read.
    bool hasSpoken() const;
    // Server, during the exchange: reads at once what the other side has sent that waits in the
    // system, instead of at the socket's next turn of the event loop.
    void readWaiting();
    // Bytes accepted for sending that have not reached the system yet.
    qint64 pendingBytes() const;
    // Grows while the other side takes what is sent: the bytes its system has acknowledged
    // (where this system does not tell, it changes whenever this system takes bytes).
    qint64 bytesTaken() const;

    // Only once ready; both are sealed.
    void sendControl(const QJsonObject& message);
    // The stream is shared, not copied; it is sealed piece by piece as the socket drains.
    void sendResource(const QByteArray& head, const QByteArray& stream);
    // Says goodbye (when ready) and closes after the bytes are handed to the system.
    void closeWithGoodbye();
    // Closes without a goodbye; `reason` is reported through closed().
    void closeNow(const QString& reason);
    // During the exchange: tells the other side this copy has no room for it now, and closes.
    void refuseBusy();

signals:
    void authenticated();
    void controlReceived(const QJsonObject& message);
    void resourceReceived(const quillon::tether::Resource& resource);
    // Once per connection. `reason` is empty for an orderly end and for a connection lost after
    // the exchange; otherwise it tells what failed. `proofFailed` when the key confirmation failed.
    void closed(const QString& reason, bool proofFailed);

private:
    void onReadyRead();
    void readToTheEnd();
    // Takes records in and hands on the frames they make. `toTheEnd`: waits for the records
    // being opened (the connection is ending) instead of coming back when they are.
    void readSealed(bool toTheEnd);
    void pump();
    void sendClear(const QJsonObject& message);
    void handleHandshake(const QJsonObject& message);
    void handleReady(FrameType type, QByteArray payload);
    void becomeReady(const QByteArray& remoteHeader);
    void fail(const QString& reason, bool proofFailed, bool tellPeer);
    void finish(const QString& reason, bool proofFailed);
    QString budgetKey() const;
    void advance();
    void deny(const char* reason, const char* why = nullptr);
    // Whether bytes from the other side wait in the system, not read by the socket yet.
    bool bytesWaitInTheSystem() const;

    Role role_;
    QTcpSocket* socket_;
    Host host_;
    State state_ = State::Handshake;
    FrameReader reader_;
    QTimer handshakeTimer_;
    QHostAddress peer_;  // kept: a closed socket forgets it
    QString expectedRemoteId_;
    QString remoteId_;
    quint16 remotePort_ = 0;
    QByteArray clientNonce_;
    std::unique_ptr<CPace> cpace_;
    std::unique_ptr<SealWriter> writer_;  // made during the exchange, then the sender's
    // Once ready. Declared after the frame reader: records are opened into its buffer, and the
    // receiver waits for them when it goes.
    std::unique_ptr<SealedSender> sender_;
    std::unique_ptr<SealedReceiver> receiver_;
    double controlTokens_ = 64;
    qint64 controlStamp_ = 0;
    int step_ = 0;
    quint64 lastAdvance_ = 0;
    bool charged_ = false;  // client: a token of the budget is taken for the confirmation
    bool goodbye_ = false;
    bool finished_ = false;
};

}  // namespace quillon::tether
