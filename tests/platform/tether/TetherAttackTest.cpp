// Strangers on the network against real copies: a relay in the middle (which may also hold back or
// cut what passes), password guessing under fresh or borrowed identities, and floods of messages
// and discovery answers.
#include "TetherTestSupport.h"

#include "platform/core/BlockingWait.h"
#include "platform/tether/TetherConnection.h"
#include "platform/tether/TetherReceipts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QNetworkDatagram>
#include <QUdpSocket>

using namespace quillon;
using namespace quillon::test;

namespace {

// `a` pairs with `b` through `relay`, as when the relay answered A's discovery in B's name
// (`viaRelay`); true once both know each other's profiles.
bool pairThrough(Relay& relay, Node& a, Node& b, RemoteManagerInfo& viaRelay) {
    viaRelay = infoOf(b);
    viaRelay.port = relay.port();
    return a.manager->pairManager(viaRelay) &&
           waitUntil([&] { return a.knowsProfileOf(b) && b.knowsProfileOf(a); }, 5000);
}

// Ann's copy paired with Bob's through a relay, her profile connected to his, and what she learns
// of each picture she sends to him, in order.
struct RelayedPair {
    std::unique_ptr<Node> a = makeNode("Vireland", "VirelandApp1:Ann 1", "4821");
    std::unique_ptr<Node> b = makeNode("Vireland", "VirelandApp1:Bob 2", "4821");
    Relay relay{b->manager->tcpPort()};
    RemoteProfileInfo bob;
    QList<bool> finished;

    bool connect() {
        RemoteManagerInfo viaRelay;
        if (!pairThrough(relay, *a, *b, viaRelay)) return false;
        bob = a->remoteProfileText("VirelandApp1:Bob 2");
        QObject::connect(a->profile.get(), &TetherProfile::sendFinished,
                         [this](const RemoteProfileInfo& to, bool received) {
                             EXPECT_EQ(to.id, bob.id);
                             finished << received;
                         });
        return connectNow(*a->profile, bob);
    }
};

int openDescriptors() { return int(QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files).size()); }

}  // namespace

TEST(TetherAttackTest, ARelayBetweenTwoCopiesCanNeitherReadNorInject) {
    auto a = makeNode("Vireland", "VirelandApp1:Ann 1", "4821");
    auto b = makeNode("Vireland", "VirelandApp1:Bob 2", "4821");
    Relay relay(b->manager->tcpPort());
    RemoteManagerInfo viaRelay;
    ASSERT_TRUE(pairThrough(relay, *a, *b, viaRelay))
        << "the relay forwards the exchange faithfully, so the copies pair";

    // A sends B a picture over the relayed connection: it arrives, and the relay saw no clear.
    const RemoteProfileInfo bob = a->remoteProfileText("VirelandApp1:Bob 2");
    ASSERT_TRUE(connectNow(*a->profile, bob));
    const QByteArray png = pngBytes(48);
    const QString description = "PictureVirelandApp1:Bob 2|/home/ann/Pictures/secret-trip.png";
    ASSERT_TRUE(a->profile->sendStream(bob, description, png));
    ASSERT_TRUE(waitUntil([&] { return b->received.size() == 1; }, 5000));
    EXPECT_EQ(b->received[0].second, png);
    for (const QByteArray& secret :
         {QByteArray("secret-trip"), QByteArray("Picture"), QByteArray("\x89PNG", 4),
          png.mid(png.size() / 2, 16), QByteArray("VirelandApp1"), QByteArray("profiles")})
        EXPECT_FALSE(relay.seenTowardsTarget.contains(secret) ||
                     relay.seenFromTarget.contains(secret))
            << secret.toHex().constData();

    // Injecting a picture in clear, or a record of its own, ends the connection and shows nothing.
    relay.injectTowardsTarget(
        tether::encodeResource({a->profile->id(), b->profile->id(), "Picture", pngBytes(8)}));
    ASSERT_TRUE(waitUntil([&] { return !a->shutdowns.isEmpty(); }, 5000))
        << "B ended the connection, and A lost B";
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(b->received.size(), 1);
    EXPECT_FALSE(b->errors.isEmpty());

    // Replaying what A sent before into a fresh pairing through a new relay does not work either.
    Relay second(b->manager->tcpPort());
    viaRelay.port = second.port();
    const auto before = a->pairingFailures.size() + a->profilesDiscovered.size();
    ASSERT_TRUE(a->manager->pairManager(viaRelay));
    ASSERT_TRUE(waitUntil([&] { return !second.seenFromTarget.isEmpty(); }, 3000));
    second.injectTowardsTarget(relay.seenTowardsTarget.mid(200));
    waitUntil([&] { return a->pairingFailures.size() + a->profilesDiscovered.size() > before; },
              5000);
    EXPECT_EQ(b->received.size(), 1);
}

TEST(TetherAttackTest, TheSenderLearnsWhetherEachPictureArrivedWhole) {
    RelayedPair pair;
    ASSERT_TRUE(pair.connect());
    auto& [a, b, relay, bob, finished] = pair;
    a->manager->setReceiptTimeMs(300);

    // A picture that arrives whole is acknowledged.
    ASSERT_TRUE(a->profile->sendStream(bob, "Picture 1", pngBytes(48)));
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 1; }, 5000));
    EXPECT_TRUE(finished[0]);
    EXPECT_EQ(b->received.size(), 1);

    // The relay keeps back the end of the last record: no receipt comes in time.
    relay.holdBack = 16;
    ASSERT_TRUE(a->profile->sendStream(bob, "Picture 2", pngBytes(48)));
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 2; }, 5000));
    EXPECT_FALSE(finished[1]);
    EXPECT_EQ(b->received.size(), 1);

    // The next picture pushes the second one through: its late receipt changes nothing. Then the
    // relay cuts the connection while the third waits for its end: that is reported at once, long
    // before the time for a receipt is over.
    a->manager->setReceiptTimeMs(60'000);
    ASSERT_TRUE(a->profile->sendStream(bob, "Picture 3", pngBytes(48)));
    ASSERT_TRUE(waitUntil([&] { return b->received.size() == 2; }, 5000));
    ASSERT_TRUE(waitUntil([&] { return relay.held() == 16; }, 5000));
    waitUntil([] { return false; }, 100);  // the late receipt comes back
    EXPECT_EQ(finished.size(), 2);
    relay.cut();
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 3; }, 3000));
    EXPECT_FALSE(finished[2]);
    EXPECT_EQ(b->received.size(), 2);
    EXPECT_EQ(b->received[1].first, "Picture 2");
}

// A large picture on its way when the network stops carrying it: the sender waits for the system
// to take more, and when the connection is then cut, that is reported at once.
TEST(TetherAttackTest, ACutWhileALargePictureWaitsForTheNetworkIsReportedAtOnce) {
    RelayedPair pair;
    ASSERT_TRUE(pair.connect());
    auto& [a, b, relay, bob, finished] = pair;

    relay.stall();
    const QByteArray picture = pngBytes(48) + QByteArray(24 * 1024 * 1024, 'p');
    ASSERT_TRUE(a->profile->sendStream(bob, "Large picture", picture));
    const qsizetype seen = relay.seenTowardsTarget.size();
    waitUntil([] { return false; }, 500);
    EXPECT_LT(relay.seenTowardsTarget.size() - seen, picture.size() / 2) << "the network carried it";
    EXPECT_TRUE(finished.isEmpty());

    relay.cut();
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 1; }, 3000));
    EXPECT_FALSE(finished[0]);
    EXPECT_TRUE(b->received.isEmpty());
}

// However slow the network, a picture is given up only when the other copy takes nothing for the
// whole time: on a clock ten times as fast as the real one, a link at 600 kB a second delivers a
// picture that needs far longer than the time, and one that stops is reported right after it.
TEST(TetherAttackTest, APictureIsGivenUpOnlyWhenTheOtherCopyTakesNothingForTheWholeTime) {
    RelayedPair pair;
    ASSERT_TRUE(pair.connect());
    auto& [a, b, relay, bob, finished] = pair;
    qint64 now = 80'000'000;
    a->manager->setClock([&] { return now; });
    QTimer fast;  // ten seconds on the clock for each real one
    QObject::connect(&fast, &QTimer::timeout, [&] { now += 100; });
    fast.start(10);

    // 1.8 MB at 600 kB a second: 3 s, half a minute on the clock.
    relay.throttle(600'000);
    const QByteArray slow = pngBytes(48) + QByteArray(1'800'000, 's');
    ASSERT_TRUE(a->profile->sendStream(bob, "Slow picture", slow));
    const qint64 start = now;
    ASSERT_TRUE(waitUntil([&] { return !finished.isEmpty(); }, 15'000));
    EXPECT_TRUE(finished[0]) << "given up after " << (now - start) << " ms on the clock";
    EXPECT_GT(now - start, 2 * tether::Receipts::kDefaultBaseMs) << "the link was not slow";
    ASSERT_EQ(b->received.size(), 1);
    EXPECT_EQ(b->received[0].second, slow);

    // The link stops: nothing is reported while the time runs, and the end of it at once.
    fast.stop();
    relay.stall();
    ASSERT_TRUE(a->profile->sendStream(bob, "Stopped picture", pngBytes(48) + QByteArray(8'000'000, 't')));
    waitUntil([] { return false; }, 500);  // the buffers on the way fill
    now += tether::Receipts::kDefaultBaseMs - 1000;
    waitUntil([] { return false; }, 600);
    EXPECT_EQ(finished.size(), 1) << "given up before its time";
    now += 1500;
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 2; }, 1000));
    EXPECT_FALSE(finished[1]);
    EXPECT_EQ(b->received.size(), 1);
}

TEST(TetherAttackTest, GuessesUnderFreshIdentitiesDrawOnOneBudget) {
    qint64 now = 50'000'000;
    auto b = makeNode("Vireland", "B", "1111");
    b->manager->setClock([&] { return now; });
    int refusedForBudget = 0, guesses = 0;
    for (int i = 0; i < 30 && refusedForBudget == 0; ++i) {
        RawPeer raw;  // a new identity every time
        ASSERT_TRUE(raw.connectTo(b->manager->tcpPort()));
        WireEnd e;
        raw.send(e.clientHello(raw.id, 1));
        const auto answer = raw.readControl();
        ASSERT_TRUE(answer);
        if (answer->value("t") == "denied") {
            EXPECT_EQ(answer->value("reason").toString(), "busy");
            ++refusedForBudget;
            break;
        }
        ++guesses;
        raw.send(e.clientConfirm(*answer, QString::number(2000 + i)));
        const auto verdict = raw.readControl();
        ASSERT_TRUE(verdict);
        EXPECT_EQ(verdict->value("reason").toString(), "proof");
    }
    EXPECT_EQ(guesses, 10) << "ten failures, whatever identities they claim, spend the budget";
    EXPECT_EQ(refusedForBudget, 1);
    // While the budget is spent even the right password waits; a token comes back with time.
    RawPeer right;
    ASSERT_TRUE(right.connectTo(b->manager->tcpPort()));
    EXPECT_FALSE(right.clientHandshake("1111"));
    now += 6'001;
    RawPeer later;
    ASSERT_TRUE(later.connectTo(b->manager->tcpPort()));
    EXPECT_TRUE(later.clientHandshake("1111"));
    for (const QString& e : b->errors) EXPECT_FALSE(e.contains("1111"));
}

TEST(TetherAttackTest, FailuresClaimingAnotherCopysIdentityDoNotLockItOut) {
    auto b = makeNode("Vireland", "B", "1111");
    auto c = makeNode("Vireland", "C", "1111");
    for (int i = 0; i < 6; ++i) {
        RawPeer raw;
        raw.id = c->manager->id();  // the stranger claims to be C
        ASSERT_TRUE(raw.connectTo(b->manager->tcpPort()));
        EXPECT_FALSE(raw.clientHandshake("0000"));
    }
    EXPECT_TRUE(pairBoth(*c, *b)) << "C itself pairs at once";
    EXPECT_TRUE(c->pairingFailures.isEmpty());
    // What B reported names the failed check, not C.
    for (const QString& e : b->errors) EXPECT_FALSE(e.contains(c->manager->id()));
}

TEST(TetherAttackTest, FloodsOfMessagesAreCutOffAndTheCopyStaysResponsive) {
    struct Case {
        const char* name;
        bool strangerIsServer;  // the copy paired with it (else the stranger connected)
        QJsonObject message;
    };
    const Case cases[] = {
        {"unsolicited profile lists", true,
         {{"t", "profiles"}, {"name", "Vireland"},
          {"profiles", QJsonArray{QJsonObject{{"id", tether::newIdentity()}, {"text", "VirelandApp1:X"}}}}}},
        {"requests for the profile list", false, {{"t", "profiles?"}}},
        {"connect requests", false, {{"t", "connect"}, {"seq", 1}, {"to", tether::newIdentity()}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = makeNode("Vireland", "VirelandApp1:A", "1234");
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        std::unique_ptr<RawPeer> raw;
        if (c.strangerIsServer) {
            const RemoteManagerInfo fake{tether::newIdentity(), "Vireland",
                                         QHostAddress(QHostAddress::LocalHost), server.serverPort()};
            ASSERT_TRUE(a->manager->pairManager(fake));
            ASSERT_TRUE(waitUntil([&] { return server.hasPendingConnections(); }, 3000));
            raw = std::make_unique<RawPeer>(server.nextPendingConnection());
            raw->id = fake.id;
            ASSERT_TRUE(raw->serverHandshake("1234"));
            ASSERT_TRUE(raw->readControl());  // the one question A asked
        } else {
            raw = std::make_unique<RawPeer>();
            ASSERT_TRUE(raw->connectTo(a->manager->tcpPort()));
            ASSERT_TRUE(raw->clientHandshake("1234"));
        }
        QByteArray flood;
        for (int i = 0; i < 20'000; ++i) flood += tether::encodeControl(c.message);
        raw->sendFrames(flood);
        const qint64 late = largestLateness(5000, [&] { return !raw->isOpen(); });
        EXPECT_FALSE(raw->isOpen()) << "the flood ends the connection";
        EXPECT_LT(late, 500) << "the copy's thread keeps running";
        EXPECT_TRUE(a->manager->remoteProfiles().isEmpty());
        // And it goes on working with a real copy.
        auto b = makeNode("Vireland", "VirelandApp1:B", "1234");
        EXPECT_TRUE(pairBoth(*a, *b));
    }
}

TEST(TetherAttackTest, AFloodOfDiscoveryAnswersOpensFewSockets) {
    const quint16 base = testPortBase();
    auto a = makeNode("Vireland", "VirelandApp1:A", "1234", base);
    // The stranger listens on a discovery port to learn where A's probes come from, and answers
    // with thousands of managers that all point at one port of its own.
    QUdpSocket stranger;
    bool bound = false;
    for (int i = 0; i < TetherManager::kLoopbackPortCount && !bound; ++i)
        if (quint16(base + i) != a->manager->discoveryListenPort())
            bound = stranger.bind(QHostAddress::LocalHost, quint16(base + i));
    ASSERT_TRUE(bound);
    QTcpServer sink;
    ASSERT_TRUE(sink.listen(QHostAddress::LocalHost, 0));
    int accepted = 0;
    QObject::connect(&sink, &QTcpServer::newConnection, [&] {
        while (sink.hasPendingConnections()) {
            sink.nextPendingConnection()->setParent(&sink);
            ++accepted;
        }
    });
    QObject::connect(&stranger, &QUdpSocket::readyRead, [&] {
        while (stranger.hasPendingDatagrams()) {
            const QNetworkDatagram probe = stranger.receiveDatagram();
            for (int i = 0; i < 3000; ++i)
                stranger.writeDatagram(
                    tether::encodeDatagram({tether::DiscoveryMessage::Kind::Here,
                                            tether::newIdentity(), "Vireland", sink.serverPort()}),
                    QHostAddress::LocalHost, quint16(probe.senderPort()));
        }
    });
    const int fdsBefore = openDescriptors();
    ASSERT_TRUE(discoverAll({a.get()}));
    EXPECT_LE(a->discovered->size(), TetherManager::kMaxManagersPerDiscovery);
    EXPECT_GT(a->discovered->size(), 0);
    // Pairing with every one of them, as the window does, opens no more sockets than the cap.
    for (const RemoteManagerInfo& m : *a->discovered) a->manager->pairManager(m);
    waitUntil([&] { return accepted >= TetherManager::kMaxPairings; }, 3000);
    waitUntil([] { return false; }, 300);
    EXPECT_LE(accepted, TetherManager::kMaxPairings);
    EXPECT_LE(openDescriptors() - fdsBefore, 2 * TetherManager::kMaxPairings + 8);
    // The stranger's managers never complete the exchange: they go after the short timeout.
    ASSERT_TRUE(waitUntil([&] { return a->pairingFailures.size() >= qsizetype(accepted); },
                          tether::kPreProofTimeoutMs + 3000));
    EXPECT_TRUE(a->manager->pairedManagers().isEmpty());
}

TEST(TetherAttackTest, ACopyWithoutPasswordNeitherListensNorAnswers) {
    auto a = makeNode("Vireland", "A", "");
    EXPECT_TRUE(a->manager->isEnabled());
    EXPECT_EQ(a->manager->tcpPort(), 0);
    EXPECT_EQ(a->manager->discoveryListenPort(), 0);
    auto b = makeNode("Vireland", "B", "1234");
    ASSERT_TRUE(discoverAll({b.get()}));
    EXPECT_TRUE(b->discovered->isEmpty());
}

TEST(TetherAttackTest, AFakeCopyThatHangsUpOrIsBusyAfterTheConfirmationGetsFewGuesses) {
    enum class After { HangUp, Busy };
    for (After after : {After::HangUp, After::Busy}) {
        SCOPED_TRACE(after == After::HangUp ? "hangs up" : "answers busy");
        auto a = makeNode("Vireland", "A", "1234");
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        const RemoteManagerInfo fake{tether::newIdentity(), "Vireland",
                                     QHostAddress(QHostAddress::LocalHost), server.serverPort()};
        int confirmations = 0;
        for (int i = 0; i < 30; ++i) {
            if (!a->manager->pairManager(fake)) break;  // the copy stopped trying
            ASSERT_TRUE(waitUntil([&] { return server.hasPendingConnections(); }, 3000));
            RawPeer raw(server.nextPendingConnection());
            WireEnd e;
            const auto hello = raw.readControl();
            ASSERT_TRUE(hello);
            raw.send(e.serverShare(*hello, fake.id, QString::number(1000 + i)));
            if (raw.readControl()) ++confirmations;  // one guess tested against it, then gone
            const auto failures = a->pairingFailures.size();
            if (after == After::Busy)
                raw.send(tether::encodeControl({{"t", "denied"}, {"reason", "busy"}}));
            else
                raw.socket()->abort();
            ASSERT_TRUE(waitUntil([&] { return a->pairingFailures.size() > failures; }, 3000));
        }
        EXPECT_EQ(confirmations, TetherManager::kSharedChecks)
            << "each confirmation given away spends the copy's budget";
        EXPECT_TRUE(a->errors.last().contains("paused for a while"));
    }
}

TEST(TetherAttackTest, FakeManagersFoundTogetherGetNoMoreConfirmationsThanTheBudget) {
    auto a = makeNode("Vireland", "A", "1234");
    // As many fake managers as one discovery takes, each on a port of its own.
    struct Fake {
        RemoteManagerInfo info;
        std::unique_ptr<QTcpServer> server = std::make_unique<QTcpServer>();
        std::unique_ptr<RawPeer> peer;
    };
    std::vector<Fake> fakes(TetherManager::kMaxManagersPerDiscovery);
    for (Fake& f : fakes) {
        ASSERT_TRUE(f.server->listen(QHostAddress::LocalHost, 0));
        f.info = {tether::newIdentity(), "Vireland", QHostAddress(QHostAddress::LocalHost),
                  f.server->serverPort()};
    }
    int started = 0;
    for (const Fake& f : fakes) started += a->manager->pairManager(f.info) ? 1 : 0;
    EXPECT_EQ(started, TetherManager::kSharedChecks) << "no more pairings than checks left";
    EXPECT_TRUE(a->errors.last().contains("Too many pairings")) << a->errors.last().toStdString();

    // Each takes A's confirmation with a guess of its own, then says it is busy.
    waitUntil([] { return false; }, 300);
    int connected = 0, confirmations = 0;
    for (size_t i = 0; i < fakes.size(); ++i) {
        Fake& f = fakes[i];
        if (!f.server->hasPendingConnections()) continue;
        ++connected;
        f.peer = std::make_unique<RawPeer>(f.server->nextPendingConnection());
        WireEnd e;
        const auto hello = f.peer->readControl();
        ASSERT_TRUE(hello);
        f.peer->send(e.serverShare(*hello, f.info.id, QString::number(2000 + i)));
        if (f.peer->readControl()) ++confirmations;
        f.peer->send(tether::encodeControl({{"t", "denied"}, {"reason", "busy"}}));
    }
    EXPECT_EQ(connected, started);
    ASSERT_TRUE(waitUntil([&] { return a->pairingFailures.size() == qsizetype(connected); }, 5000));
    EXPECT_EQ(confirmations, TetherManager::kSharedChecks);
    // The budget is spent: the next discovery's fakes get nothing.
    EXPECT_FALSE(a->manager->pairManager(fakes[0].info));
    EXPECT_TRUE(a->errors.last().contains("paused for a while"));
}

TEST(TetherAttackTest, GuessesFromTwentyAddressesAtOnceAreHeldToOneBudget) {
    auto b = makeNode("Vireland", "B", "1111");
    // Twenty strangers on addresses of their own each get B's share before any of them guesses.
    std::vector<std::unique_ptr<RawPeer>> strangers;
    std::vector<std::unique_ptr<WireEnd>> ends;
    std::vector<QJsonObject> shares;
    for (int i = 0; i < 20; ++i) {
        auto raw = std::make_unique<RawPeer>();
        ASSERT_TRUE(raw->socket()->bind(QHostAddress(QString("127.0.0.%1").arg(2 + i)), 0));
        ASSERT_TRUE(raw->connectTo(b->manager->tcpPort()));
        auto e = std::make_unique<WireEnd>();
        raw->send(e->clientHello(raw->id, 1));
        const auto share = raw->readControl();
        ASSERT_TRUE(share);
        ASSERT_EQ(share->value("t").toString(), "share") << i;
        shares.push_back(*share);
        strangers.push_back(std::move(raw));
        ends.push_back(std::move(e));
    }
    // Then all guess at once: only as many are checked as the budget holds.
    for (size_t i = 0; i < strangers.size(); ++i)
        strangers[i]->send(ends[i]->clientConfirm(shares[i], QString::number(3000 + i)));
    int checked = 0, busy = 0;
    for (auto& raw : strangers) {
        const auto verdict = raw->readControl();
        ASSERT_TRUE(verdict);
        const QString reason = verdict->value("reason").toString();
        checked += reason == "proof";
        busy += reason == "busy";
    }
    EXPECT_EQ(checked, 10);
    EXPECT_EQ(busy, 10);
}

TEST(TetherAttackTest, ATurnOfTheEventLoopReadsABoundedNumberOfProbesAndEachSourceGetsFewAnswers) {
    qint64 now = 70'000'000;
    auto b = makeNode("Vireland", "B", "1234");
    b->manager->setClock([&] { return now; });
    const quint16 port = b->manager->discoveryListenPort();
    ASSERT_NE(port, 0);
    auto probe = [] {
        return tether::encodeDatagram({tether::DiscoveryMessage::Kind::Probe, tether::newIdentity(), "X", 9});
    };
    // A hundred probers, one probe each, all waiting before the copy's thread turns once.
    std::vector<std::unique_ptr<QUdpSocket>> probers;
    for (int i = 0; i < 100; ++i) {
        probers.push_back(std::make_unique<QUdpSocket>());
        ASSERT_TRUE(probers.back()->bind(QHostAddress::LocalHost, 0));
        ASSERT_EQ(probers.back()->writeDatagram(probe(), QHostAddress::LocalHost, port), qint64(probe().size()));
    }
    auto answered = [&] {
        return int(std::count_if(probers.begin(), probers.end(),
                                 [](const auto& s) { return s->hasPendingDatagrams(); }));
    };
    QCoreApplication::processEvents();
    const int firstTurn = answered();
    EXPECT_GT(firstTurn, 0);
    EXPECT_LE(firstTurn, TetherManager::kProbesPerTurn);
    EXPECT_TRUE(waitUntil([&] { return answered() == 100; }, 3000)) << "the rest in the next turns";

    // One source that keeps probing gets a few answers, then more only as time passes.
    QUdpSocket flooder;
    ASSERT_TRUE(flooder.bind(QHostAddress::LocalHost, 0));
    auto answersTo = [&](int probes) {
        for (int i = 0; i < probes; ++i) flooder.writeDatagram(probe(), QHostAddress::LocalHost, port);
        waitUntil([] { return false; }, 300);
        int n = 0;
        while (flooder.hasPendingDatagrams()) n += flooder.receiveDatagram().isValid() ? 1 : 0;
        return n;
    };
    EXPECT_EQ(answersTo(60), TetherManager::kAnswersPerSource);
    EXPECT_EQ(answersTo(60), 0);
    now += 2 * TetherManager::kAnswerRefillMs;
    EXPECT_EQ(answersTo(60), 2);
}

TEST(TetherAttackTest, APairingDuringAFloodOfProbesSucceedsAndTheThreadKeepsRunning) {
    const quint16 base = testPortBase();
    auto a = makeNode("Vireland", "VirelandApp1:A", "1234", base);
    auto b = makeNode("Vireland", "VirelandApp1:B", "1234", base);
    const quint16 target = b->manager->discoveryListenPort();
    ASSERT_NE(target, 0);
    // Well-formed probes at about 100,000 a second from another thread, until the pairing is done.
    // B reads what its thread can and the system drops the rest, A's probes among them: A
    // searches again, as the user presses Connect again, until B's answer comes. (A slow machine,
    // or a build that checks memory, reads fewer and needs more searches.)
    auto flood = std::make_unique<ProbeFlood>(target, 100'000);
    waitUntil([] { return false; }, 300);
    bool paired = false, found = false;
    int searches = 0;
    auto foundB = [&] {
        return a->discovered &&
               std::any_of(a->discovered->begin(), a->discovered->end(),
                           [&](const RemoteManagerInfo& m) { return m.id == b->manager->id(); });
    };
    const qint64 late = largestLateness(10'000, [&] {
        if (!foundB()) {
            if (!a->manager->isDiscovering()) {
                a->discovered.reset();
                a->manager->discoverManagers();
                ++searches;
            }
            return false;
        }
        found = true;
        if (!paired) {
            paired = true;
            for (const RemoteManagerInfo& m : *a->discovered)
                if (m.id == b->manager->id()) a->manager->pairManager(m);
        }
        return a->knowsProfileOf(*b) && b->knowsProfileOf(*a);
    });
    const long sent = flood->sent();
    flood.reset();
    EXPECT_GT(sent, 10'000);
    EXPECT_TRUE(found) << "B answered none of A's probes in " << searches << " searches";
    EXPECT_TRUE(a->knowsProfileOf(*b) && b->knowsProfileOf(*a));
    EXPECT_LT(late, 500) << "the copies' thread kept running (the bench measures it closely)";
}

TEST(TetherAttackTest, ARefusalBeforeTheConfirmationCostsNothingAndSaysWhy) {
    auto a = makeNode("Vireland", "A", "1234");
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const RemoteManagerInfo busy{tether::newIdentity(), "Vireland",
                                 QHostAddress(QHostAddress::LocalHost), server.serverPort()};
    const struct {
        const char* why;
        const char* text;
    } refusals[] = {{"slots", "too many connections waiting"},
                    {nullptr, "accepts no password checks for a while"}};
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.text);
        // Three times the budget of refusals before any confirmation: none of them is charged.
        for (int i = 0; i < 3 * TetherManager::kSharedChecks; ++i) {
            ASSERT_TRUE(a->manager->pairManager(busy)) << i;
            ASSERT_TRUE(waitUntil([&] { return server.hasPendingConnections(); }, 3000));
            RawPeer raw(server.nextPendingConnection());
            ASSERT_TRUE(raw.readControl());  // the hello
            QJsonObject denied{{"t", "denied"}, {"reason", "busy"}};
            if (r.why) denied.insert("why", r.why);
            const auto failures = a->pairingFailures.size();
            raw.send(tether::encodeControl(denied));
            ASSERT_TRUE(waitUntil([&] { return a->pairingFailures.size() > failures; }, 3000));
            EXPECT_TRUE(a->pairingFailures.last().second.contains(r.text))
                << a->pairingFailures.last().second.toStdString();
        }
    }
}
