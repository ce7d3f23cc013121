// What a peer that does not follow the protocol can and cannot do: nothing before the key
// confirmation is read, nothing outside the sealed records after it, bad frames close the
// connection, floods are cut off, and a dropped connection counts as a shutdown.
#include "TetherTestSupport.h"

#include "platform/core/BlockingWait.h"
#include "platform/tether/TetherConnection.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <QJsonArray>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtEndian>

using namespace quillon;
using namespace quillon::test;

namespace {

QByteArray header(quint32 length, char type) {
    QByteArray out(4, 0);
    // The frame header as the node reads it: four big-endian length bytes, then one type byte.
    // Callers add a body, or nothing, so they can announce more than they send.
    qToBigEndian(length, out.data());
    out.append(type);
    return out;
}

// Encodes a resource frame with a fresh identity as its first field, aimed at profileId. An
// unknown profileId lets a test see a not-delivered receipt.
QByteArray resourceTo(const QString& profileId, const QByteArray& stream,
                      const QString& description = "Picture") {
    return tether::encodeResource({tether::newIdentity(), profileId, description, stream});
}

// B's profile handle as a raw peer learns it after its proof.
QString askProfile(RawPeer& raw) {
    // Returns an empty handle when no reply or no profile comes; the callers' ASSERT_EQ then
    // reports it.
    raw.sendControl({{"t", "profiles?"}});
    const auto reply = raw.readControl();
    if (!reply) return {};
    const auto list = reply->value("profiles").toArray();
    return list.isEmpty() ? QString() : list[0].toObject().value("id").toString();
}

// `a` pairs with a made-up copy listening on `server` (its identity and address go into `fake`):
// the made-up copy's end of the connection A opened, or null when none came.
std::unique_ptr<RawPeer> pairWithMadeUpCopy(Node& a, QTcpServer& server, RemoteManagerInfo& fake) {
    // Port 0 lets the system pick a free port, which serverPort reads back for the made-up copy's
    // address.
    if (!server.listen(QHostAddress::LocalHost, 0)) return nullptr;
    fake = {tether::newIdentity(), "Vireland", QHostAddress(QHostAddress::LocalHost),
            server.serverPort()};
    // pairManager makes A dial that address. A pending connection within three seconds shows A
    // really connected; otherwise null is returned.
    if (!a.manager->pairManager(fake) ||
        !waitUntil([&] { return server.hasPendingConnections(); }, 3000))
        return nullptr;
    auto raw = std::make_unique<RawPeer>(server.nextPendingConnection());
    // The raw peer takes the made-up identity, so its handshake presents the one A expects.
    raw->id = fake.id;
    return raw;
}

}  // namespace

TEST(TetherHostileTest, AConnectionThatSaysNoHelloIsClosedAfterHalfASecond) {
    auto b = makeNode("Vireland", "B", "1234");
    WireEnd e;
    // A complete hello is built only so its last five bytes can be cut, leaving a frame the node
    // can never finish.
    const QByteArray hello = e.clientHello(tether::newIdentity(), 1);
    const struct {
        const char* name;
        QByteArray sent;
    } cases[] = {{"silent", {}}, {"a hello cut short", hello.left(hello.size() - 5)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawPeer raw;  // alone: no newcomer needs its slot
        ASSERT_TRUE(raw.connectTo(b->manager->tcpPort()));
        QElapsedTimer clock;
        clock.start();
        if (!c.sent.isEmpty()) raw.send(c.sent);
        // Both cases get a control frame whose reason is busy, then the close. The timer must fall
        // between 50 ms before and 700 ms after kHelloTimeoutMs.
        const auto told = raw.readControl(3000);
        ASSERT_TRUE(told);
        EXPECT_EQ(told->value("reason").toString(), "busy");
        EXPECT_TRUE(raw.waitClosed(1000));
        EXPECT_GE(clock.elapsed(), tether::kHelloTimeoutMs - 50);
        EXPECT_LT(clock.elapsed(), tether::kHelloTimeoutMs + 700) << "closed late";
    }
}

TEST(TetherHostileTest, ACopyWhoseConfirmationHasArrivedIsNotPushedOutForANewcomer) {
    auto b = makeNode("Vireland", "B", "1234");
    const quint16 port = b->manager->tcpPort();
    // A copy says its hello before anyone else and gets B's share.
    RawPeer copy;
    WireEnd copyEnd;
    ASSERT_TRUE(copy.connectTo(port));
    copy.send(copyEnd.clientHello(copy.id, copy.announcedPort));
    const auto share = copy.readControl();
    ASSERT_TRUE(share);
    // clientConfirm needs the node's share and the password. The confirmation is built now but
    // held back until a newcomer connects.
    const QByteArray confirm = copyEnd.clientConfirm(*share, "1234");
    ASSERT_FALSE(confirm.isEmpty());
    // Strangers take every other slot, each with a hello said after the copy's, so the copy's
    // is the oldest of all.
    std::vector<std::unique_ptr<RawPeer>> strangers;
    // The copy plus kMaxPreProof - 1 strangers fill every slot for connections that have not yet
    // proved the password.
    for (int i = 1; i < TetherManager::kMaxPreProof; ++i) {
        strangers.push_back(std::make_unique<RawPeer>());
        strangers.back()->socket()->connectToHost(QHostAddress::LocalHost, port);
    }
    ASSERT_TRUE(waitUntil(
        [&] {
            return std::all_of(strangers.begin(), strangers.end(), [](const auto& s) {
                return s->socket()->state() == QAbstractSocket::ConnectedState;
            });
        },
        3000));
    // Hellos go out only after every stranger is connected, and each reply is awaited, so each
    // stranger's hello is newer than the copy's.
    for (auto& s : strangers) s->send(WireEnd().clientHello(s->id, s->announcedPort));
    for (auto& s : strangers) {
        ASSERT_TRUE(s->readControl()) << "B read every hello";
    }

    // The copy's confirmation arrives just after B took in a newcomer, before B's sockets read
    // again.
    auto* server = b->manager->findChild<QTcpServer*>();
    ASSERT_TRUE(server);
    bool sent = false;
    QObject hook;
    // The confirmation is sent from inside newConnection, and std::exchange makes that happen only
    // once. It is waiting in the copy's socket before the node reads again, at the moment the node
    // has to make room for the newcomer.
    QObject::connect(server, &QTcpServer::newConnection, &hook, [&] {
        if (!std::exchange(sent, true)) copy.send(confirm);
    });
    RawPeer newcomer;
    ASSERT_TRUE(newcomer.connectTo(port));
    const auto answer = copy.readControl();
    ASSERT_TRUE(sent);
    ASSERT_TRUE(answer);
    // A copy that had been pushed out would get something other than confirm; the message prints
    // its t and why.
    EXPECT_EQ(answer->value("t").toString(), "confirm")
        << "the copy was told " << answer->value("t").toString().toStdString() << " "
        << answer->value("why").toString().toStdString();
    // clientFinish completes the copy's side from the node's answer. The newcomer must also be
    // open, so room was made without dropping the copy.
    EXPECT_TRUE(copyEnd.clientFinish(*answer));
    EXPECT_TRUE(newcomer.isOpen()) << "the newcomer was taken in";
}

TEST(TetherHostileTest, TheShareGoesOutWhenTheHelloIsReadNotATurnLater) {
    auto b = makeNode("Vireland", "B", "1234");
    RawPeer copy;
    ASSERT_TRUE(copy.connectTo(b->manager->tcpPort()));
    // B's end of the connection, once B took it in.
    QTcpSocket* end = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            // The copy is the only connection, so the node's end is its single QTcpSocket child.
            const auto sockets = b->manager->findChildren<QTcpSocket*>();
            end = sockets.size() == 1 ? sockets.first() : nullptr;
            return end != nullptr;
        },
        3000));
    // Right after B read the hello (this runs after B's own handling of it), the share is on
    // its way to the copy: every turn a copy waits for it, newcomers may take slots.
    std::optional<bool> shareThere;
    QObject hook;
    QObject::connect(end, &QTcpSocket::readyRead, &hook, [&] {
        // waitForReadyRead(0) polls the copy's socket without waiting. Only the first readyRead is
        // recorded, because it is the one carrying the hello.
        if (!shareThere) shareThere = copy.socket()->waitForReadyRead(0);
    });
    copy.send(WireEnd().clientHello(copy.id, copy.announcedPort));
    ASSERT_TRUE(waitUntil([&] { return shareThere.has_value(); }, 3000));
    EXPECT_TRUE(*shareThere);
    const auto share = copy.readControl();
    ASSERT_TRUE(share);
    EXPECT_EQ(share->value("t").toString(), "share");
}

TEST(TetherHostileTest, NothingBeforeTheProofIsDelivered) {
    auto b = makeNode("Vireland", "B", "1234");
    const QByteArray picture = resourceTo(b->profile->id(), pngBytes());
    struct Case {
        const char* name;
        std::function<void(RawPeer&)> act;
    };
    // The large frame case announces 1 MiB but sends only the header, so the node must close
    // without waiting for the body.
    const Case cases[] = {
        {"resource first", [&](RawPeer& r) { r.send(picture); }},
        {"control other than hello", [&](RawPeer& r) { r.sendControl({{"t", "profiles?"}}); }},
        {"garbage", [&](RawPeer& r) { r.send("GET / HTTP/1.0\r\n\r\n"); }},
        {"large frame announced", [&](RawPeer& r) { r.send(header(1 << 20, 'C')); }},
        {"resource after hello",
         [&](RawPeer& r) {
             WireEnd e;
             r.send(e.clientHello(r.id, 1));
             r.send(picture);
         }},
        {"wrong password with a resource right behind it",
         [&](RawPeer& r) {
             WireEnd e;
             r.send(e.clientHello(r.id, 1));
             const auto share = r.readControl();
             ASSERT_TRUE(share);
             // The wrong-password confirmation and the resource go out in one write, so the
             // resource is already buffered when the node rejects the confirmation.
             r.send(e.clientConfirm(*share, "9999") + picture);
         }},
        {"a confirmation without a share",
         [&](RawPeer& r) {
             WireEnd e;
             r.send(e.clientHello(r.id, 1));
             ASSERT_TRUE(r.readControl());
             // The confirm carries filler y and tag values, not values derived from the share the
             // node sent.
             r.sendControl({{"t", "confirm"}, {"y", QString(44, 'A')}, {"tag", "AAAA"}});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawPeer raw;
        ASSERT_TRUE(raw.connectTo(b->manager->tcpPort()));
        c.act(raw);
        EXPECT_TRUE(raw.waitClosed());
    }
    // No case may leave a delivered resource or a learned remote profile behind.
    EXPECT_TRUE(b->received.isEmpty());
    EXPECT_TRUE(b->manager->remoteProfiles().isEmpty());

    // The same picture after a proper proof arrives.
    RawPeer good;
    ASSERT_TRUE(good.connectTo(b->manager->tcpPort()));
    // clientHandshake runs hello, share and confirmation with the right password. sendFrames then
    // seals the frames, where send writes bytes as they are.
    ASSERT_TRUE(good.clientHandshake("1234"));
    good.sendFrames(picture);
    EXPECT_TRUE(waitUntil([&] { return b->received.size() == 1; }, 3000));
    // Each resource taken in whole is answered, in order: delivered, or not for want of the
    // profile it names.
    good.sendFrames(resourceTo(tether::newIdentity(), pngBytes()));
    for (const bool delivered : {true, false}) {
        const auto receipt = good.readControl();
        ASSERT_TRUE(receipt);
        EXPECT_EQ(*receipt, (QJsonObject{{"t", "received"}, {"ok", delivered}}));
    }
    EXPECT_EQ(b->received.size(), 1);
}

TEST(TetherHostileTest, BadFramesAfterTheProofCloseTheConnection) {
    auto b = makeNode("Vireland", "B", "1234");
    struct Case {
        const char* name;
        std::function<QByteArray(const QString& profileId)> bytes;
        // When sealed is false the bytes go raw onto the wire after the handshake, where only
        // sealed records are accepted.
        bool sealed = true;
    };
    // The made-up record is a length header with random bytes behind it, shaped like a record but
    // sealed by no key. The two length cases announce a body past kMaxResourceBody, or the largest
    // 32-bit length, with little or nothing behind it.
    const Case cases[] = {
        {"a picture in clear after the exchange",
         [](const QString& id) { return resourceTo(id, pngBytes()); }, false},
        {"a made-up sealed record",
         [](const QString&) { return QByteArray::fromHex("00000030") + tether::randomBytes(48); },
         false},
        {"not a PNG",
         [](const QString& id) { return resourceTo(id, "GIF89a\x01\x00\x01\x00 not a png"); }},
        {"length beyond 64 MiB",
         [](const QString&) { return header(tether::kMaxResourceBody + 2, 'R') + "\x89PNG"; }},
        {"largest length", [](const QString&) { return header(0xFFFFFFFFu, 'R'); }},
        {"resource parts that do not add up",
         [](const QString&) { return header(8, 'R') + QByteArray("\x00\x40\x00\x00\x00\x00\x00", 7); }},
        {"control that is not JSON",
         [](const QString&) { return tether::encodeFrame(tether::FrameType::Control, "{not json"); }},
        {"unknown control", [](const QString&) { return tether::encodeControl({{"t", "rm -rf"}}); }},
        {"unknown frame type", [](const QString&) { return header(2, 'Z') + "zz"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawPeer raw;
        ASSERT_TRUE(raw.connectTo(b->manager->tcpPort()));
        ASSERT_TRUE(raw.clientHandshake("1234"));
        const QString profileId = askProfile(raw);
        ASSERT_EQ(profileId, b->profile->id());
        const QByteArray bad = c.bytes(profileId);
        // A valid sealed resource follows the bad bytes. The node must close before reading it,
        // which the final received check confirms.
        if (c.sealed) raw.sendFrames(bad);
        else raw.send(bad);
        raw.sendFrames(resourceTo(profileId, pngBytes()));
        EXPECT_TRUE(raw.waitClosed());
        // Every bad frame must be reported as an error; clearing the list lets the next case start
        // empty.
        EXPECT_FALSE(b->errors.isEmpty());
        b->errors.clear();
    }
    EXPECT_TRUE(b->received.isEmpty()) << "nothing after a bad frame is read";

    // B goes on working for well-behaved copies.
    auto a = makeNode("Vireland", "A", "1234");
    // A normal pair of nodes then delivers a picture, showing B still serves peers that follow the
    // protocol.
    ASSERT_TRUE(pairBoth(*a, *b));
    const RemoteProfileInfo target = a->remoteProfileText("B");
    ASSERT_TRUE(connectNow(*a->profile, target));
    ASSERT_TRUE(a->profile->sendStream(target, "Picture", pngBytes()));
    EXPECT_TRUE(waitUntil([&] { return b->received.size() == 1; }, 3000));
}

TEST(TetherHostileTest, AFrameCutShortByTheEndOfTheConnectionIsDropped) {
    auto b = makeNode("Vireland", "B", "1234");
    const QByteArray picture = resourceTo(b->profile->id(), pngBytes(64));
    // The cut is taken from the frame before sealing: inside the length field, right after the
    // 5-byte header, mid-body, and one byte short. The sealed records are complete, but the frame
    // inside them stops early.
    for (const qsizetype cut : {qsizetype(3), qsizetype(5), picture.size() / 2, picture.size() - 1}) {
        SCOPED_TRACE(cut);
        auto raw = std::make_unique<RawPeer>();
        ASSERT_TRUE(raw->connectTo(b->manager->tcpPort()));
        ASSERT_TRUE(raw->clientHandshake("1234"));
        raw->sendFrames(picture.left(cut));
        // A predicate that is never true just pumps events for 50 ms, so the node reads the
        // partial frame before the socket goes away.
        waitUntil([] { return false; }, 50);
        raw.reset();  // the connection ends in the middle of the frame
    }
    // A longer pump lets the node handle every close before the check that nothing was delivered.
    waitUntil([] { return false; }, 200);
    EXPECT_TRUE(b->received.isEmpty());

    // B goes on working.
    RawPeer good;
    ASSERT_TRUE(good.connectTo(b->manager->tcpPort()));
    ASSERT_TRUE(good.clientHandshake("1234"));
    good.sendFrames(picture);
    EXPECT_TRUE(waitUntil([&] { return b->received.size() == 1; }, 3000));
}

TEST(TetherHostileTest, ADroppedOrOutOfStepConnectionIsAShutdownAndProfilesGoFirst) {
    struct Case {
        const char* name;
        std::function<void(std::unique_ptr<RawPeer>&)> act;
        bool reported;  // the user is told why
    };
    const Case cases[] = {
        {"dropped without a goodbye", [](auto& raw) { raw.reset(); }, false},
        // A receipt although nothing was sent: the other side is out of step.
        {"a receipt for nothing sent",
         [](auto& raw) { raw->sendControl({{"t", "received"}, {"ok", true}}); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = makeNode("Vireland", "A", "1234");
        QTcpServer server;
        RemoteManagerInfo fake;
        // A dials the made-up server here, so A is the client and the raw peer plays the server
        // side of the handshake.
        auto raw = pairWithMadeUpCopy(*a, server, fake);
        ASSERT_TRUE(raw);
        ASSERT_TRUE(raw->serverHandshake("1234"));
        // After the handshake A asks for profiles first. The reply lists one made-up profile, so A
        // has something to drop.
        const auto ask = raw->readControl();
        ASSERT_TRUE(ask);
        EXPECT_EQ(ask->value("t").toString(), "profiles?");
        const QString profileId = tether::newIdentity();
        raw->sendControl(
            {{"t", "profiles"},
             {"name", "Vireland"},
             {"profiles", QJsonArray{QJsonObject{{"id", profileId}, {"text", "VirelandApp1:Z"}}}}});
        ASSERT_TRUE(waitUntil([&] { return a->profilesDiscovered.size() == 1; }, 3000));
        ASSERT_EQ(a->manager->remoteProfiles().size(), 1);

        int profilesAtSignal = -1;
        // Records how many remote profiles A still holds at the moment it signals the shutdown; 0
        // means they were removed before the signal.
        QObject::connect(a->manager.get(), &TetherManager::remoteManagerShutdown,
                         [&] { profilesAtSignal = int(a->manager->remoteProfiles().size()); });
        c.act(raw);
        // A vanished peer and an out-of-step receipt must each end in exactly one shutdown for the
        // made-up id, and A forgets the pairing.
        ASSERT_TRUE(waitUntil([&] { return a->shutdowns.size() == 1; }, 3000));
        EXPECT_EQ(a->shutdowns[0].id, fake.id);
        EXPECT_EQ(profilesAtSignal, 0);
        EXPECT_TRUE(a->manager->pairedManagers().isEmpty());
        // Only the out-of-step case reaches the user as an error; a plain drop stays silent.
        if (c.reported) {
            EXPECT_TRUE(waitUntil([&] { return !a->errors.isEmpty(); }, 3000));
        } else {
            EXPECT_TRUE(a->errors.isEmpty());
        }
        // The drop case reset raw to null, so only the other case checks that A closed its end.
        if (raw) {
            EXPECT_TRUE(raw->waitClosed());
        }
    }
}

TEST(TetherHostileTest, AServerWithoutThePasswordIsNotPairedAndIsNotBlamed) {
    auto a = makeNode("Vireland", "A", "1234");
    QTcpServer server;
    RemoteManagerInfo fake;
    auto made = pairWithMadeUpCopy(*a, server, fake);
    ASSERT_TRUE(made);
    RawPeer& raw = *made;
    // A fake copy that guesses the password: it gets A's confirmation, but no tag it can make
    // passes, and A says the check failed without calling the other side a cheat.
    WireEnd e;
    const auto hello = raw.readControl();
    ASSERT_TRUE(hello);
    // serverShare answers A's hello with the expected identity but the guessed password 9999, so
    // its keys differ from A's.
    raw.send(e.serverShare(*hello, fake.id, "9999"));
    const auto confirm = raw.readControl();
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->value("t").toString(), "confirm");
    // With the wrong password the made-up copy cannot verify A's confirmation, so serverConfirm
    // gives back nothing.
    EXPECT_TRUE(e.serverConfirm(*confirm).isEmpty()) << "a wrong guess does not confirm";
    // The reply carries a random 64-byte tag and a random 24-byte header. A must reject the tag
    // and report a password mismatch.
    raw.send(tether::encodeControl(
        {{"t", "confirm"}, {"tag", QString::fromLatin1(tether::randomBytes(64).toBase64())},
         {"header", QString::fromLatin1(tether::randomBytes(24).toBase64())}}));
    ASSERT_TRUE(waitUntil([&] { return !a->pairingFailures.isEmpty(); }, 3000));
    EXPECT_TRUE(a->pairingFailures[0].second.contains("different tethering password"))
        << a->pairingFailures[0].second.toStdString();
    EXPECT_TRUE(a->manager->remoteProfiles().isEmpty());
    EXPECT_TRUE(raw.waitClosed());

    // A share from another identity than the one discovered is refused too.
    ASSERT_TRUE(a->manager->pairManager(fake));
    ASSERT_TRUE(waitUntil([&] { return server.hasPendingConnections(); }, 3000));
    RawPeer other(server.nextPendingConnection());
    WireEnd e2;
    const auto hello2 = other.readControl();
    ASSERT_TRUE(hello2);
    other.send(e2.serverShare(*hello2, tether::newIdentity(), "1234"));
    ASSERT_TRUE(waitUntil([&] { return a->pairingFailures.size() == 2; }, 3000));
    // A mismatched identity gets its own message, distinct from the password one.
    EXPECT_TRUE(a->pairingFailures[1].second.contains("in place of the expected copy"));
    EXPECT_TRUE(other.waitClosed());
}

TEST(TetherHostileTest, DiscoveryAnswersOnlyWellFormedProbes) {
    auto b = makeNode("Vireland", "B", "1234");
    ASSERT_NE(b->manager->discoveryListenPort(), 0);
    QUdpSocket probe;
    ASSERT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
    // Here is the reply kind, not a probe, so the node must not answer it even though it is well
    // formed.
    tether::DiscoveryMessage here{tether::DiscoveryMessage::Kind::Here, tether::newIdentity(), "X", 9};
    tether::DiscoveryMessage ask{tether::DiscoveryMessage::Kind::Probe, tether::newIdentity(), "X", 9};
    // Junk covers free text, a reply, a valid probe padded with 600 spaces, and 4000 bytes of
    // filler; none may draw an answer.
    const QByteArray junk[] = {"hello?", tether::encodeDatagram(here),
                               tether::encodeDatagram(ask) + QByteArray(600, ' '),
                               QByteArray(4000, '\x01')};
    for (const QByteArray& d : junk)
        probe.writeDatagram(d, QHostAddress::LocalHost, b->manager->discoveryListenPort());
    // Pumps events for 200 ms, then requires that no reply came back.
    waitUntil([] { return false; }, 200);
    EXPECT_FALSE(probe.hasPendingDatagrams());

    probe.writeDatagram(tether::encodeDatagram(ask), QHostAddress::LocalHost,
                        b->manager->discoveryListenPort());
    ASSERT_TRUE(waitUntil([&] { return probe.hasPendingDatagrams(); }, 3000));
    // The reply must be a Here carrying the node's id, name and TCP port, which is what the prober
    // needs to connect.
    const auto answer = tether::parseDatagram(probe.receiveDatagram().data());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->kind, tether::DiscoveryMessage::Kind::Here);
    EXPECT_EQ(answer->id, b->manager->id());
    EXPECT_EQ(answer->name, "Vireland");
    EXPECT_EQ(answer->port, b->manager->tcpPort());
}
