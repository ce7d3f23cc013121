#include "platform/tether/TetherConnection.h"

#include <QPointer>
#include <QTcpSocket>

namespace quillon::tether {

namespace {
constexpr int kHandshakeTimeoutMs = 10'000;

QString deniedText(const QString& reason) {
    if (reason == "locked")
        return QObject::tr("The other copy refuses this one for a minute after too many failed "
                           "password checks.");
    if (reason == "proof") return QObject::tr("The other copy uses a different tethering password.");
    if (reason == "unavailable")
        return QObject::tr("The other copy has no tethering password set.");
    return QObject::tr("The other copy refused the connection.");
}

const QString kMalformed = QStringLiteral("The other copy sent data that is not understood.");
}  // namespace

Connection::Connection(Role role, QTcpSocket* socket, Host host, QObject* parent)
    : QObject(parent), role_(role), socket_(socket), host_(std::move(host)) {
    socket_->setParent(this);
    reader_.setLimits(kMaxHandshakeBody, 0);
    handshakeTimer_.setSingleShot(true);
    connect(&handshakeTimer_, &QTimer::timeout, this, [this] {
        if (state_ == State::Handshake)
            fail(tr("The other copy did not complete the password check in time."), false, false);
    });
    connect(socket_, &QTcpSocket::readyRead, this, &Connection::onReadyRead);
    connect(socket_, &QTcpSocket::disconnected, this, [this] {
        onReadyRead();  // what came in before the end still counts (a refusal's reason)
        finish(state_ == State::Ready ? QString()
                                      : tr("The connection closed during the password check."),
               false);
    });
    connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (socket_->state() != QAbstractSocket::UnconnectedState) return;
        onReadyRead();
        finish(state_ == State::Ready
                       ? QString()
                       : tr("Cannot reach the other copy: %1").arg(socket_->errorString()),
                   false);
    });
    handshakeTimer_.start(kHandshakeTimeoutMs);
    if (role_ == Role::Server && socket_->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &Connection::onReadyRead, Qt::QueuedConnection);
}

Connection::~Connection() {
    socket_->disconnect(this);
    socket_->abort();
}

void Connection::startClient(const QHostAddress& address, quint16 port,
                             const QString& expectedRemoteId) {
    expectedRemoteId_ = expectedRemoteId;
    password_ = host_.password(expectedRemoteId, address);
    connect(socket_, &QTcpSocket::connected, this, [this] {
        clientNonce_ = randomNonce();
        QJsonObject hello;
        hello["t"] = "hello";
        hello["v"] = 1;
        hello["id"] = host_.localId;
        hello["port"] = int(host_.localPort);
        hello["nonce"] = QString::fromLatin1(clientNonce_.toBase64());
        sendControl(hello);
        step_ = 1;
    });
    socket_->connectToHost(address, port);
}

QHostAddress Connection::peerAddress() const { return socket_->peerAddress(); }

void Connection::sendControl(const QJsonObject& message) { sendRaw(encodeControl(message)); }

void Connection::sendRaw(const QByteArray& frame) {
    if (state_ != State::Closed) socket_->write(frame);
}

void Connection::closeWithGoodbye() {
    if (state_ == State::Closed) return;
    if (state_ == State::Ready) sendControl(QJsonObject{{"t", "goodbye"}});
    socket_->disconnect(this);  // the socket's own end signals would report a different reason
    socket_->flush();
    socket_->disconnectFromHost();
    finish({}, false);
}

void Connection::closeNow(const QString& reason) {
    if (state_ == State::Closed) return;
    socket_->disconnect(this);
    socket_->flush();
    socket_->disconnectFromHost();
    finish(reason, false);
}

void Connection::fail(const QString& reason, bool proofFailed, bool tellPeer) {
    if (state_ == State::Closed) return;
    socket_->disconnect(this);
    if (tellPeer) {
        socket_->flush();
        socket_->disconnectFromHost();
    } else {
        socket_->abort();
    }
    finish(reason, proofFailed);
}

void Connection::finish(const QString& reason, bool proofFailed) {
    if (finished_) return;
    finished_ = true;
    state_ = State::Closed;
    handshakeTimer_.stop();
    password_.fill(QChar(0));
    password_.clear();
    emit closed(reason, proofFailed);
}

void Connection::onReadyRead() {
    if (state_ == State::Closed) return;
    const QPointer<Connection> self(this);
    reader_.readFrom(*socket_);
    while (self && state_ != State::Closed) {
        FrameType type;
        QByteArray payload;
        const auto status = reader_.next(type, payload);
        if (status == FrameReader::Status::NeedMore) return;
        if (status == FrameReader::Status::Refused) {
            fail(state_ == State::Ready ? tr("The other copy sent a frame that is too large or "
                                             "of an unknown kind.")
                                        : kMalformed,
                 false, false);
            return;
        }
        if (state_ == State::Handshake) {
            const auto message = decodeControl(payload);
            if (type != FrameType::Control || !message) {
                fail(kMalformed, false, false);
                return;
            }
            handleHandshake(*message);
        } else {
            handleReady(type, std::move(payload));
        }
    }
}

void Connection::handleHandshake(const QJsonObject& m) {
    const QString t = m.value("t").toString();
    if (role_ == Role::Client) {
        if (t == "denied") {
            const QString reason = m.value("reason").toString();
            fail(deniedText(reason), reason == "proof", false);
            return;
        }
        if (step_ == 1 && t == "challenge") {
            const QString serverId = m.value("id").toString();
            serverNonce_ = QByteArray::fromBase64(m.value("nonce").toString().toLatin1());
            if (!isIdentity(serverId) || serverNonce_.size() != kNonceBytes) {
                fail(kMalformed, false, false);
                return;
            }
            if (!expectedRemoteId_.isEmpty() && serverId != expectedRemoteId_) {
                fail(tr("Another program answered in place of the expected copy."), false, false);
                return;
            }
            remoteId_ = serverId;
            QJsonObject proof;
            proof["t"] = "proof";
            proof["mac"] = QString::fromLatin1(
                proofFor(ProofRole::Client, password_, clientNonce_, serverNonce_, host_.localId,
                         remoteId_)
                    .toBase64());
            sendControl(proof);
            step_ = 2;
            return;
        }
        if (step_ == 2 && t == "proof") {
            const QByteArray mac = QByteArray::fromBase64(m.value("mac").toString().toLatin1());
            const QByteArray expected = proofFor(ProofRole::Server, password_, clientNonce_,
                                                 serverNonce_, host_.localId, remoteId_);
            const QString key = host_.limiterKey(remoteId_, socket_->peerAddress());
            if (!sameBytes(mac, expected)) {
                host_.limiter->recordFailure(key);
                fail(tr("The other copy could not prove the tethering password."), true, false);
                return;
            }
            host_.limiter->recordSuccess(key);
            password_.fill(QChar(0));
            password_.clear();
            state_ = State::Ready;
            handshakeTimer_.stop();
            reader_.setLimits(kMaxControlBody, 0);  // resources travel only towards the server
            emit authenticated();
            return;
        }
        fail(kMalformed, false, false);
        return;
    }

    // Server side.
    auto deny = [this](const char* reason) {
        sendControl(QJsonObject{{"t", "denied"}, {"reason", reason}});
    };
    if (step_ == 0 && t == "hello") {
        const QString clientId = m.value("id").toString();
        const double port = m.value("port").toDouble();
        clientNonce_ = QByteArray::fromBase64(m.value("nonce").toString().toLatin1());
        if (m.value("v").toInt() != 1 || !isIdentity(clientId) || clientId == host_.localId ||
            clientNonce_.size() != kNonceBytes || port < 1 || port > 65535 || port != int(port)) {
            fail(kMalformed, false, false);
            return;
        }
        remoteId_ = clientId;
        remotePort_ = quint16(port);
        if (host_.limiter->isLocked(host_.limiterKey(remoteId_, socket_->peerAddress()))) {
            deny("locked");
            fail(tr("A copy that failed the password check too often was refused."), false, true);
            return;
        }
        password_ = host_.password(remoteId_, socket_->peerAddress());
        if (password_.isEmpty()) {
            deny("unavailable");
            fail(tr("No tethering password is set; another copy was refused."), false, true);
            return;
        }
        serverNonce_ = randomNonce();
        QJsonObject challenge;
        challenge["t"] = "challenge";
        challenge["id"] = host_.localId;
        challenge["nonce"] = QString::fromLatin1(serverNonce_.toBase64());
        sendControl(challenge);
        step_ = 1;
        return;
    }
    if (step_ == 1 && t == "proof") {
        const QByteArray mac = QByteArray::fromBase64(m.value("mac").toString().toLatin1());
        const QByteArray expected = proofFor(ProofRole::Client, password_, clientNonce_,
                                             serverNonce_, remoteId_, host_.localId);
        const QString key = host_.limiterKey(remoteId_, socket_->peerAddress());
        if (!sameBytes(mac, expected)) {
            host_.limiter->recordFailure(key);
            deny("proof");
            fail(tr("Another copy did not prove the tethering password."), true, true);
            return;
        }
        host_.limiter->recordSuccess(key);
        QJsonObject proof;
        proof["t"] = "proof";
        proof["mac"] = QString::fromLatin1(proofFor(ProofRole::Server, password_, clientNonce_,
                                                    serverNonce_, remoteId_, host_.localId)
                                               .toBase64());
        sendControl(proof);
        password_.fill(QChar(0));
        password_.clear();
        state_ = State::Ready;
        handshakeTimer_.stop();
        reader_.setLimits(kMaxControlBody, kMaxResourceBody);
        emit authenticated();
        return;
    }
    fail(kMalformed, false, false);
}

void Connection::handleReady(FrameType type, QByteArray payload) {
    if (type == FrameType::Control) {
        const auto message = decodeControl(payload);
        if (!message) {
            fail(kMalformed, false, false);
            return;
        }
        if (message->value("t").toString() == "goodbye") goodbye_ = true;
        emit controlReceived(*message);
        return;
    }
    const auto resource = decodeResource(std::move(payload));
    if (!resource) {
        fail(kMalformed, false, false);
        return;
    }
    if (!hasPngSignature(resource->stream)) {
        fail(tr("The other copy sent a stream that is not a PNG picture."), false, false);
        return;
    }
    emit resourceReceived(*resource);
}

}  // namespace quillon::tether
