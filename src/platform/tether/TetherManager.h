#pragma once
// Tethering between running copies of the program: a manager finds the other copies' managers
// (UDP discovery), pairs with them over TCP through a password-authenticated key exchange, and
// learns their app profiles; after the exchange everything between two copies is sealed
// (TetherCrypto.h). App profiles (TetherProfile) connect to remote profiles and exchange PNG
// pictures with a description.
//
// Everything runs on the thread that owns the manager (the main thread) and nothing in it waits:
// every result is delivered by a signal, from the event loop. The discovery scope comes from
// Quillon.ini, [tethering] scope=lan|loopback:
//   lan       probes are broadcast on the local network to UDP port `discovery_port` (47810);
//             only peers on this machine's subnets and link-local addresses are accepted;
//   loopback  only 127.0.0.1 is used: each manager listens on one UDP port of the eight ports
//             starting at `discovery_port`, and probes all eight.
// A copy without a password neither listens nor answers.
//
// Limits against strangers: every password check draws on one budget shared by all peers and,
// in the lan scope, on a smaller one of its source (an IPv4 address, an IPv6 /64), never on the
// identity a peer claims; it is taken before the check and given back when the check passes.
// At most kMaxManagersPerDiscovery managers are taken from one discovery, kMaxPairings pairings
// run at once and no more start than the budget has tokens left. Connections that have not
// completed the exchange are limited per source (lan scope) and in all; one that says no hello
// within kHelloTimeoutMs is closed, and when the slots are full one makes room for the newcomer
// and is told `busy`: a silent one first, one that has said its hello only when all have
// (tether::connectionToDrop), after what the waiting connections have sent is read; at most
// kAcceptsPerTurn newcomers come in per turn of the event loop. Discovery reads a bounded
// number of probes per turn of the event loop and answers each source at a small rate. Proven
// peers have slots of their own.
#include "platform/tether/TetherCrypto.h"
#include "platform/tether/TetherReceipts.h"
#include "platform/tether/TetherWire.h"

#include <QHostAddress>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class QTcpServer;
class QTcpSocket;
class QUdpSocket;

namespace quillon {

class TetherProfile;
namespace tether {
class Connection;

// A network this machine is on: an address of one of its interfaces and the prefix length.
using Subnet = QPair<QHostAddress, int>;
// The networks of the interfaces that are up.
QList<Subnet> localSubnets();
// Whether a peer at `address` may be answered and accepted. Loopback addresses always; in the
// lan scope also link-local addresses and addresses on one of `subnets`. Never the unspecified,
// broadcast or a multicast address. IPv4 addresses written as IPv6 (::ffff:a.b.c.d) count as
// IPv4.
bool addressInScope(const QHostAddress& address, bool lanScope, const QList<Subnet>& subnets);
// What the per-source limits count a peer at `address` as: in the lan scope its IPv4 address or
// its IPv6 /64 (a single host may hold a whole /64); in the loopback scope, where every copy is
// 127.0.0.1, nothing of its own (empty).
QString sourceKey(const QHostAddress& address, bool lanScope);
// A connection waiting for its exchange to complete: its source, when it last advanced (when it
// came in, or when it said its hello), whether it has spoken (said its hello, or sent bytes not
// read yet) and whether it came in with the newcomers of this turn of the event loop.
struct WaitingConnection {
    QString source;
    quint64 lastAdvance = 0;
    bool spoke = false;
    bool cameNow = false;
};
// Which waiting connection goes to make room for a newcomer from `source` (-1: there is room):
// one of the same source once that source has `perSource`, else one of all once there are
// `total`. Of those, a silent one goes first, the oldest first; one that has spoken goes only
// when every one of them has, and then the one that advanced least recently (a copy proves
// itself within a few turns of the event loop after its hello, while a stranger's hello waits
// out its time). One that came in this turn had no time to speak yet: it goes only when no
// other can. An empty source has no cap of its own.
qsizetype connectionToDrop(const QList<WaitingConnection>& waiting, const QString& source,
                           int perSource, int total);
}  // namespace tether

struct RemoteManagerInfo {
    QString id;    // the manager's identity, stable for that manager's life
    QString text;  // its name ("Vireland")
    QHostAddress address;
    quint16 port = 0;  // its TCP port
    bool isNull() const { return id.isEmpty(); }
};

struct RemoteProfileInfo {
    QString id;         // the stable handle of the profile
    QString managerId;  // the remote manager it belongs to
    QString text;       // its name
    bool isNull() const { return id.isEmpty(); }
};

class TetherManager : public QObject {
    Q_OBJECT
public:
    enum class Scope { Lan, Loopback };
    using Clock = std::function<qint64()>;  // milliseconds since the epoch
    static constexpr int kLoopbackPortCount = 8;
    static constexpr quint16 kDefaultDiscoveryPort = 47810;
    static constexpr int kMaxManagersPerDiscovery = 16;
    static constexpr int kMaxPairings = 16;
    static constexpr int kMaxPreProofPerAddress = 4;
    static constexpr int kMaxPreProof = 32;
    static constexpr int kMaxProvenIncoming = 64;
    static constexpr int kMaxPendingConnects = 32;
    // Connections taken in per turn of the event loop.
    static constexpr int kAcceptsPerTurn = 8;
    // Password checks: the budget all peers share, and that of one source in the lan scope.
    static constexpr int kSharedChecks = 10;
    static constexpr qint64 kSharedRefillMs = 6'000;
    static constexpr int kSourceChecks = 4;
    static constexpr qint64 kSourceRefillMs = 15'000;
    // Discovery: probes read per turn of the event loop, and the answers one source gets.
    static constexpr int kProbesPerTurn = 32;
    static constexpr int kAnswersPerSource = 4;
    static constexpr qint64 kAnswerRefillMs = 250;

    // Reads the scope and discovery port from the settings; starts disabled.
    explicit TetherManager(QObject* parent = nullptr);
    // Says goodbye to every peer (as setEnabled(false)).
    ~TetherManager() override;

    QString id() const { return id_; }
    QString text() const { return text_; }
    void setText(const QString& text) { text_ = text; }

    Scope scope() const { return scope_; }
    quint16 discoveryPort() const { return discoveryPort_; }
    // Both only while disabled (tests give each test its own port range).
    void setScope(Scope scope);
    void setDiscoveryPort(quint16 port);
    int discoveryDurationMs() const { return discoveryMs_; }
    void setDiscoveryDurationMs(int ms) { discoveryMs_ = qMax(50, ms); }
    void setClock(Clock clock);
    // How long the other copy may take none of the bytes sent and send no receipt while streams
    // wait for theirs, before they count as not received (tests shorten it).
    void setReceiptTimeMs(int ms) { receipts_.setBaseMs(ms); }

    // Enabling opens the TCP listener (and the UDP discovery listener); throws std::runtime_error
    // when no TCP port can be opened. Disabling says goodbye to all peers and forgets them.
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    quint16 tcpPort() const;
    // The UDP port this manager answers probes on (0: none could be bound).
    quint16 discoveryListenPort() const;

    // The password: whatever a handler of passwordRequested answers, else the one given here.
    void setPassword(const QString& password);
    bool passwordMissing();
    // The tethering password kept in the program's SecretStore ("tethering/password"), or empty.
    static QString storedPassword();

    // Starts a discovery in the background; it ends with endManagersDiscovery (with at most
    // kMaxManagersPerDiscovery managers). False (and errorOccurred) when it cannot start:
    // disabled, or no password set.
    bool discoverManagers();
    bool isDiscovering() const { return discoveryTimer_.isActive(); }
    // The managers found by the last discovery, in the order they answered.
    QList<RemoteManagerInfo> remoteManagers() const { return found_; }

    // Pairs in the background: after both proofs the remote profiles are fetched and
    // endProfilesDiscovery fires; a failure fires pairingFailed. Pairing again with a paired
    // manager fetches its profiles again. False (and errorOccurred) when refused at once.
    // Pairing is mutual: the other copy pairs back.
    bool pairManager(const RemoteManagerInfo& remote);
    // Forgets the manager and closes our connection to it. Safe while walking pairedManagers().
    void unpairManager(const RemoteManagerInfo& remote);
    // Managers paired (their proof done), in pairing order.
    QList<RemoteManagerInfo> pairedManagers() const;
    // The profiles of the paired managers, manager by manager in pairing order.
    QList<RemoteProfileInfo> remoteProfiles() const;

signals:
    void endManagersDiscovery(const QList<quillon::RemoteManagerInfo>& managers);
    void endProfilesDiscovery(const quillon::RemoteManagerInfo& manager);
    // Asks for the password to prove to (and expect from) `remote`; a handler sets *password.
    // `remote` is null when no particular manager is concerned yet.
    void passwordRequested(const quillon::RemoteManagerInfo& remote, QString* password);
    // A paired manager said goodbye or its connection dropped; its profiles are already gone.
    void remoteManagerShutdown(const quillon::RemoteManagerInfo& manager);
    void pairingFailed(const quillon::RemoteManagerInfo& remote, const QString& reason);
    // A paired manager was unpaired by this copy.
    void managerUnpaired(const quillon::RemoteManagerInfo& manager);
    // A text for the user: no password, a refused peer, a bad frame from a peer, ...
    void errorOccurred(const QString& text);

private:
    friend class TetherProfile;
    struct Peer {
        RemoteManagerInfo info;
        QPointer<tether::Connection> connection;
        bool ready = false;  // profiles received
        bool profilesAsked = false;  // a "profiles?" waits for its answer
        QList<RemoteProfileInfo> profiles;
    };

    QString passwordFor(const RemoteManagerInfo& remote);
    bool hasPasswordFor(const RemoteManagerInfo& remote);
    QString budgetKey(const QHostAddress& address) const;
    void askProfiles(Peer& peer);
    void refreshSubnets() const;
    tether::Connection* makeConnection(bool client, QTcpSocket* socket);
    void onNewConnection();
    void onProbeSocket();
    void onListenSocket();
    void sendProbes();
    void endDiscovery();
    void onControl(tether::Connection* c, const QJsonObject& message);
    void onResource(tether::Connection* c, const tether::Resource& resource);
    void onClosed(tether::Connection* c, const QString& reason, bool proofFailed);
    void finishConnect(int seq, bool ok);
    // Whether one more pairing with a peer at `address` may start: fewer are under way than the
    // most at once and than the password checks still allowed.
    bool roomForPairing(const QHostAddress& address);
    void startPairing(const RemoteManagerInfo& remote);
    Peer* peerById(const QString& id);
    const Peer* peerById(const QString& id) const;
    void removePeer(const QString& id, bool announceShutdown);
    void shutDown();
    bool addressAllowed(const QHostAddress& address) const;
    void post(std::function<void()> signal);

    // Used by TetherProfile.
    void addProfile(TetherProfile* profile);
    void removeProfile(TetherProfile* profile);
    bool requestConnect(TetherProfile* from, const RemoteProfileInfo& remote);
    bool canReach(const RemoteProfileInfo& remote) const;
    bool send(TetherProfile* from, const RemoteProfileInfo& remote, const QByteArray& head,
              const QByteArray& stream);

    QString id_;
    QString text_;
    Scope scope_ = Scope::Lan;
    quint16 discoveryPort_ = kDefaultDiscoveryPort;
    int discoveryMs_ = 2000;
    bool enabled_ = false;
    QString password_;
    tether::FailureBudget budget_{kSourceChecks, kSourceRefillMs};
    // Answers to discovery probes, as token buckets per source.
    tether::FailureBudget probeAnswers_{kAnswersPerSource, kAnswerRefillMs, 256};
    mutable QList<tether::Subnet> subnets_;
    mutable qint64 subnetsAt_ = -1;

    QTcpServer* server_ = nullptr;
    bool acceptQueued_ = false;
    QUdpSocket* listenSocket_ = nullptr;
    QUdpSocket* probeSocket_ = nullptr;
    QTimer discoveryTimer_;
    QTimer probeTimer_;
    QList<RemoteManagerInfo> found_;

    QList<Peer> peers_;
    QList<QPointer<tether::Connection>> incoming_;  // before the exchange has completed
    QList<QPointer<tether::Connection>> proven_;    // incoming ones after it
    QList<QPointer<TetherProfile>> profiles_;
    struct PendingConnect {
        QString managerId;
        QPointer<TetherProfile> from;
        RemoteProfileInfo remote;
    };
    QHash<int, PendingConnect> pendingConnects_;
    int nextSeq_ = 1;
    tether::Receipts receipts_;
};

class TetherProfile : public QObject {
    Q_OBJECT
public:
    explicit TetherProfile(TetherManager* manager, QObject* parent = nullptr);
    ~TetherProfile() override;

    QString id() const { return id_; }
    QString text() const { return text_; }
    // Other copies learn the text when they next fetch this manager's profiles.
    void setText(const QString& text) { text_ = text; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    TetherManager* manager() const { return manager_; }

    // Asks a remote profile of a paired manager to accept this one; the answer comes by
    // connectFinished (false as well when there is none within kConnectTimeoutMs). False when the
    // request cannot be made (connectFinished then does not fire).
    static constexpr int kConnectTimeoutMs = 5000;
    bool connectTo(const RemoteProfileInfo& remote);
    bool isConnectedTo(const RemoteProfileInfo& remote) const;
    // Sends a stream (a PNG picture, at most 64 MiB) with its description to a connected remote
    // profile; it goes out in the background and sendFinished tells whether it arrived. False
    // when it cannot be sent (sendFinished then does not fire).
    bool sendStream(const RemoteProfileInfo& remote, const QString& description,
                    const QByteArray& bytes);

signals:
    void resourceReceived(const QString& description, const QByteArray& bytes);
    // Once per stream sendStream accepted: `received` when the other copy took it in whole for
    // that profile; false when the connection ended first, the profile was not there, or the
    // other copy took nothing and sent no receipt for a while.
    void sendFinished(const quillon::RemoteProfileInfo& remote, bool received);
    void connectFinished(const quillon::RemoteProfileInfo& remote, bool ok);

private:
    friend class TetherManager;
    void connectAnswered(const RemoteProfileInfo& remote, bool ok);
    QPointer<TetherManager> manager_;
    QString id_;
    QString text_;
    bool enabled_ = false;
    QSet<QString> connected_;
};

}  // namespace quillon

Q_DECLARE_METATYPE(quillon::RemoteManagerInfo)
Q_DECLARE_METATYPE(quillon::RemoteProfileInfo)
