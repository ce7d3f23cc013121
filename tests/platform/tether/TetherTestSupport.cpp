#include "TetherTestSupport.h"

#include "platform/core/BlockingWait.h"
#include "platform/tether/TetherConnection.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QTimer>
#include <QImage>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <vector>

namespace quillon::test {

quint16 testPortBase() {
    // The position of the running test among all tests of this program is the same in every
    // process CTest starts, so each test owns a range.
    const auto* unit = ::testing::UnitTest::GetInstance();
    const auto* current = unit->current_test_info();
    int index = 0;
    for (int s = 0; s < unit->total_test_suite_count(); ++s) {
        const auto* suite = unit->GetTestSuite(s);
        for (int t = 0; t < suite->total_test_count(); ++t, ++index) {
            const auto* info = suite->GetTestInfo(t);
            if (current && info == current) return quint16(24000 + index * TetherManager::kLoopbackPortCount);
        }
    }
    return 23000;
}

QByteArray pngBytes(int side) {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

RemoteProfileInfo Node::remoteProfileText(const QString& text) const {
    for (const RemoteProfileInfo& p : manager->remoteProfiles())
        if (p.text == text) return p;
    return {};
}

bool Node::knowsProfileOf(const Node& other) const {
    for (const RemoteProfileInfo& p : manager->remoteProfiles())
        if (p.id == other.profile->id() && p.managerId == other.manager->id()) return true;
    return false;
}

std::unique_ptr<Node> makeNode(const QString& managerText, const QString& profileText,
                               const QString& password, quint16 portBase) {
    auto node = std::make_unique<Node>();
    node->manager = std::make_unique<TetherManager>();
    TetherManager* m = node->manager.get();
    m->setScope(TetherManager::Scope::Loopback);
    m->setDiscoveryPort(portBase);
    m->setDiscoveryDurationMs(400);
    m->setText(managerText);
    m->setPassword(password);
    Node* n = node.get();
    QObject::connect(m, &TetherManager::errorOccurred, m, [n](const QString& t) { n->errors << t; });
    QObject::connect(m, &TetherManager::pairingFailed, m,
                     [n](const RemoteManagerInfo& r, const QString& why) {
                         n->pairingFailures.append({r, why});
                     });
    QObject::connect(m, &TetherManager::remoteManagerShutdown, m,
                     [n](const RemoteManagerInfo& r) { n->shutdowns << r; });
    QObject::connect(m, &TetherManager::endProfilesDiscovery, m,
                     [n](const RemoteManagerInfo& r) { n->profilesDiscovered << r; });
    QObject::connect(m, &TetherManager::endManagersDiscovery, m,
                     [n](const QList<RemoteManagerInfo>& found) { n->discovered = found; });
    m->setEnabled(true);
    node->profile = std::make_unique<TetherProfile>(m);
    node->profile->setText(profileText);
    node->profile->setEnabled(true);
    QObject::connect(node->profile.get(), &TetherProfile::resourceReceived, m,
                     [n](const QString& d, const QByteArray& b) { n->received.append({d, b}); });
    return node;
}

bool discoverAll(const QList<Node*>& nodes, int timeoutMs) {
    for (Node* n : nodes) {
        n->discovered.reset();
        if (!n->manager->discoverManagers()) return false;
    }
    return waitUntil(
        [&] {
            return std::all_of(nodes.begin(), nodes.end(),
                               [](Node* n) { return n->discovered.has_value(); });
        },
        timeoutMs);
}

RemoteManagerInfo infoOf(const Node& node) {
    return {node.manager->id(), node.manager->text(), QHostAddress(QHostAddress::LocalHost),
            node.manager->tcpPort()};
}

bool pairBoth(Node& a, Node& b, int timeoutMs) {
    if (!a.manager->pairManager(infoOf(b))) return false;
    return waitUntil([&] { return a.knowsProfileOf(b) && b.knowsProfileOf(a); }, timeoutMs);
}

qint64 largestLateness(int ms, const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, worst = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        worst = std::max(worst, now - last - 10);
        last = now;
    });
    tick.start(10);
    waitUntil(done, ms);
    return worst;
}

bool connectNow(TetherProfile& profile, const RemoteProfileInfo& remote, int timeoutMs) {
    std::optional<bool> result;
    auto c = QObject::connect(&profile, &TetherProfile::connectFinished,
                              [&](const RemoteProfileInfo& r, bool ok) {
                                  if (r.id == remote.id) result = ok;
                              });
    if (profile.connectTo(remote)) waitUntil([&] { return result.has_value(); }, timeoutMs);
    QObject::disconnect(c);
    return result.value_or(false);
}

namespace {
QString b64(const QByteArray& b) { return QString::fromLatin1(b.toBase64()); }
QByteArray unb64(const QJsonValue& v) { return QByteArray::fromBase64(v.toString().toLatin1()); }
// A client's hello as a copy says it.
QByteArray helloFrame(const QString& id, quint16 port, const QByteArray& nonce) {
    return tether::encodeControl(
        {{"t", "hello"}, {"v", 2}, {"id", id}, {"port", int(port)}, {"nonce", b64(nonce)}});
}
}  // namespace

bool openSealed(tether::SealedReceiver& receiver, const QByteArray& bytes, QByteArray& plain,
                QIODevice* device) {
    QBuffer nothing;
    nothing.open(QIODevice::ReadOnly);
    receiver.feed(bytes);
    for (;;) {
        const auto s = receiver.pump(device ? *device : nothing, plain);
        if (s == tether::SealedReceiver::Status::Refused) break;
        if (s == tether::SealedReceiver::Status::Waiting && receiver.idle()) break;
        receiver.waitIdle();
    }
    receiver.waitIdle();
    return !receiver.failed();
}

WireEnd::WireEnd() : receiver_(std::make_unique<tether::SealedReceiver>(nullptr, [] {})) {
    reader_.setLimits(tether::kMaxResourceBody, tether::kMaxResourceBody);
}
WireEnd::~WireEnd() = default;

QByteArray WireEnd::clientHello(const QString& id, quint16 port) {
    localId_ = id;
    clientPort_ = port;
    nonce_ = tether::randomNonce();
    return helloFrame(id, port, nonce_);
}

QByteArray WireEnd::clientConfirm(const QJsonObject& share, const QString& password,
                                  QString* serverId) {
    if (share.value("t") != "share") return {};
    remoteId_ = share.value("id").toString();
    if (serverId) *serverId = remoteId_;
    cpace_ = std::make_unique<tether::CPace>(
        tether::CPace::Role::Initiator, password.toUtf8(),
        tether::channelIdentifier(localId_, remoteId_), nonce_ + unb64(share.value("nonce")),
        tether::clientAd(clientPort_));
    if (!cpace_->receive(unb64(share.value("y")), tether::serverAd())) return {};
    writer_ = std::make_unique<tether::SealWriter>(cpace_->sendKey());
    return tether::encodeControl({{"t", "confirm"},
                                  {"y", b64(cpace_->share())},
                                  {"tag", b64(cpace_->ownTag())},
                                  {"header", b64(writer_->header())}});
}

bool WireEnd::clientFinish(const QJsonObject& confirm) {
    if (!cpace_ || confirm.value("t") != "confirm" ||
        !cpace_->remoteTagValid(unb64(confirm.value("tag"))))
        return false;
    goSecure(unb64(confirm.value("header")));
    return true;
}

QByteArray WireEnd::serverShare(const QJsonObject& hello, const QString& id,
                                const QString& password) {
    if (hello.value("t") != "hello") return {};
    localId_ = id;
    remoteId_ = hello.value("id").toString();
    clientPort_ = quint16(hello.value("port").toInt());
    const QByteArray serverNonce = tether::randomNonce();
    cpace_ = std::make_unique<tether::CPace>(
        tether::CPace::Role::Responder, password.toUtf8(),
        tether::channelIdentifier(remoteId_, localId_), unb64(hello.value("nonce")) + serverNonce,
        tether::serverAd());
    return tether::encodeControl(
        {{"t", "share"}, {"id", id}, {"nonce", b64(serverNonce)}, {"y", b64(cpace_->share())}});
}

QByteArray WireEnd::serverConfirm(const QJsonObject& confirm) {
    if (!cpace_ || confirm.value("t") != "confirm" ||
        !cpace_->receive(unb64(confirm.value("y")), tether::clientAd(clientPort_)) ||
        !cpace_->remoteTagValid(unb64(confirm.value("tag"))))
        return {};
    writer_ = std::make_unique<tether::SealWriter>(cpace_->sendKey());
    const QByteArray out = tether::encodeControl(
        {{"t", "confirm"}, {"tag", b64(cpace_->ownTag())}, {"header", b64(writer_->header())}});
    goSecure(unb64(confirm.value("header")));
    return out;
}

void WireEnd::goSecure(const QByteArray& remoteHeader) {
    if (!receiver_->init(cpace_->receiveKey(), remoteHeader)) spent_ = true;
    secure_ = true;
    feed(reader_.takeRest());
}

void WireEnd::feed(const QByteArray& bytes) {
    if (!secure_) reader_.append(bytes);
    else if (!spent_ && !openSealed(*receiver_, bytes, reader_.buffer())) spent_ = true;
}

tether::FrameReader::Status WireEnd::next(tether::FrameType& type, QByteArray& payload) {
    if (spent_) return tether::FrameReader::Status::Refused;
    return reader_.next(type, payload);
}

QByteArray WireEnd::wire(const QByteArray& frames) {
    if (!secure_) return frames;
    QByteArray out;
    writer_->seal(frames.constData(), frames.size(), out);
    return out;
}

RawPeer::RawPeer() : socket_(new QTcpSocket) {}

RawPeer::RawPeer(QTcpSocket* adopted) : socket_(adopted) { socket_->setParent(nullptr); }

RawPeer::~RawPeer() {
    socket_->abort();
    delete socket_;
}

bool RawPeer::connectTo(quint16 port, int timeoutMs) {
    socket_->connectToHost(QHostAddress::LocalHost, port);
    return waitUntil([&] { return socket_->state() == QAbstractSocket::ConnectedState; },
                     timeoutMs);
}

void RawPeer::send(const QByteArray& bytes) {
    socket_->write(bytes);
    socket_->flush();
}

bool RawPeer::isOpen() const { return socket_->state() == QAbstractSocket::ConnectedState; }

std::optional<QJsonObject> RawPeer::readControl(int timeoutMs) {
    std::optional<QJsonObject> result;
    bool over = false;
    waitUntil(
        [&] {
            end_.feed(socket_->readAll());
            tether::FrameType type;
            QByteArray payload;
            const auto status = end_.next(type, payload);
            if (status == tether::FrameReader::Status::Frame) {
                if (type == tether::FrameType::Control) result = tether::decodeControl(payload);
                over = true;
            }
            return over || status == tether::FrameReader::Status::Refused ||
                   socket_->state() == QAbstractSocket::UnconnectedState;
        },
        timeoutMs);
    return result;
}

bool RawPeer::waitClosed(int timeoutMs) {
    return waitUntil(
        [&] {
            socket_->readAll();
            return socket_->state() == QAbstractSocket::UnconnectedState;
        },
        timeoutMs);
}

bool RawPeer::clientHandshake(const QString& password, QString* serverId) {
    send(end_.clientHello(id, announcedPort));
    const auto share = readControl();
    if (!share) return false;
    const QByteArray confirm = end_.clientConfirm(*share, password, serverId);
    if (confirm.isEmpty()) return false;
    send(confirm);
    const auto answer = readControl();
    return answer && end_.clientFinish(*answer);
}

bool RawPeer::serverHandshake(const QString& password) {
    const auto hello = readControl();
    if (!hello) return false;
    const QByteArray share = end_.serverShare(*hello, id, password);
    if (share.isEmpty()) return false;
    send(share);
    const auto confirm = readControl();
    if (!confirm) return false;
    const QByteArray answer = end_.serverConfirm(*confirm);
    if (answer.isEmpty()) {
        send(tether::encodeControl({{"t", "denied"}, {"reason", "proof"}}));
        return false;
    }
    send(answer);
    return true;
}

Relay::Relay(quint16 targetPort) : targetPort_(targetPort) {
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        if (near_) {  // one connection is enough for this relay
            server_.nextPendingConnection()->abort();
            return;
        }
        near_ = server_.nextPendingConnection();
        far_ = new QTcpSocket(this);
        far_->connectToHost(QHostAddress::LocalHost, targetPort_);
        connect(near_, &QTcpSocket::readyRead, this, [this] {
            if (stalled_ || rate_ > 0) return;
            pass(near_->readAll());
        });
        connect(far_, &QTcpSocket::readyRead, this, [this] {
            const QByteArray bytes = far_->readAll();
            seenFromTarget += bytes;
            near_->write(bytes);
        });
        // An end on one side ends the other.
        connect(near_, &QTcpSocket::disconnected, far_, &QTcpSocket::disconnectFromHost);
        connect(far_, &QTcpSocket::disconnected, near_, &QTcpSocket::disconnectFromHost);
    });
    connect(&tick_, &QTimer::timeout, this, [this] {
        allowance_ = std::min<double>(rate_ / 10.0,
                                      allowance_ + rate_ * sinceTick_.restart() / 1000.0);
        if (stalled_ || !near_ || allowance_ < 1) return;
        const QByteArray bytes = near_->read(qint64(allowance_));
        allowance_ -= bytes.size();
        pass(bytes);
    });
}

void Relay::pass(const QByteArray& bytes) {
    seenTowardsTarget += bytes;
    held_ += bytes;
    const qsizetype through = qMax<qsizetype>(0, held_.size() - holdBack);
    far_->write(held_.left(through));
    held_.remove(0, through);
}

void Relay::cut() {
    near_->abort();
    far_->abort();
}

void Relay::narrowNear(qint64 readAhead, int systemBuffer) {
    // Little is read ahead into this side's buffers, so the source's system feels the pace.
    near_->setReadBufferSize(readAhead);
    near_->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, systemBuffer);
}

void Relay::stall() {
    stalled_ = true;
    narrowNear(4096, 64 * 1024);
}

void Relay::throttle(qint64 bytesPerSecond) {
    rate_ = bytesPerSecond;
    // Twice what a tick takes; room in the system for a few segments, so that it takes the bytes
    // as evenly as they are read.
    narrowNear(std::max<qint64>(4096, bytesPerSecond / 50), 128 * 1024);
    sinceTick_.start();
    tick_.start(10);
}

SlotHolder::SlotHolder(quint16 port, int count, Speech speech, int sources)
    : port_(port), speech_(speech), sources_(sources) {
    for (int i = 0; i < count; ++i) open();
}

SlotHolder::~SlotHolder() {
    stopping_ = true;
    for (QTcpSocket* socket : findChildren<QTcpSocket*>()) socket->abort();
}

void SlotHolder::open() {
    auto* socket = new QTcpSocket(this);
    auto* reader = new tether::FrameReader;
    reader->setLimits(tether::kMaxHandshakeBody, 0);
    connect(socket, &QObject::destroyed, [reader] { delete reader; });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, reader] {
        reader->append(socket->readAll());
        tether::FrameType type;
        QByteArray payload;
        while (reader->next(type, payload) == tether::FrameReader::Status::Frame)
            if (const auto m = tether::decodeControl(payload)) told << *m;
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        if (stopping_) return;
        ++closed;
        socket->deleteLater();
        open();
    });
    if (speech_ == Speech::Hello)
        connect(socket, &QTcpSocket::connected, this, [socket] {
            socket->write(helloFrame(tether::newIdentity(), 1, tether::randomNonce()));
        });
    if (sources_ > 0)
        socket->bind(QHostAddress(QString("127.0.0.%1").arg(2 + opened_ % sources_)), 0);
    ++opened_;
    socket->connectToHost(QHostAddress::LocalHost, port_);
}

SlotHolderThread::SlotHolderThread(quint16 port, int count, SlotHolder::Speech speech,
                                   int sources)
    : context_(new QObject) {
    context_->moveToThread(&thread_);
    thread_.start();
    QMetaObject::invokeMethod(
        context_, [&] { holder_ = new SlotHolder(port, count, speech, sources); },
        Qt::BlockingQueuedConnection);
}

SlotHolderThread::~SlotHolderThread() {
    QMetaObject::invokeMethod(context_, [this] { delete holder_; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
    delete context_;
}

ProbeFlood::ProbeFlood(quint16 port, int perSecond, int sources) {
    thread_ = std::thread([this, port, perSecond, sources] {
        std::vector<int> fds;
        for (int i = 0; i < sources; ++i) fds.push_back(::socket(AF_INET, SOCK_DGRAM, 0));
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const QByteArray d = tether::encodeDatagram(
            {tether::DiscoveryMessage::Kind::Probe, tether::newIdentity(), "Vireland", 9});
        const int perMs = std::max(1, perSecond / 1000);
        auto next = std::chrono::steady_clock::now();
        for (long n = 0; !stop_; next += std::chrono::milliseconds(1)) {
            for (int i = 0; i < perMs; ++i, ++n)
                if (::sendto(fds[size_t(n % sources)], d.constData(), size_t(d.size()), 0,
                             reinterpret_cast<const sockaddr*>(&to), sizeof to) > 0)
                    ++sent_;
            std::this_thread::sleep_until(next);
        }
        for (int fd : fds) ::close(fd);
    });
}

ProbeFlood::~ProbeFlood() {
    stop_ = true;
    thread_.join();
}

}  // namespace quillon::test
