/*
 * Finds other copies of the program, pairs with them over password-proven TCP connections, and
 * carries profile lists, connect requests and resource streams between them and the local
 * TetherProfile objects. UDP probes go out from probeSocket_, and "here" answers come back to it;
 * probes from others arrive on listenSocket_ and are answered from there. Outgoing pairings live
 * in peers_, one Peer per remote id with a client Connection; incoming server connections wait in
 * incoming_ until proven, then move to proven_. The usual order is setEnabled(true),
 * discoverManagers, pairManager, profiles answered (endProfilesDiscovery), then requestConnect and
 * send. Failure-budget tokens, subnet scope checks and queued signal delivery through post() guard
 * each step.
 */
#include "platform/tether/TetherManager.h"

#include "platform/core/Settings.h"
#include "platform/secrets/SecretStore.h"
#include "platform/tether/TetherConnection.h"

#include <QDateTime>
#include <QJsonArray>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <algorithm>
#include <stdexcept>
#include <tuple>

namespace quillon {

using tether::Connection;

namespace {
// Upper bound on a peer's "profiles" list; a longer list is treated as malformed and closes the
// connection.
constexpr int kMaxRemoteProfiles = 256;
// A peer that stops reading our answers is dropped once this much waits for it.
constexpr qint64 kMaxUnreadAnswers = 8 * 1024 * 1024;
// How long refreshSubnets keeps the interface list before asking the system again.
constexpr qint64 kSubnetRefreshMs = 5000;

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

// id_ is a fresh identity for each manager. A configured discovery port is taken only if the whole
// loopback range starting there fits in 16 bits, so quint16(discoveryPort_ + i) never wraps;
// otherwise discoveryPort_ keeps its initial value.
TetherManager::TetherManager(QObject* parent) : QObject(parent), id_(tether::newIdentity()) {
    const Settings& settings = Settings::instance();
    // Only an explicit (or absent) "lan" broadcasts; anything else stays on this machine.
    const QString scope = settings.value("tethering", "scope", "lan").trimmed().toLower();
    scope_ = scope == "lan" ? Scope::Lan : Scope::Loopback;
    const int port = settings.intValue("tethering", "discovery_port", kDefaultDiscoveryPort);
    if (port > 0 && port <= 65535 - kLoopbackPortCount) discoveryPort_ = quint16(port);
    // The single-shot discoveryTimer_ ends a discovery round, and the repeating probeTimer_
    // re-sends probes until then.
    discoveryTimer_.setSingleShot(true);
    connect(&discoveryTimer_, &QTimer::timeout, this, &TetherManager::endDiscovery);
    connect(&probeTimer_, &QTimer::timeout, this, &TetherManager::sendProbes);
    // The shared bucket limits password checks over all sources together, on top of each source's
    // own bucket.
    budget_.setShared(kSharedChecks, kSharedRefillMs);
}

TetherManager::~TetherManager() {
    shutDown();
}

void TetherManager::setScope(Scope scope) {
    // Sockets are bound with the current scope, so it can only change after setEnabled(false).
    if (enabled_) throw std::runtime_error("The tethering scope cannot change while it is enabled.");
    scope_ = scope;
}

void TetherManager::setDiscoveryPort(quint16 port) {
    if (enabled_) throw std::runtime_error("The discovery port cannot change while it is enabled.");
    discoveryPort_ = port;
}

// One clock drives all three budgets, so time-based refills and waits stay consistent with each
// other.
void TetherManager::setClock(Clock clock) {
    probeAnswers_.setClock(clock);
    receipts_.setClock(clock);
    budget_.setClock(std::move(clock));
}

void TetherManager::setEnabled(bool enabled) {
    // Disabling goes through shutDown. With no password, enabled_ becomes true while server_ and
    // both sockets stay null, so tcpPort() is 0 and sendProbes does nothing.
    if (enabled == enabled_) return;
    if (!enabled) {
        shutDown();
        return;
    }
    const bool loopback = scope_ == Scope::Loopback;
    if (passwordMissing()) {
        // Nothing to pair with: no port is opened and no probe answered.
        enabled_ = true;
        return;
    }
    server_ = new QTcpServer(this);
    // Port 0 lets the system pick a free port; tcpPort() then reports it, and every probe and
    // answer announces it. On failure this throws with enabled_ still false and server_ null.
    if (!server_->listen(loopback ? QHostAddress(QHostAddress::LocalHost) : QHostAddress::Any, 0)) {
        const QString error = server_->errorString();
        delete server_;
        server_ = nullptr;
        throw std::runtime_error(
            tr("Cannot open a network port for tethering: %1").arg(error).toStdString());
    }
    // A bounded number of newcomers per turn of the event loop (the server stops accepting when
    // that many wait), so a copy proving itself in a few turns meets few of them meanwhile.
    server_->setMaxPendingConnections(kAcceptsPerTurn);
    // Several newConnection signals in one turn collapse into a single queued onNewConnection;
    // acceptQueued_ is cleared there.
    connect(server_, &QTcpServer::newConnection, this, [this] {
        if (acceptQueued_) return;
        acceptQueued_ = true;
        QMetaObject::invokeMethod(this, &TetherManager::onNewConnection, Qt::QueuedConnection);
    });

    listenSocket_ = new QUdpSocket(this);
    bool bound = false;
    // On loopback each copy takes the first free port of the range, so several copies on one
    // machine each get one, and probes go to the whole range. On the LAN all copies share one
    // port, which ShareAddress and ReuseAddressHint allow.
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
    // An ephemeral port; the "here" answers to our probes come back to it.
    probeSocket_->bind(loopback ? QHostAddress(QHostAddress::LocalHost) : QHostAddress::AnyIPv4, 0);
    connect(probeSocket_, &QUdpSocket::readyRead, this, &TetherManager::onProbeSocket);
    enabled_ = true;
}

// Connections are collected first and then cleared from the lists. disconnect(this) comes before
// the goodbye, so their closed signals do not come back into onClosed. deleteLater is used because
// shutDown may run inside one of their own signals. It is also safe to call when already off, as
// the destructor does.
void TetherManager::shutDown() {
    discoveryTimer_.stop();
    probeTimer_.stop();
    QList<Connection*> all;
    for (Peer& p : peers_)
        if (p.connection) all << p.connection.data();
    for (const auto& list : {incoming_, proven_})
        for (const auto& c : list)
            if (c) all << c.data();
    for (Connection* c : all) {
        c->disconnect(this);
        c->closeWithGoodbye();
        c->deleteLater();
    }
    peers_.clear();
    incoming_.clear();
    proven_.clear();
    found_.clear();
    // keys() is a copy, which matters because finishConnect erases from pendingConnects_; each
    // waiting profile is told its connect failed.
    for (int seq : pendingConnects_.keys()) finishConnect(seq, false);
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

// A handler of passwordRequested running on this thread may write a password for this remote
// before emit returns; if it leaves it empty, the configured password_ is used.
QString TetherManager::passwordFor(const RemoteManagerInfo& remote) {
    QString password;
    emit passwordRequested(remote, &password);
    if (password.isEmpty()) password = password_;
    return password;
}

bool TetherManager::hasPasswordFor(const RemoteManagerInfo& remote) {
    QString password = passwordFor(remote);
    const bool has = !password.isEmpty();
    password.fill(QChar(0));  // a copy of its own when a handler made it
    return has;
}

// Asks with an empty RemoteManagerInfo, so only a handler that answers for no particular remote,
// or password_ itself, counts.
bool TetherManager::passwordMissing() { return !hasPasswordFor({}); }

QString TetherManager::storedPassword() {
    return SecretStore::instance().readOr("tethering/password");
}

QString TetherManager::budgetKey(const QHostAddress& address) const {
    // What a peer claims to be never counts, so a stranger cannot spend another copy's budget by
    // name.
    return tether::sourceKey(address, scope_ == Scope::Lan);
}

QString tether::sourceKey(const QHostAddress& address, bool lanScope) {
    if (!lanScope) return {};
    const QHostAddress a = plain(address);
    if (a.protocol() != QAbstractSocket::IPv6Protocol) return "address:" + a.toString();
    Q_IPV6ADDR bytes = a.toIPv6Address();
    std::fill(bytes.c + 8, bytes.c + 16, quint8(0));
    return "network:" + QHostAddress(bytes).toString() + "/64";
}

// Returns the index in `waiting` to drop, or -1 when there is room. A non-empty source that
// already has perSource entries drops one of its own; otherwise reaching `total` drops one from
// any source.
qsizetype tether::connectionToDrop(const QList<WaitingConnection>& waiting, const QString& source,
                                   int perSource, int total) {
    auto leastAdvanced = [&](bool sameSourceOnly) {
        // The first to go: one that had its time to speak, a silent one, the oldest.
        auto before = [](const WaitingConnection& a, const WaitingConnection& b) {
            // Ordering: entries from earlier turns (cameNow false) go before those taken in this
            // pass, silent before spoken, then the smaller lastAdvance. With A{false,true,100},
            // B{false,false,300} and C{true,false,50}, B is picked. Since the comparison is
            // strict, on a tie the earliest in the list is chosen.
            return std::tie(a.cameNow, a.spoke, a.lastAdvance) <
                   std::tie(b.cameNow, b.spoke, b.lastAdvance);
        };
        qsizetype pick = -1;
        for (qsizetype i = 0; i < waiting.size(); ++i)
            if ((!sameSourceOnly || waiting[i].source == source) &&
                (pick < 0 || before(waiting[i], waiting[pick])))
                pick = i;
        return pick;
    };
    if (!source.isEmpty() &&
        std::count_if(waiting.begin(), waiting.end(),
                      [&](const WaitingConnection& w) { return w.source == source; }) >= perSource)
        return leastAdvanced(true);
    return waiting.size() >= total ? leastAdvanced(false) : -1;
}

void TetherManager::refreshSubnets() const {
    // Const but updates the cached subnets_ and subnetsAt_; a negative subnetsAt_ forces a fetch,
    // and after that the list is fetched at most once per kSubnetRefreshMs.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (subnetsAt_ >= 0 && now - subnetsAt_ < kSubnetRefreshMs) return;
    subnetsAt_ = now;
    subnets_ = tether::localSubnets();
}

bool TetherManager::addressAllowed(const QHostAddress& address) const {
    // Only LAN scope looks at subnets; on loopback, addressInScope accepts nothing but loopback.
    if (scope_ == Scope::Lan) refreshSubnets();
    return tether::addressInScope(address, scope_ == Scope::Lan, subnets_);
}

QList<tether::Subnet> tether::localSubnets() {
    // Collects every address with a prefix on interfaces that are up, as (plain address, prefix
    // length) pairs for QHostAddress::isInSubnet.
    QList<Subnet> subnets;
    for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces()) {
        if (!(nic.flags() & QNetworkInterface::IsUp)) continue;
        for (const QNetworkAddressEntry& entry : nic.addressEntries())
            if (entry.prefixLength() > 0) subnets.append({plain(entry.ip()), entry.prefixLength()});
    }
    return subnets;
}

bool tether::addressInScope(const QHostAddress& address, bool lanScope,
                            const QList<Subnet>& subnets) {
    if (address.isNull()) return false;
    const QHostAddress a = plain(address);
    if (a.isLoopback()) return true;
    if (!lanScope) return false;
    if (a.isMulticast() || a.isBroadcast() || a == QHostAddress(QHostAddress::AnyIPv4) ||
        a == QHostAddress(QHostAddress::AnyIPv6))
        return false;
    if (a.isLinkLocal()) return true;
    return std::any_of(subnets.begin(), subnets.end(),
                       [&](const Subnet& net) { return a.isInSubnet(net.first, net.second); });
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
    // found_ is cleared so each round reports only answers to that round. Probes repeat every
    // quarter of discoveryMs_, but no faster than every 25 ms: 2000 gives 500 ms, and 80 gives 25.
    found_.clear();
    sendProbes();
    probeTimer_.start(qMax(25, discoveryMs_ / 4));
    discoveryTimer_.start(discoveryMs_);
    return true;
}

// Each probe carries our id, name and TCP port. On loopback it goes to every port of the range,
// our own included; our own probe is then dropped by the id check.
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
    // On the LAN it goes to the limited broadcast address plus each up, broadcast-capable
    // interface's directed broadcast; the set drops duplicates.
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
    // A few per turn, so that a flood of probes never holds the thread; the socket signals again
    // while more wait.
    for (int i = 0; i < kProbesPerTurn && listenSocket_ && listenSocket_->hasPendingDatagrams();
         ++i) {
        // One byte above the limit is read, so a datagram that is too long arrives too long
        // instead of being cut to fit, and parseDatagram sees it.
        const QNetworkDatagram d = listenSocket_->receiveDatagram(tether::kMaxDatagramBytes + 1);
        if (!addressAllowed(d.senderAddress())) continue;
        // On loopback every copy is 127.0.0.1, and each probes from a port of its own.
        const QString source = scope_ == Scope::Lan
                                   ? budgetKey(d.senderAddress())
                                   : "port:" + QString::number(d.senderPort());
        // Only a valid probe from another copy spends a token (recordFailure), and each answer
        // sent costs one; a source with no tokens left is skipped before its datagram is parsed.
        if (!probeAnswers_.allows(source)) continue;  // not even read
        const auto m = tether::parseDatagram(d.data());
        if (!m || m->kind != tether::DiscoveryMessage::Kind::Probe || m->id == id_) continue;
        probeAnswers_.recordFailure(source);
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
    for (int i = 0; i < kProbesPerTurn && probeSocket_ && probeSocket_->hasPendingDatagrams();
         ++i) {
        const QNetworkDatagram d = probeSocket_->receiveDatagram(tether::kMaxDatagramBytes + 1);
        // Answers are read and discarded outside a discovery round, so the socket does not fill
        // up.
        if (!isDiscovering() || !addressAllowed(d.senderAddress())) continue;
        const auto m = tether::parseDatagram(d.data());
        if (!m || m->kind != tether::DiscoveryMessage::Kind::Here || m->id == id_) continue;
        const bool known = std::any_of(found_.begin(), found_.end(),
                                       [&](const RemoteManagerInfo& r) { return r.id == m->id; });
        // The address recorded is the datagram's sender, not anything the message claims; the TCP
        // port comes from the message. Duplicates by id are skipped, and a round keeps at most
        // kMaxManagersPerDiscovery.
        if (!known && found_.size() < kMaxManagersPerDiscovery)
            found_.append({m->id, m->name, plain(d.senderAddress()), m->port});
    }
}

void TetherManager::endDiscovery() {
    // found_ stays as it is until the next discoverManagers or shutDown.
    probeTimer_.stop();
    emit endManagersDiscovery(found_);
}

// ---- pairing ----

TetherManager::Peer* TetherManager::peerById(const QString& id) {
    // Linear search; ids are unique in peers_ because both paths that add a peer check peerById
    // first.
    for (Peer& p : peers_)
        if (p.info.id == id) return &p;
    return nullptr;
}

const TetherManager::Peer* TetherManager::peerById(const QString& id) const {
    for (const Peer& p : peers_)
        if (p.info.id == id) return &p;
    return nullptr;
}

// True means a pairing started or the peer is already known; the outcome arrives later through
// signals, either endProfilesDiscovery after the profile list or pairingFailed. For a known, ready
// peer this only asks for its profiles again.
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
        if (p->ready && p->connection && p->connection->isReady()) askProfiles(*p);
        return true;
    }
    if (!hasPasswordFor(remote)) {
        emit errorOccurred(noPasswordText());
        return false;
    }
    // The budget check comes before roomForPairing, so a source with no tokens gets the
    // paused-checks text rather than the busy one.
    if (!budget_.allows(budgetKey(remote.address))) {
        emit errorOccurred(tether::pausedChecksText());
        return false;
    }
    if (!roomForPairing(remote.address)) {
        emit errorOccurred(tr("Too many pairings are under way; try again when they are done."));
        return false;
    }
    startPairing(remote);
    return true;
}

void TetherManager::startPairing(const RemoteManagerInfo& remote) {
    // The peer is listed with its connection before startClient, so the authenticated and closed
    // handlers can find it by connection.
    Peer peer;
    peer.info = remote;
    peer.info.address = plain(remote.address);
    Connection* c = makeConnection(true, new QTcpSocket);
    peer.connection = c;
    peers_.append(peer);
    c->startClient(peer.info.address, peer.info.port, peer.info.id);
}

bool TetherManager::roomForPairing(const QHostAddress& address) {
    // Each pairing that has not yet sent its confirmation will still take a token. For example,
    // with 3 tokens available and 2 such pairings there is room for one more, while 3 such
    // pairings leave none. Both counts cover all peers, whatever their address.
    const auto underWay = std::count_if(peers_.begin(), peers_.end(), [](const Peer& p) {
        return p.connection && !p.connection->isReady();
    });
    // Each pairing under way takes a token when it sends its confirmation.
    const auto uncharged = std::count_if(peers_.begin(), peers_.end(), [](const Peer& p) {
        return p.connection && !p.connection->isReady() && !p.connection->confirmationSent();
    });
    return underWay < kMaxPairings && budget_.available(budgetKey(address)) > uncharged;
}

void TetherManager::askProfiles(Peer& peer) {
    // Only one question is outstanding at a time; profilesAsked is cleared when the answer
    // arrives, so a later call asks again.
    if (peer.profilesAsked || !peer.connection || !peer.connection->isReady()) return;
    peer.profilesAsked = true;
    peer.connection->sendControl(QJsonObject{{"t", "profiles?"}});
}

void TetherManager::unpairManager(const RemoteManagerInfo& remote) {
    const Peer* p = peerById(remote.id);
    if (!p) return;
    // The info is copied before removePeer takes the peer out of peers_. No shutdown is announced,
    // only managerUnpaired.
    const RemoteManagerInfo info = p->info;
    removePeer(remote.id, false);
    post([this, info] { emit managerUnpaired(info); });
}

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
        // Pending connects to this peer are finished through post, not here, because finishConnect
        // erases from the map being iterated.
        for (auto it = pendingConnects_.begin(); it != pendingConnects_.end(); ++it)
            if (it->managerId == id) {
                const int seq = it.key();
                post([this, seq] { finishConnect(seq, false); });
            }
        if (peer.connection) {
            // disconnect(this) keeps this close from reaching onClosed, which would remove the
            // peer a second time.
            peer.connection->disconnect(this);
            peer.connection->closeNow({});
            peer.connection->deleteLater();
        }
        // remoteManagerShutdown is emitted only for peers whose profile list had arrived.
        if (announceShutdown && peer.ready)
            post([this, info = peer.info] { emit remoteManagerShutdown(info); });
        return;
    }
}

Connection* TetherManager::makeConnection(bool client, QTcpSocket* socket) {
    // Host hands the connection our id, the port to announce, the shared budget, and lookups for
    // passwords and budget keys. A remote id with no peer yet gets a bare RemoteManagerInfo with
    // its id and address, so a passwordRequested handler can still choose by them.
    Connection::Host host;
    host.localId = id_;
    host.localPort = tcpPort();
    host.budget = &budget_;
    host.password = [this](const QString& remoteId, const QHostAddress& address) {
        if (const Peer* p = peerById(remoteId)) return passwordFor(p->info);
        return passwordFor({remoteId, QString(), plain(address), 0});
    };
    host.budgetKey = [this](const QHostAddress& address) { return budgetKey(address); };
    auto* c = new Connection(client ? Connection::Role::Client : Connection::Role::Server, socket,
                             std::move(host), this);
    connect(c, &Connection::authenticated, this, [this, c] {
        // On the client side, authentication is followed by the profile question to that peer.
        if (c->role() == Connection::Role::Client) {
            for (Peer& p : peers_)
                if (p.connection == c) askProfiles(p);
            return;
        }
        // Proven: out of the slots of strangers, into those of proven peers.
        incoming_.removeAll(c);
        // proven_ entries become null when their connection is deleted, so they are pruned before
        // the size check against kMaxProvenIncoming.
        proven_.removeAll(nullptr);
        if (proven_.size() >= kMaxProvenIncoming) {
            c->closeNow(tr("Too many other copies are connected to this one."));
            return;
        }
        proven_.append(c);
        // Pairing is mutual: a copy that proved the password and paired with us is paired back
        // (to the port it announced, which the exchange authenticated).
        RemoteManagerInfo back{c->remoteId(), QString(), plain(c->peerAddress()), c->remotePort()};
        // Pairing back goes through the same scope and room checks as pairManager, except the
        // budget check.
        if (!peerById(back.id) && addressAllowed(back.address) && roomForPairing(back.address))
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
    // Clearing the flag first lets a newConnection signal during this call queue the next pass.
    acceptQueued_ = false;
    // What the waiting connections have sent is read before any of them is chosen to make room.
    // Newcomers are taken in before the sockets read in a turn of the event loop, so a copy whose
    // confirmation has just arrived would otherwise be pushed out with its proof at hand.
    for (const auto& c : QList(incoming_))
        if (c) c->readWaiting();
    // Nulls are removed so that `waiting`, built in incoming_ order, has the same indices as
    // incoming_ when `drop` is used.
    incoming_.removeAll(nullptr);
    QList<const Connection*> cameNow;
    while (server_ && server_->hasPendingConnections()) {
        QTcpSocket* socket = server_->nextPendingConnection();
        // Scope is checked on the plain form of the address before a Connection is made, so
        // refused sockets cost nothing more.
        const QHostAddress from = plain(socket->peerAddress());
        if (!addressAllowed(from)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Full slots make room (the one that goes is told why), never at the cost of the
        // newcomer, so idle connections cannot keep a copy from pairing; and silent ones go
        // before any that spoke, so strangers who reopen what is closed cannot push out a copy
        // that is proving itself.
        QList<tether::WaitingConnection> waiting;
        for (const auto& c : incoming_)
            waiting.append({budgetKey(c->peerAddress()), c->lastAdvance(), c->hasSpoken(),
                            cameNow.contains(c.data())});
        const qsizetype drop = tether::connectionToDrop(waiting, budgetKey(from),
                                                        kMaxPreProofPerAddress, kMaxPreProof);
        if (drop >= 0) incoming_[drop]->refuseBusy();  // its end takes it off the list
        incoming_.append(makeConnection(false, socket));
        cameNow.append(incoming_.last());
    }
}

void TetherManager::onControl(Connection* c, const QJsonObject& m) {
    // A goodbye from either role removes the peer with that remote id, so a goodbye on a server
    // connection also ends our client pairing with that copy.
    const QString t = m.value("t").toString();
    const QString remoteId = c->remoteId();
    auto malformed = [c] { c->closeNow(tr("The other copy sent data that is not understood.")); };

    if (t == "goodbye") {
        c->closeNow({});
        removePeer(remoteId, true);
        return;
    }
    if (c->role() == Connection::Role::Client) {
        // Client-side messages count only on the peer's current connection; anything from an older
        // connection is ignored.
        Peer* p = peerById(remoteId);
        if (!p || p->connection != c) return;
        if (t == "profiles") {
            // Only as the answer to our question: anything else is a peer out of step.
            if (!p->profilesAsked) return malformed();
            p->profilesAsked = false;
            const QJsonValue name = m.value("name");
            const QJsonValue list = m.value("profiles");
            // The name and the list size are checked before the entries are read. One bad entry,
            // whether a non-identity id or a missing or too long text, rejects the whole list and
            // closes the connection.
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
            // ready is set only here, so canReach and remoteProfiles wait for this answer.
            p->info.text = name.toString();
            p->profiles = profiles;
            p->ready = true;
            post([this, info = p->info] { emit endProfilesDiscovery(info); });
            return;
        }
        if (t == "received") {
            // The receipt of the oldest resource sent on this connection.
            if (!receipts_.answered(c, m.value("ok").toBool())) return malformed();
            return;
        }
        if (t == "connected") {
            // The seq must still be pending and belong to this peer; an answer that comes after
            // its timeout has already removed the seq also counts as malformed.
            auto it = pendingConnects_.find(m.value("seq").toInt());
            if (it == pendingConnects_.end() || it->managerId != remoteId) return malformed();
            finishConnect(it.key(), m.value("ok").toBool());
            return;
        }
        return malformed();
    }
    // A peer that does not read what it asks for is not answered forever.
    if (c->pendingBytes() > kMaxUnreadAnswers) {
        c->closeNow(tr("Another copy stopped reading what it asked for."));
        return;
    }
    if (t == "profiles?") {
        // Only enabled profiles are offered.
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
        // ok holds only when an enabled profile has the requested id. The seq is echoed back as it
        // came, so the asker can match the answer.
        for (const auto& profile : profiles_)
            if (profile && profile->isEnabled() && profile->id() == to) ok = true;
        c->sendControl(QJsonObject{{"t", "connected"}, {"seq", m.value("seq")}, {"ok", ok}});
        return;
    }
    malformed();
}

void TetherManager::onResource(Connection* c, const tether::Resource& resource) {
    // The sender learns at once that the whole stream is here (whatever its profile then does
    // with it), or that no profile of that name takes it.
    bool delivered = false;
    // The first enabled profile with that id takes the stream. The pointer is checked again when
    // the posted call runs, since the profile may be gone by then.
    for (const auto& profile : profiles_) {
        if (profile && profile->isEnabled() && profile->id() == resource.toProfile) {
            post([profile, resource] {
                if (profile) emit profile->resourceReceived(resource.description, resource.stream);
            });
            delivered = true;
            break;
        }
    }
    // The receipt is sent at once, with ok false when no enabled profile matched.
    c->sendControl(QJsonObject{{"t", "received"}, {"ok", delivered}});
}

void TetherManager::onClosed(Connection* c, const QString& reason, bool proofFailed) {
    // Server-side connections only leave the lists, and a non-empty reason is reported as an
    // error.
    Q_UNUSED(proofFailed);
    c->deleteLater();
    if (c->role() == Connection::Role::Server) {
        incoming_.removeAll(c);
        proven_.removeAll(c);
        if (!reason.isEmpty()) post([this, reason] { emit errorOccurred(reason); });
        return;
    }
    Peer* p = nullptr;
    for (Peer& candidate : peers_)
        if (candidate.connection == c) p = &candidate;
    if (!p) return;
    const RemoteManagerInfo info = p->info;
    const bool wasReady = p->ready;
    // The connection is cleared first because it is already scheduled for deletion here, so
    // removePeer will not close or delete it again.
    p->connection = nullptr;
    removePeer(info.id, true);
    // A peer that never became ready reports a failed pairing, while a ready one reports only a
    // non-empty reason, after removePeer has announced its shutdown.
    if (!wasReady) {
        const QString why = reason.isEmpty() ? tr("The other copy closed the connection.") : reason;
        post([this, info, why] { emit pairingFailed(info, why); });
    } else if (!reason.isEmpty()) {
        post([this, reason] { emit errorOccurred(reason); });
    }
}

void TetherManager::post(std::function<void()> signal) {
    // Delivered from the event loop, never from inside a socket's own signal: a handler may tear
    // things down.
    QMetaObject::invokeMethod(this, std::move(signal), Qt::QueuedConnection);
}

// ---- profiles ----

void TetherManager::addProfile(TetherProfile* profile) { profiles_.append(profile); }

void TetherManager::removeProfile(TetherProfile* profile) {
    // Null entries left by profiles already destroyed are pruned at the same time.
    profiles_.removeAll(profile);
    profiles_.removeAll(nullptr);
}

bool TetherManager::canReach(const RemoteProfileInfo& remote) const {
    if (!enabled_) return false;
    const Peer* p = peerById(remote.managerId);
    // All of these must hold: tethering is enabled, the peer's profile list has arrived, its
    // connection is ready, and the list names that profile.
    if (!p || !p->ready || !p->connection || !p->connection->isReady()) return false;
    return std::any_of(p->profiles.begin(), p->profiles.end(),
                       [&](const RemoteProfileInfo& r) { return r.id == remote.id; });
}

bool TetherManager::requestConnect(TetherProfile* from, const RemoteProfileInfo& remote) {
    if (!canReach(remote)) return false;
    const auto forPeer = std::count_if(pendingConnects_.begin(), pendingConnects_.end(),
                                       [&](const PendingConnect& p) {
                                           return p.managerId == remote.managerId;
                                       });
    // At most kMaxPendingConnects requests may wait per remote manager.
    if (forPeer >= kMaxPendingConnects) return false;
    const int seq = nextSeq_++;
    pendingConnects_.insert(seq, {remote.managerId, from, remote});
    peerById(remote.managerId)
        ->connection->sendControl(
            QJsonObject{{"t", "connect"}, {"seq", seq}, {"from", from->id()}, {"to", remote.id}});
    // Whichever comes first, the answer or this timeout, finishes the request, and the other finds
    // nothing in finishConnect.
    QTimer::singleShot(TetherProfile::kConnectTimeoutMs, this,
                       [this, seq] { finishConnect(seq, false); });
    return true;
}

void TetherManager::finishConnect(int seq, bool ok) {
    auto it = pendingConnects_.find(seq);
    if (it == pendingConnects_.end()) return;  // answered, timed out or gone already
    const PendingConnect pending = *it;
    // The entry is erased before the profile is called, so a nested call for the same seq does
    // nothing.
    pendingConnects_.erase(it);
    if (pending.from) pending.from->connectAnswered(pending.remote, ok);
}

bool TetherManager::send(TetherProfile* from, const RemoteProfileInfo& remote,
                         const QByteArray& head, const QByteArray& stream) {
    if (!canReach(remote)) return false;
    Connection* c = peerById(remote.managerId)->connection;
    QPointer<TetherProfile> profile(from);
    // The receipt is registered before sending, so that "received" answers, matched oldest first
    // on this connection, find it. sendFinished is posted and skipped if the profile is gone.
    receipts_.expect(c, [this, profile, remote](bool received) {
        post([profile, remote, received] {
            if (profile) emit profile->sendFinished(remote, received);
        });
    });
    c->sendResource(head, stream);  // shared, not copied
    return true;
}

TetherProfile::TetherProfile(TetherManager* manager, QObject* parent)
    : QObject(parent), manager_(manager), id_(tether::newIdentity()) {
    // The profile registers with its manager at once; a null manager throws instead.
    if (!manager) throw std::runtime_error("A tethering profile needs a manager.");
    manager->addProfile(this);
}

TetherProfile::~TetherProfile() {
    if (manager_) manager_->removeProfile(this);
}

bool TetherProfile::connectTo(const RemoteProfileInfo& remote) {
    if (!enabled_ || !manager_) return false;
    return manager_->requestConnect(this, remote);
}

void TetherProfile::connectAnswered(const RemoteProfileInfo& remote, bool ok) {
    // A refused answer also drops an earlier success for that remote profile.
    if (ok) connected_.insert(remote.id);
    else connected_.remove(remote.id);
    emit connectFinished(remote, ok);
}

bool TetherProfile::isConnectedTo(const RemoteProfileInfo& remote) const {
    // Also asks the manager, so a lost peer makes this false even while connected_ still holds the
    // id.
    return connected_.contains(remote.id) && manager_ && manager_->canReach(remote);
}

bool TetherProfile::sendStream(const RemoteProfileInfo& remote, const QString& description,
                               const QByteArray& bytes) {
    if (!enabled_ || !isConnectedTo(remote)) return false;
    // The description is limited in UTF-8 bytes, and the stream by tether::kMaxStreamBytes; an
    // oversize send returns false before anything is queued.
    if (bytes.size() > tether::kMaxStreamBytes ||
        description.toUtf8().size() > tether::kMaxDescriptionBytes)
        return false;
    const tether::Resource resource{id_, remote.id, description, bytes};
    return manager_->send(this, remote, tether::encodeResourceHead(resource), bytes);
}

}  // namespace quillon
