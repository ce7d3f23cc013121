#include "TetherTestSupport.h"

#include "platform/core/BlockingWait.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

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

RawPeer::RawPeer() : socket_(new QTcpSocket) {
    reader_.setLimits(tether::kMaxResourceBody, tether::kMaxResourceBody);
}

RawPeer::RawPeer(QTcpSocket* adopted) : socket_(adopted) {
    socket_->setParent(nullptr);
    reader_.setLimits(tether::kMaxResourceBody, tether::kMaxResourceBody);
}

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
            reader_.append(socket_->readAll());
            tether::FrameType type;
            QByteArray payload;
            if (reader_.next(type, payload) == tether::FrameReader::Status::Frame) {
                result = tether::decodeControl(payload);
                over = true;
            }
            return over || socket_->state() == QAbstractSocket::UnconnectedState;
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
    const QByteArray clientNonce = tether::randomNonce();
    sendControl({{"t", "hello"},
                 {"v", 1},
                 {"id", id},
                 {"port", int(announcedPort)},
                 {"nonce", QString::fromLatin1(clientNonce.toBase64())}});
    const auto challenge = readControl();
    if (!challenge || challenge->value("t") != "challenge") return false;
    const QString sid = challenge->value("id").toString();
    const QByteArray serverNonce =
        QByteArray::fromBase64(challenge->value("nonce").toString().toLatin1());
    sendControl({{"t", "proof"},
                 {"mac", QString::fromLatin1(tether::proofFor(tether::ProofRole::Client, password,
                                                              clientNonce, serverNonce, id, sid)
                                                 .toBase64())}});
    const auto proof = readControl();
    if (!proof || proof->value("t") != "proof") return false;
    if (serverId) *serverId = sid;
    return tether::sameBytes(
        QByteArray::fromBase64(proof->value("mac").toString().toLatin1()),
        tether::proofFor(tether::ProofRole::Server, password, clientNonce, serverNonce, id, sid));
}

bool RawPeer::serverHandshake(const QString& password) {
    const auto hello = readControl();
    if (!hello || hello->value("t") != "hello") return false;
    const QString clientId = hello->value("id").toString();
    const QByteArray clientNonce =
        QByteArray::fromBase64(hello->value("nonce").toString().toLatin1());
    const QByteArray serverNonce = tether::randomNonce();
    sendControl({{"t", "challenge"},
                 {"id", id},
                 {"nonce", QString::fromLatin1(serverNonce.toBase64())}});
    const auto proof = readControl();
    if (!proof || proof->value("t") != "proof") return false;
    if (!tether::sameBytes(QByteArray::fromBase64(proof->value("mac").toString().toLatin1()),
                           tether::proofFor(tether::ProofRole::Client, password, clientNonce,
                                            serverNonce, clientId, id)))
        return false;
    sendControl({{"t", "proof"},
                 {"mac", QString::fromLatin1(tether::proofFor(tether::ProofRole::Server, password,
                                                              clientNonce, serverNonce, clientId,
                                                              id)
                                                 .toBase64())}});
    return true;
}

}  // namespace quillon::test
