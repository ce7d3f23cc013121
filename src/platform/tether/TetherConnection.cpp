/*
 * Runs one tethering connection between two copies of the program, as client or server. In
 * Handshake, clear control frames pass through reader_. The client sends hello, the server answers
 * share, and the client sends confirm with its tag and seal header. The server checks that tag and
 * answers with its own confirm, and both sides then build a SealedSender and a SealedReceiver from
 * the exchange's keys and turn Ready. In Ready, receiver_ opens records and handleReady takes
 * whole frames, while sender_ seals queued output that pump() feeds to the socket. Every way out
 * ends in finish(), which runs once, drops the keys and emits closed.
 */
#include "platform/tether/TetherConnection.h"

#include <QDateTime>
#include <QPointer>
#include <QTcpSocket>

#include <netinet/in.h>
#include <sys/socket.h>
#ifdef __linux__
#include <linux/tcp.h>
#endif

#include <cstddef>

namespace quillon::tether {

namespace {
// Before the proof, Qt buffers at most 16 KiB for the socket, so a peer not yet proven holds
// little memory.
constexpr qint64 kPreProofReadBuffer = 16 * 1024;
// What Qt reads ahead of the records (which are read straight from the system after it): a
// little, so that most bytes move once, into the record buffers.
constexpr qint64 kReadyReadBuffer = 64 * 1024;
// A token bucket for control messages: at most 64 at once, refilled at 32 per second.
constexpr double kControlBurst = 64;
constexpr double kControlPerSecond = 32;

// Turns a peer's denial into the user's text. "busy" with why "slots" means no free slot; "busy"
// alone means failed checks paused the other side.
QString deniedText(const QString& reason, const QString& why) {
    if (reason == "busy" && why == "slots")
        return QObject::tr("The other copy has too many connections waiting for a password check; "
                           "try again in a moment.");
    if (reason == "busy")
        return QObject::tr("The other copy accepts no password checks for a while after too many "
                           "failed ones on its side; try again in a minute.");
    if (reason == "proof")
        return QObject::tr("The password check failed: the other copy has a different tethering "
                           "password, or the exchange was disturbed on the network.");
    if (reason == "unavailable")
        return QObject::tr("The other copy has no tethering password set.");
    return QObject::tr("The other copy refused the connection.");
}

const QString kMalformed = QStringLiteral("The other copy sent data that is not understood.");

// Every step of every exchange, in order.
quint64 nextAdvance() {
    // One counter for the whole process, so lastAdvance_ orders steps across all connections.
    // Pre-increment starts it at 1, so 0 never marks a step.
    static quint64 counter = 0;
    return ++counter;
}

QString b64(const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); }
QByteArray unb64(const QJsonValue& v) { return QByteArray::fromBase64(v.toString().toLatin1()); }
}  // namespace

// Always initiator first, then responder. That is why the server passes (remoteId_, localId) and
// the client passes (localId, remoteId_), and both build the same identifier.
QByteArray channelIdentifier(const QString& clientId, const QString& serverId) {
    return lvCat({"quillon-tether 2", "initiator " + clientId.toUtf8(),
                  "responder " + serverId.toUtf8()});
}
QString pausedChecksText() {
    return QObject::tr("Password checks are paused for a while after too many failed ones; try "
                       "again in a minute.");
}

// The client's associated data carries its advertised port. The server rebuilds it from the
// hello's port, so the two must agree for the exchange to succeed.
QByteArray clientAd(quint16 port) { return "client port " + QByteArray::number(port); }
QByteArray serverAd() { return "server"; }

Connection::Connection(Role role, QTcpSocket* socket, Host host, QObject* parent)
    : QObject(parent), role_(role), socket_(socket), host_(std::move(host)) {
    // The connection owns the socket from here on, and it is deleted along with the connection.
    socket_->setParent(this);
    socket_->setReadBufferSize(kPreProofReadBuffer);
    // During the handshake only control frames of up to kMaxHandshakeBody are accepted; the 0
    // admits no resource frames.
    reader_.setLimits(kMaxHandshakeBody, 0);
    handshakeTimer_.setSingleShot(true);
    // Once the state has moved on, the timer does nothing. A server still at step 0 refuses as
    // busy, with no text for the user.
    connect(&handshakeTimer_, &QTimer::timeout, this, [this] {
        if (state_ != State::Handshake) return;
        // A connection that never said hello is nobody's copy: it goes without a report.
        if (role_ == Role::Server && step_ == 0) refuseBusy();
        else fail(tr("The password check with another copy did not complete in time."), false, false);
    });
    connect(socket_, &QTcpSocket::readyRead, this, &Connection::onReadyRead);
    connect(socket_, &QTcpSocket::bytesWritten, this, &Connection::pump);
    connect(socket_, &QTcpSocket::disconnected, this, [this] {
        // Frames that came before the close are handled first, so a peer's denied message shapes
        // the reason.
        readToTheEnd();  // what came in before the end still counts (a refusal's reason)
        finish(state_ == State::Ready ? QString()
                                      : tr("The connection closed during the password check."),
               false);
    });
    connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        // Errors while the socket is still connected are left alone; only a socket that ended
        // closes the connection here.
        if (socket_->state() != QAbstractSocket::UnconnectedState) return;
        readToTheEnd();
        finish(state_ == State::Ready
                       ? QString()
                       : tr("Cannot reach the other copy: %1").arg(socket_->errorString()),
               false);
    });
    // A server waits kHelloTimeoutMs for the hello, then restarts the timer with
    // kPreProofTimeoutMs once it answers.
    handshakeTimer_.start(role_ == Role::Server ? kHelloTimeoutMs : kPreProofTimeoutMs);
    advance();
    peer_ = socket_->peerAddress();
    // Bytes that arrived before readyRead was connected raise no new signal, so a queued call
    // reads them.
    if (role_ == Role::Server && socket_->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &Connection::onReadyRead, Qt::QueuedConnection);
}

Connection::~Connection() {
    // Signals are cut first, so the abort cannot call back into a connection being destroyed.
    socket_->disconnect(this);
    socket_->abort();
}

QString Connection::budgetKey() const { return host_.budgetKey(peer_); }

void Connection::advance() { lastAdvance_ = nextAdvance(); }

void Connection::startClient(const QHostAddress& address, quint16 port,
                             const QString& expectedRemoteId) {
    expectedRemoteId_ = expectedRemoteId;
    // The hello goes out only once TCP connects; the peer address is known only then.
    connect(socket_, &QTcpSocket::connected, this, [this] {
        peer_ = socket_->peerAddress();
        clientNonce_ = randomNonce();
        sendClear({{"t", "hello"},
                   {"v", 2},
                   {"id", host_.localId},
                   {"port", int(host_.localPort)},
                   {"nonce", b64(clientNonce_)}});
        // The client now waits for the server's share.
        step_ = 1;
        advance();
    });
    socket_->connectToHost(address, port);
}

QHostAddress Connection::peerAddress() const { return peer_; }

// Clients always count as having spoken. A server counts once it got the hello or once bytes wait
// in Qt's buffer or in the system.
bool Connection::hasSpoken() const {
    if (role_ != Role::Server || step_ >= 1 || socket_->bytesAvailable() > 0) return true;
    return bytesWaitInTheSystem();
}

bool Connection::bytesWaitInTheSystem() const {
    // What the system holds for the socket, which it reads at its next turn.
    char byte;
    const auto fd = socket_->socketDescriptor();
    // MSG_PEEK looks at one byte without taking it, and MSG_DONTWAIT never blocks. A closed peer
    // (0) or an error (-1) counts as nothing waiting.
    return fd >= 0 && ::recv(int(fd), &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

void Connection::readWaiting() {
    // Only a server still in the handshake, and only when the system holds bytes, so the zero-time
    // wait never runs for nothing.
    if (role_ != Role::Server || state_ != State::Handshake || !bytesWaitInTheSystem()) return;
    // Reads what is there and hands it to onReadyRead through readyRead; it does not wait.
    socket_->waitForReadyRead(0);
}

qint64 Connection::pendingBytes() const {
    // Bytes still to seal, plus sealed bytes Qt has not handed to the system yet.
    return (sender_ ? sender_->pendingBytes() : 0) + socket_->bytesToWrite();
}

// On Linux this is the bytes the peer acknowledged. The length check admits only a tcp_info long
// enough to hold tcpi_bytes_acked.
qint64 Connection::bytesTaken() const {
#ifdef __linux__
    tcp_info info{};
    socklen_t length = sizeof info;
    const auto fd = socket_->socketDescriptor();
    if (fd >= 0 && ::getsockopt(int(fd), IPPROTO_TCP, TCP_INFO, &info, &length) == 0 &&
        length >= offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked)
        return qint64(info.tcpi_bytes_acked);
#endif
    // Elsewhere it is the negative of what is still queued, which rises as output leaves.
    return -pendingBytes();
}

void Connection::sendClear(const QJsonObject& message) {
    // Clear frames go straight to the socket and only during the handshake; afterwards everything
    // must be sealed.
    if (state_ == State::Handshake) socket_->write(encodeControl(message));
}

void Connection::sendControl(const QJsonObject& message) {
    if (state_ != State::Ready) return;
    // Queued behind any earlier output, then pumped at once.
    sender_->queue(encodeControl(message));
    pump();
}

void Connection::sendResource(const QByteArray& head, const QByteArray& stream) {
    if (state_ != State::Ready) return;
    // The head and the stream are queued back to back, so nothing can come between them.
    sender_->queue(head);
    sender_->queue(stream);
    pump();
}

void Connection::pump() {
    if (state_ != State::Ready || !sender_) return;
    // A sealing failure closes the connection with no report to the peer.
    if (!sender_->pump(*socket_))
        fail(tr("The data for the other copy could not be sealed."), false, false);
}

void Connection::closeWithGoodbye() {
    if (state_ == State::Closed) return;
    if (state_ == State::Ready) {
        // Sent while still Ready, because sendControl drops messages in any other state.
        sendControl(QJsonObject{{"t", "goodbye"}});
        sender_->flush(*socket_);  // what is still queued goes out now, the goodbye last
    }
    // Cut before the close, so its signals cannot call finish with a different reason first.
    socket_->disconnect(this);  // the socket's own end signals would report a different reason
    socket_->flush();
    socket_->disconnectFromHost();
    finish({}, false);
}

// `why` is optional. For example, deny("busy") without it makes the client show the paused-checks
// text.
void Connection::deny(const char* reason, const char* why) {
    QJsonObject message{{"t", "denied"}, {"reason", reason}};
    if (why) message.insert("why", why);
    sendClear(message);
}

void Connection::refuseBusy() {
    if (state_ != State::Handshake) return;
    // tellPeer is true so the denial is flushed before the close; the empty reason keeps it out of
    // reports.
    deny("busy", "slots");
    fail({}, false, true);
}

void Connection::closeNow(const QString& reason) {
    if (state_ == State::Closed) return;
    socket_->disconnect(this);
    socket_->flush();
    socket_->disconnectFromHost();
    finish(reason, false);
}

// tellPeer flushes and closes gracefully so a denied frame reaches the peer. Otherwise abort()
// drops anything unsent.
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
    // closed is emitted only once, however many paths reach this point.
    if (finished_) return;
    finished_ = true;
    state_ = State::Closed;
    handshakeTimer_.stop();
    // The exchange state and the keys go before the signal, so no handler can reach them.
    cpace_.reset();
    writer_.reset();
    // Both wait for their records on the workers; their keys are wiped as they go.
    sender_.reset();
    receiver_.reset();
    // Last, after the state is Closed, so a handler that deletes or queries the connection finds
    // it done.
    emit closed(reason, proofFailed);
}

void Connection::onReadyRead() {
    if (state_ == State::Closed) return;
    if (state_ == State::Ready) {
        readSealed(false);
        return;
    }
    // Handlers reached from here can delete the connection, so every loop checks self first.
    const QPointer<Connection> self(this);
    reader_.readFrom(*socket_);
    while (self && state_ == State::Handshake) {
        FrameType type;
        QByteArray payload;
        const auto status = reader_.next(type, payload);
        // A partial frame stays in reader_ until more bytes come.
        if (status == FrameReader::Status::NeedMore) return;
        // Anything but a whole control frame (a refused size, or a resource frame) ends the
        // handshake as malformed.
        const auto message = status == FrameReader::Status::Frame && type == FrameType::Control
                                 ? decodeControl(payload)
                                 : std::nullopt;
        if (!message) {
            fail(kMalformed, false, false);
            return;
        }
        handleHandshake(*message);
    }
    // Sealed records may have followed the exchange in the same read.
    if (self && state_ == State::Ready) readSealed(false);
}

// Also opens the records still in flight, since the end of the connection gives no later turn.
void Connection::readToTheEnd() {
    onReadyRead();
    if (state_ == State::Ready) readSealed(true);
}

void Connection::readSealed(bool toTheEnd) {
    const QPointer<Connection> self(this);
    while (self && state_ == State::Ready) {
        // Frames are taken only while no record is being opened into the reader's buffer.
        if (receiver_->idle()) {
            if (receiver_->failed()) {
                fail(tr("A record from the other copy did not open: it was changed on the way or "
                        "does not belong to this connection."),
                     false, false);
                return;
            }
            // The frames that are whole; their buffer moves only while no record is opened into it.
            FrameType type;
            QByteArray payload;
            const auto status = reader_.next(type, payload);
            if (status == FrameReader::Status::Refused) {
                fail(tr("The other copy sent a frame that is too large or of an unknown kind."),
                     false, false);
                return;
            }
            if (status == FrameReader::Status::Frame) {
                // Handlers may close the connection; the loop condition checks that before going
                // on.
                handleReady(type, std::move(payload));
                continue;
            }
        }
        // Hands bytes from the socket to the receiver, which opens the records into reader_'s
        // buffer.
        const auto started = receiver_->pump(*socket_, reader_.buffer());
        if (started == SealedReceiver::Status::Refused) {
            // Waits until the record in flight is done; the next turn then sees failed() and
            // closes.
            receiver_->waitIdle();  // then fails above
            continue;
        }
        // After a long run the rest is queued, so other work in the event loop runs in between.
        if (receiver_->yielded() && !toTheEnd) {
            // A long run of records: the window's other work goes first, then the rest.
            QMetaObject::invokeMethod(this, [this] { readSealed(false); }, Qt::QueuedConnection);
            return;
        }
        // Nothing being opened: the frames now, or more data first.
        if (receiver_->idle()) {
            // A record just started and finished at once; its frames can be taken now.
            if (started == SealedReceiver::Status::Started) continue;
            return;
        }
        // A whole frame is in and only being opened: this thread helps, then hands it on.
        if (reader_.frameSizeReached()) {
            while (receiver_->helpOne()) {
            }
            if (receiver_->idle()) continue;
        }
        // The receiver's callback calls readSealed again when its records are open.
        if (!toTheEnd) return;  // called again when the records are open
        receiver_->waitIdle();  // the end of the connection: what is in still counts
    }
}

void Connection::becomeReady(const QByteArray& remoteHeader) {
    // The receiver's callback resumes reading whenever records finish opening.
    receiver_ = std::make_unique<SealedReceiver>(this, [this] { readSealed(false); });
    // A header the receiver cannot use ends the connection as malformed.
    if (!receiver_->init(cpace_->receiveKey(), remoteHeader)) {
        fail(kMalformed, false, false);
        return;
    }
    // The sender takes over the writer whose header the peer already has.
    sender_ = std::make_unique<SealedSender>(this, [this] { pump(); }, std::move(writer_));
    // The exchange state goes as soon as both keys are handed on.
    cpace_.reset();
    state_ = State::Ready;
    handshakeTimer_.stop();
    // Ready traffic uses a larger Qt buffer. Bytes already read past the last clear frame are then
    // fed to the receiver, since they are sealed records.
    socket_->setReadBufferSize(kReadyReadBuffer);
    // Whatever followed the last clear frame is already sealed.
    receiver_->feed(reader_.takeRest());
    // Resources travel only towards the server.
    reader_.setLimits(kMaxControlBody, role_ == Role::Server ? kMaxResourceBody : 0);
    // Sent with the state already Ready, so handlers can send at once.
    emit authenticated();
}

void Connection::handleHandshake(const QJsonObject& m) {
    const QString t = m.value("t").toString();
    if (role_ == Role::Client) {
        // A denial ends the client in any step. Only the reason "proof" counts as a failed proof.
        if (t == "denied") {
            // Refused before the confirmation, nothing was spent; after it, whatever the reason
            // given, the other side may have tested the password and the token stays taken.
            const QString reason = m.value("reason").toString();
            fail(deniedText(reason, m.value("why").toString()), reason == "proof", false);
            return;
        }
        if (step_ == 1 && t == "share") {
            const QString serverId = m.value("id").toString();
            const QByteArray serverNonce = unb64(m.value("nonce"));
            const QByteArray share = unb64(m.value("y"));
            // The identity must be well formed, the nonce exactly kNonceBytes long and the share
            // exactly 32 bytes.
            if (!isIdentity(serverId) || serverNonce.size() != kNonceBytes || share.size() != 32) {
                fail(kMalformed, false, false);
                return;
            }
            // With an expected identity, an answer from any other copy is refused before a
            // password is used.
            if (!expectedRemoteId_.isEmpty() && serverId != expectedRemoteId_) {
                fail(tr("Another program answered in place of the expected copy."), false, false);
                return;
            }
            remoteId_ = serverId;
            // The confirmation lets the other side test one password: it costs a token, given
            // back when the other side proves it knows the password too.
            if (host_.budget && !host_.budget->allows(budgetKey())) {
                // No token is left, so no confirmation goes out and no password is tested.
                fail(pausedChecksText(), false, false);
                return;
            }
            // The password is looked up by the remote identity and address; an empty password ends
            // the attempt.
            QString password = host_.password(remoteId_, socket_->peerAddress());
            if (password.isEmpty()) {
                fail(tr("No tethering password is set."), false, false);
                return;
            }
            QByteArray secret = password.toUtf8();
            // The password text is overwritten before it goes, and the UTF-8 copy is wiped just
            // after the exchange is built.
            password.fill(QChar(0));
            cpace_ = std::make_unique<CPace>(CPace::Role::Initiator, secret,
                                             channelIdentifier(host_.localId, remoteId_),
                                             clientNonce_ + serverNonce, clientAd(host_.localPort));
            wipe(secret);
            // Takes the server's share with the server's associated data; a share it rejects ends
            // the attempt as malformed.
            if (!cpace_->receive(share, serverAd())) {
                fail(kMalformed, false, false);
                return;
            }
            writer_ = std::make_unique<SealWriter>(cpace_->sendKey());
            // The token is charged before the confirm goes out, because from then on the server
            // can test a password guess.
            if (host_.budget) {
                host_.budget->recordFailure(budgetKey());
                charged_ = true;
            }
            sendClear({{"t", "confirm"},
                       {"y", b64(cpace_->share())},
                       {"tag", b64(cpace_->ownTag())},
                       {"header", b64(writer_->header())}});
            step_ = 2;
            advance();
            return;
        }
        if (step_ == 2 && t == "confirm") {
            // A wrong tag shows the proof text and keeps the token charged.
            if (!cpace_->remoteTagValid(unb64(m.value("tag")))) {
                fail(deniedText("proof", {}), true, false);
                return;
            }
            // The server proved the password, so the token comes back.
            if (charged_) host_.budget->giveBack(budgetKey());
            charged_ = false;
            becomeReady(unb64(m.value("header")));
            return;
        }
        // Anything else ends the attempt as malformed, for example a share at step 2 or a confirm
        // at step 1.
        fail(kMalformed, false, false);
        return;
    }

    // Server side.
    auto budgetSpent = [this] {
        // Without a budget, or with tokens left, the check goes on. Otherwise the peer is told
        // "busy" without a why.
        if (!host_.budget || host_.budget->allows(budgetKey())) return false;
        deny("busy");
        fail(tr("Password checks are paused for a while after too many failed ones."), false, true);
        return true;
    };
    if (step_ == 0 && t == "hello") {
        const QString clientId = m.value("id").toString();
        const double port = m.value("port").toDouble();
        clientNonce_ = unb64(m.value("nonce"));
        // Version 2, a valid identity other than this copy's own, a nonce of kNonceBytes, and an
        // integer port from 1 to 65535. For example, 8080.5 fails the port != int(port) check.
        if (m.value("v").toInt() != 2 || !isIdentity(clientId) || clientId == host_.localId ||
            clientNonce_.size() != kNonceBytes || port < 1 || port > 65535 || port != int(port)) {
            fail(kMalformed, false, false);
            return;
        }
        remoteId_ = clientId;
        remotePort_ = quint16(port);
        // Checked before the password is read, so a paused peer never reaches it.
        if (budgetSpent()) return;
        QString password = host_.password(remoteId_, socket_->peerAddress());
        if (password.isEmpty()) {
            // The peer gets the reason "unavailable" before the graceful close.
            deny("unavailable");
            fail(tr("No tethering password is set; another copy was refused."), false, true);
            return;
        }
        QByteArray secret = password.toUtf8();
        password.fill(QChar(0));
        const QByteArray serverNonce = randomNonce();
        cpace_ = std::make_unique<CPace>(CPace::Role::Responder, secret,
                                         channelIdentifier(remoteId_, host_.localId),
                                         clientNonce_ + serverNonce, serverAd());
        wipe(secret);
        sendClear({{"t", "share"},
                   {"id", host_.localId},
                   {"nonce", b64(serverNonce)},
                   {"y", b64(cpace_->share())}});
        // Out now rather than at the socket's next turn: while newcomers wait for slots, every
        // turn a copy takes to answer brings more of them.
        socket_->flush();
        // The server now waits for the client's confirm.
        step_ = 1;
        advance();
        // From here the timer allows kPreProofTimeoutMs for the client's confirm.
        handshakeTimer_.start(kPreProofTimeoutMs);
        return;
    }
    if (step_ == 1 && t == "confirm") {
        // The client's associated data is rebuilt from the port it sent in its hello.
        if (!cpace_->receive(unb64(m.value("y")), clientAd(remotePort_))) {
            fail(kMalformed, false, false);
            return;
        }
        // Checks running side by side draw on the budget one by one: each takes its token before
        // the check, and one that passes gives it back.
        if (budgetSpent()) return;
        // The token is taken before the tag is checked; only a check that passes gives it back.
        if (host_.budget) host_.budget->recordFailure(budgetKey());
        // A wrong tag is denied as "proof" with a graceful close, so the client learns its token
        // stays spent.
        if (!cpace_->remoteTagValid(unb64(m.value("tag")))) {
            deny("proof");
            fail(tr("A connection attempt failed the password check."), true, true);
            return;
        }
        if (host_.budget) host_.budget->giveBack(budgetKey());
        // The server's writer is made only after the proof, from the exchange's send key.
        writer_ = std::make_unique<SealWriter>(cpace_->sendKey());
        const QByteArray remoteHeader = unb64(m.value("header"));
        // Sent before becomeReady, because sendClear writes only while the state is still
        // Handshake.
        sendClear({{"t", "confirm"},
                   {"tag", b64(cpace_->ownTag())},
                   {"header", b64(writer_->header())}});
        becomeReady(remoteHeader);
        return;
    }
    fail(kMalformed, false, false);
}

// Ready frames are either control messages or resources; reader_ lets resources through only on
// the server.
void Connection::handleReady(FrameType type, QByteArray payload) {
    if (type == FrameType::Control) {
        const auto message = decodeControl(payload);
        if (!message) {
            fail(kMalformed, false, false);
            return;
        }
        // Control traffic per connection is bounded: a burst, then a steady rate.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // The first message only sets the stamp. Later, for example, 500 ms of quiet adds 500 × 32
        // / 1000 = 16 tokens, capped at 64.
        if (controlStamp_ > 0)
            controlTokens_ = std::min(kControlBurst, controlTokens_ + (now - controlStamp_) *
                                                                       kControlPerSecond / 1000.0);
        controlStamp_ = now;
        // A peer over its rate is closed without a report.
        if (controlTokens_ < 1) {
            fail(tr("The other copy sent more requests than a copy of this program does."), false,
                 false);
            return;
        }
        controlTokens_ -= 1;
        // Noted before the signal, so a handler can see that the peer said goodbye.
        if (message->value("t").toString() == "goodbye") goodbye_ = true;
        emit controlReceived(*message);
        return;
    }
    auto resource = decodeResource(std::move(payload));
    if (!resource) {
        fail(kMalformed, false, false);
        return;
    }
    // Every resource stream must begin with the PNG signature; any other stream ends the
    // connection.
    if (!hasPngSignature(resource->stream)) {
        fail(tr("The other copy sent a stream that is not a PNG picture."), false, false);
        return;
    }
    emit resourceReceived(*resource);
    // The stream's buffer goes back to the reader for reuse once the handlers connected to
    // resourceReceived have run.
    reader_.keepSpare(std::move(resource->stream));
}

}  // namespace quillon::tether
