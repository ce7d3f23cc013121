#include "platform/tether/TetherManager.h"

#include "platform/core/Settings.h"
#include "platform/secrets/SecretStore.h"
#include "platform/tether/TetherConnection.h"
#include "platform/core/BlockingWait.h"

#include <QJsonArray>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <algorithm>
#include <stdexcept>

namespace quillon {

using tether::Connection;

namespace {
constexpr int kMaxIncoming = 64;
constexpr int kMaxRemoteProfiles = 256;

QString noPasswordText() {
    return QObject::tr("No tethering password is set, so this copy cannot connect to other users. "
                       "Set password= in the [tethering] section of Quillon.ini.");
}

QHostAddress plain(const QHostAddress& address) {
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? QHostAddress(v4) : address;
}
}  // namespace

TetherManager::TetherManager(QObject* parent) : QObject(parent), id_(tether::newIdentity()) {
    const Settings& settings = Settings::instance();
    // Only an explicit (or absent) "lan" broadcasts; anything else stays on this machine.
    const QString scope = settings.value("tethering", "scope", "lan").trimmed().toLower();
    scope_ = scope == "lan" ? Scope::Lan : Scope::Loopback;
    const int port = settings.intValue("tethering", "discovery_port", kDefaultDiscoveryPort);
    if (port > 0 && port <= 65535 - kLoopbackPortCount) discoveryPort_ = quint16(port);
    discoveryTimer_.setSingleShot(true);
    connect(&discoveryTimer_, &QTimer::timeout, this, &TetherManager::endDiscovery);
    connect(&probeTimer_, &QTimer::timeout, this, &TetherManager::sendProbes);
}

TetherManager::~TetherManager() {
    shutDown();
}

void TetherManager::setScope(Scope scope) {
    if (enabled_) throw std::runtime_error("The tethering scope cannot change while it is enabled.");
    scope_ = scope;
}

void TetherManager::setDiscoveryPort(quint16 port) {
    if (enabled_) throw std::runtime_error("The discovery port cannot change while it is enabled.");
    discoveryPort_ = port;
}

void TetherManager::setClock(Clock clock) { limiter_.setClock(std::move(clock)); }

void TetherManager::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    if (!enabled) {
        shutDown();
        return;
    }
    const bool loopback = scope_ == Scope::Loopback;
    server_ = new QTcpServer(this);
    if (!server_->listen(loopback ? QHostAddress(QHostAddress::LocalHost) : QHostAddress::Any, 0)) {
        const QString error = server_->errorString();
        delete server_;
        server_ = nullptr;
        throw std::runtime_error(
            tr("Cannot open a network port for tethering: %1").arg(error).toStdString());
    }
    connect(server_, &QTcpServer::newConnection, this, &TetherManager::onNewConnection);

    listenSocket_ = new QUdpSocket(this);
    bool bound = false;
    if (loopback) {
        for (int i = 0; i < kLoopbackPortCount && !bound; ++i)
            bound = listenSocket_->bind(QHostAddress::LocalHost, quint16(discoveryPort_ + i));
    } else {
        bound = listenSocket_->bind(QHostAddress::AnyIPv4, discoveryPort_,
                                    QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint);
    }
    if (bound) {
        connect(listenSocket_, &QUdpSocket::readyRead, this, &TetherManager::onListenSocket);
    } else {
        // Others cannot find this copy, but it can still find them and be paired back.
        delete listenSocket_;
        listenSocket_ = nullptr;
    }
    probeSocket_ = new QUdpSocket(this);
    probeSocket_->bind(loopback ? QHostAddress(QHostAddress::LocalHost) : QHostAddress::AnyIPv4, 0);
    connect(probeSocket_, &QUdpSocket::readyRead, this, &TetherManager::onProbeSocket);
    enabled_ = true;
}

void TetherManager::shutDown() {
    discoveryTimer_.stop();
    probeTimer_.stop();
    QList<Connection*> all;
    for (Peer& p : peers_)
        if (p.connection) all << p.connection.data();
    for (const auto& c : incoming_)
        if (c) all << c.data();
    for (Connection* c : all) {
        c->disconnect(this);
        c->closeWithGoodbye();
        c->deleteLater();
    }
    peers_.clear();
    incoming_.clear();
    found_.clear();
    for (auto& pending : pendingConnects_)
        if (!pending.result) pending.result = false;
    delete server_;
    server_ = nullptr;
    delete listenSocket_;
    listenSocket_ = nullptr;
    delete probeSocket_;
    probeSocket_ = nullptr;
    enabled_ = false;
}

quint16 TetherManager::tcpPort() const { return server_ ? server_->serverPort() : 0; }

quint16 TetherManager::discoveryListenPort() const {
    return listenSocket_ ? listenSocket_->localPort() : 0;
}

void TetherManager::setPassword(const QString& password) { password_ = password; }

QString TetherManager::passwordFor(const RemoteManagerInfo& remote) {
    QString password;
    emit passwordRequested(remote, &password);
    if (password.isEmpty()) password = password_;
    return password;
}

bool TetherManager::passwordMissing() { return passwordFor({}).isEmpty(); }

QString TetherManager::storedPassword() {
    return SecretStore::instance().readOr("tethering/password");
}

QString TetherManager::limiterKey(const QString& remoteId, const QHostAddress& address) const {
    // Every copy on one machine shares the address 127.0.0.1, so there the identity counts.
    if (scope_ == Scope::Loopback) return "id:" + remoteId;
    return "address:" + plain(address).toString();
}

bool TetherManager::addressAllowed(const QHostAddress& address) const {
    if (address.isNull()) return false;
    return scope_ == Scope::Lan || plain(address).isLoopback();
}

// ---- discovery ----

bool TetherManager::discoverManagers() {
    if (!enabled_) {
        emit errorOccurred(tr("Tethering is not enabled."));
        return false;
    }
    if (passwordMissing()) {
        emit errorOccurred(noPasswordText());
        return false;
    }
    found_.clear();
    sendProbes();
    probeTimer_.start(qMax(25, discoveryMs_ / 4));
    discoveryTimer_.start(discoveryMs_);
    return true;
}

void TetherManager::sendProbes() {
    if (!probeSocket_) return;
    tether::DiscoveryMessage probe;
    probe.kind = tether::DiscoveryMessage::Kind::Probe;
    probe.id = id_;
    probe.name = text_;
    probe.port = tcpPort();
    const QByteArray datagram = tether::encodeDatagram(probe);
    if (scope_ == Scope::Loopback) {
        for (int i = 0; i < kLoopbackPortCount; ++i)
            probeSocket_->writeDatagram(datagram, QHostAddress::LocalHost,
                                        quint16(discoveryPort_ + i));
        return;
    }
    QSet<QHostAddress> targets{QHostAddress(QHostAddress::Broadcast)};
    for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces()) {
        const auto flags = nic.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::CanBroadcast))
            continue;
        for (const QNetworkAddressEntry& entry : nic.addressEntries())
            if (!entry.broadcast().isNull()) targets.insert(entry.broadcast());
    }
    for (const QHostAddress& target : targets)
        probeSocket_->writeDatagram(datagram, target, discoveryPort_);
}

void TetherManager::onListenSocket() {
    while (listenSocket_ && listenSocket_->hasPendingDatagrams()) {
        const QNetworkDatagram d = listenSocket_->receiveDatagram(tether::kMaxDatagramBytes + 1);
        if (!addressAllowed(d.senderAddress())) continue;
        const auto m = tether::parseDatagram(d.data());
        if (!m || m->kind != tether::DiscoveryMessage::Kind::Probe || m->id == id_) continue;
        tether::DiscoveryMessage here;
        here.kind = tether::DiscoveryMessage::Kind::Here;
        here.id = id_;
        here.name = text_;
        here.port = tcpPort();
        listenSocket_->writeDatagram(tether::encodeDatagram(here), d.senderAddress(),
                                     quint16(d.senderPort()));
    }
}

void TetherManager::onProbeSocket() {
    while (probeSocket_ && probeSocket_->hasPendingDatagrams()) {
        const QNetworkDatagram d = probeSocket_->receiveDatagram(tether::kMaxDatagramBytes + 1);
        if (!isDiscovering() || !addressAllowed(d.senderAddress())) continue;
        const auto m = tether::parseDatagram(d.data());
        if (!m || m->kind != tether::DiscoveryMessage::Kind::Here || m->id == id_) continue;
        const bool known = std::any_of(found_.begin(), found_.end(),
                                       [&](const RemoteManagerInfo& r) { return r.id == m->id; });
        if (!known) found_.append({m->id, m->name, plain(d.senderAddress()), m->port});
    }
}

void TetherManager::endDiscovery() {
    probeTimer_.stop();
    emit endManagersDiscovery(found_);
}

// ---- pairing ----

TetherManager::Peer* TetherManager::peerById(const QString& id) {
    for (Peer& p : peers_)
        if (p.info.id == id) return &p;
    return nullptr;
}

const TetherManager::Peer* TetherManager::peerById(const QString& id) const {
    for (const Peer& p : peers_)
        if (p.info.id == id) return &p;
    return nullptr;
}

bool TetherManager::pairManager(const RemoteManagerInfo& remote) {
    if (!enabled_) {
        emit errorOccurred(tr("Tethering is not enabled."));
        return false;
    }
    if (!tether::isIdentity(remote.id) || remote.id == id_ || remote.port == 0) {
        emit errorOccurred(tr("That is not another copy's manager."));
        return false;
    }
    if (!addressAllowed(remote.address)) {
        emit errorOccurred(tr("%1 is outside the tethering scope.").arg(remote.address.toString()));
        return false;
    }
    if (Peer* p = peerById(remote.id)) {
        if (p->ready && p->connection && p->connection->isReady())
            p->connection->sendControl(QJsonObject{{"t", "profiles?"}});
        return true;
    }
    if (passwordFor(remote).isEmpty()) {
        emit errorOccurred(noPasswordText());
        return false;
    }
    if (limiter_.isLocked(limiterKey(remote.id, remote.address))) {
        emit errorOccurred(tr("\"%1\" failed the password check too often and is refused for a "
                              "minute.")
                               .arg(remote.text));
        return false;
    }
    startPairing(remote);
    return true;
}

void TetherManager::startPairing(const RemoteManagerInfo& remote) {
    Peer peer;
    peer.info = remote;
    peer.info.address = plain(remote.address);
    Connection* c = makeConnection(true, new QTcpSocket);
    peer.connection = c;
    peers_.append(peer);
    c->startClient(peer.info.address, peer.info.port, peer.info.id);
}

void TetherManager::unpairManager(const RemoteManagerInfo& remote) { removePeer(remote.id, false); }

QList<RemoteManagerInfo> TetherManager::pairedManagers() const {
    QList<RemoteManagerInfo> out;
    for (const Peer& p : peers_)
        if (p.connection && p.connection->isReady()) out << p.info;
    return out;
}

QList<RemoteProfileInfo> TetherManager::remoteProfiles() const {
    QList<RemoteProfileInfo> out;
    for (const Peer& p : peers_)
        if (p.ready) out << p.profiles;
    return out;
}

void TetherManager::removePeer(const QString& id, bool announceShutdown) {
    for (int i = 0; i < peers_.size(); ++i) {
        if (peers_[i].info.id != id) continue;
        const Peer peer = peers_.takeAt(i);
        for (auto& pending : pendingConnects_)
            if (pending.managerId == id && !pending.result) pending.result = false;
        if (peer.connection) {
            peer.connection->disconnect(this);
            peer.connection->closeNow({});
            peer.connection->deleteLater();
        }
        if (announceShutdown && peer.ready)
            post([this, info = peer.info] { emit remoteManagerShutdown(info); });
        return;
    }
}

Connection* TetherManager::makeConnection(bool client, QTcpSocket* socket) {
    Connection::Host host;
    host.localId = id_;
    host.localPort = tcpPort();
    host.limiter = &limiter_;
    host.password = [this](const QString& remoteId, const QHostAddress& address) {
        if (const Peer* p = peerById(remoteId)) return passwordFor(p->info);
        return passwordFor({remoteId, QString(), plain(address), 0});
    };
    host.limiterKey = [this](const QString& remoteId, const QHostAddress& address) {
        return limiterKey(remoteId, address);
    };
    auto* c = new Connection(client ? Connection::Role::Client : Connection::Role::Server, socket,
                             std::move(host), this);
    connect(c, &Connection::authenticated, this, [this, c] {
        if (c->role() == Connection::Role::Client) {
            c->sendControl(QJsonObject{{"t", "profiles?"}});
            return;
        }
        // Pairing is mutual: a copy that proved the password and paired with us is paired back.
        RemoteManagerInfo back{c->remoteId(), QString(), plain(c->peerAddress()), c->remotePort()};
        if (!peerById(back.id) && addressAllowed(back.address) &&
            !limiter_.isLocked(limiterKey(back.id, back.address)))
            startPairing(back);
    });
    connect(c, &Connection::controlReceived, this,
            [this, c](const QJsonObject& m) { onControl(c, m); });
    connect(c, &Connection::resourceReceived, this,
            [this, c](const tether::Resource& r) { onResource(c, r); });
    connect(c, &Connection::closed, this, [this, c](const QString& reason, bool proofFailed) {
        onClosed(c, reason, proofFailed);
    });
    return c;
}

void TetherManager::onNewConnection() {
    while (server_ && server_->hasPendingConnections()) {
        QTcpSocket* socket = server_->nextPendingConnection();
        incoming_.removeAll(nullptr);
        if (!addressAllowed(socket->peerAddress()) || incoming_.size() >= kMaxIncoming) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        incoming_.append(makeConnection(false, socket));
    }
}

void TetherManager::onControl(Connection* c, const QJsonObject& m) {
    const QString t = m.value("t").toString();
    const QString remoteId = c->remoteId();
    auto malformed = [c] { c->closeNow(tr("The other copy sent data that is not understood.")); };

    if (t == "goodbye") {
        c->closeNow({});
        removePeer(remoteId, true);
        return;
    }
    if (c->role() == Connection::Role::Client) {
        Peer* p = peerById(remoteId);
        if (!p || p->connection != c) return;
        if (t == "profiles") {
            const QJsonValue name = m.value("name");
            const QJsonValue list = m.value("profiles");
            if (!name.isString() || name.toString().size() > tether::kMaxNameChars ||
                !list.isArray() || list.toArray().size() > kMaxRemoteProfiles)
                return malformed();
            QList<RemoteProfileInfo> profiles;
            for (const QJsonValue& v : list.toArray()) {
                const QString id = v.toObject().value("id").toString();
                const QJsonValue text = v.toObject().value("text");
                if (!tether::isIdentity(id) || !text.isString() ||
                    text.toString().size() > tether::kMaxNameChars)
                    return malformed();
                profiles.append({id, remoteId, text.toString()});
            }
            p->info.text = name.toString();
            p->profiles = profiles;
            p->ready = true;
            post([this, info = p->info] { emit endProfilesDiscovery(info); });
            return;
        }
        if (t == "connected") {
            auto it = pendingConnects_.find(m.value("seq").toInt());
            if (it != pendingConnects_.end() && it->managerId == remoteId && !it->result)
                it->result = m.value("ok").toBool();
            return;
        }
        return malformed();
    }
    if (t == "profiles?") {
        QJsonArray list;
        for (const auto& profile : profiles_)
            if (profile && profile->isEnabled())
                list.append(QJsonObject{{"id", profile->id()}, {"text", profile->text()}});
        c->sendControl(QJsonObject{{"t", "profiles"}, {"name", text_}, {"profiles", list}});
        return;
    }
    if (t == "connect") {
        const QString to = m.value("to").toString();
        bool ok = false;
        for (const auto& profile : profiles_)
            if (profile && profile->isEnabled() && profile->id() == to) ok = true;
        c->sendControl(QJsonObject{{"t", "connected"}, {"seq", m.value("seq")}, {"ok", ok}});
        return;
    }
    malformed();
}

void TetherManager::onResource(Connection*, const tether::Resource& resource) {
    for (const auto& profile : profiles_) {
        if (profile && profile->isEnabled() && profile->id() == resource.toProfile) {
            post([profile, resource] {
                if (profile) emit profile->resourceReceived(resource.description, resource.stream);
            });
            return;
        }
    }
}

void TetherManager::onClosed(Connection* c, const QString& reason, bool proofFailed) {
    Q_UNUSED(proofFailed);
    c->deleteLater();
    if (c->role() == Connection::Role::Server) {
        incoming_.removeAll(c);
        if (!reason.isEmpty()) post([this, reason] { emit errorOccurred(reason); });
        return;
    }
    Peer* p = nullptr;
    for (Peer& candidate : peers_)
        if (candidate.connection == c) p = &candidate;
    if (!p) return;
    const RemoteManagerInfo info = p->info;
    const bool wasReady = p->ready;
    p->connection = nullptr;
    removePeer(info.id, true);
    if (!wasReady) {
        const QString why = reason.isEmpty() ? tr("The other copy closed the connection.") : reason;
        post([this, info, why] { emit pairingFailed(info, why); });
    } else if (!reason.isEmpty()) {
        post([this, reason] { emit errorOccurred(reason); });
    }
}

void TetherManager::post(std::function<void()> signal) {
    // Delivered from the event loop, never from inside a socket's own signal: a handler may wait
    // (connectTo) or tear things down.
    QMetaObject::invokeMethod(this, std::move(signal), Qt::QueuedConnection);
}

// ---- profiles ----

void TetherManager::addProfile(TetherProfile* profile) { profiles_.append(profile); }

void TetherManager::removeProfile(TetherProfile* profile) {
    profiles_.removeAll(profile);
    profiles_.removeAll(nullptr);
}

bool TetherManager::canReach(const RemoteProfileInfo& remote) const {
    if (!enabled_) return false;
    const Peer* p = peerById(remote.managerId);
    if (!p || !p->ready || !p->connection || !p->connection->isReady()) return false;
    return std::any_of(p->profiles.begin(), p->profiles.end(),
                       [&](const RemoteProfileInfo& r) { return r.id == remote.id; });
}

int TetherManager::requestConnect(const QString& fromProfile, const RemoteProfileInfo& remote) {
    if (!canReach(remote)) return -1;
    const int seq = nextSeq_++;
    pendingConnects_.insert(seq, {remote.managerId, std::nullopt});
    peerById(remote.managerId)
        ->connection->sendControl(
            QJsonObject{{"t", "connect"}, {"seq", seq}, {"from", fromProfile}, {"to", remote.id}});
    return seq;
}

std::optional<bool> TetherManager::connectResult(int seq) const {
    auto it = pendingConnects_.find(seq);
    return it == pendingConnects_.end() ? std::optional<bool>(false) : it->result;
}

void TetherManager::forgetConnectRequest(int seq) { pendingConnects_.remove(seq); }

bool TetherManager::send(const RemoteProfileInfo& remote, const QByteArray& head,
                         const QByteArray& stream) {
    if (!canReach(remote)) return false;
    tether::Connection* c = peerById(remote.managerId)->connection;
    c->sendRaw(head);
    c->sendRaw(stream);  // shared with the caller, not copied
    return true;
}

TetherProfile::TetherProfile(TetherManager* manager, QObject* parent)
    : QObject(parent), manager_(manager), id_(tether::newIdentity()) {
    if (!manager) throw std::runtime_error("A tethering profile needs a manager.");
    manager->addProfile(this);
}

TetherProfile::~TetherProfile() {
    if (manager_) manager_->removeProfile(this);
}

bool TetherProfile::connectTo(const RemoteProfileInfo& remote, int timeoutMs) {
    if (!enabled_ || !manager_) return false;
    const int seq = manager_->requestConnect(id_, remote);
    if (seq < 0) return false;
    QPointer<TetherManager> manager = manager_;
    waitUntil([&] { return !manager || manager->connectResult(seq).has_value(); }, timeoutMs);
    if (!manager) return false;
    const bool ok = manager->connectResult(seq).value_or(false);
    manager->forgetConnectRequest(seq);
    if (ok) connected_.insert(remote.id);
    else connected_.remove(remote.id);
    return ok;
}

bool TetherProfile::isConnectedTo(const RemoteProfileInfo& remote) const {
    return connected_.contains(remote.id) && manager_ && manager_->canReach(remote);
}

bool TetherProfile::sendStream(const RemoteProfileInfo& remote, const QString& description,
                               const QByteArray& bytes) {
    if (!enabled_ || !isConnectedTo(remote)) return false;
    if (bytes.size() > tether::kMaxStreamBytes ||
        description.toUtf8().size() > tether::kMaxDescriptionBytes)
        return false;
    const tether::Resource resource{id_, remote.id, description, bytes};
    return manager_->send(remote, tether::encodeResourceHead(resource), bytes);
}

}  // namespace quillon
