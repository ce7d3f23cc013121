// Managers and profiles of several copies in one process, on loopback: discovery, pairing through
// the key exchange, remote profiles, picture exchange, the failure budget and remote shutdown.
#include "TetherTestSupport.h"

#include "platform/core/BlockingWait.h"
#include "platform/secrets/SecretStore.h"

#include <gtest/gtest.h>

using namespace quillon;
using namespace quillon::test;

namespace {

// Collects the text of each discovered manager and sorts them, so comparisons do not depend on the
// order in which discovery reported the managers; duplicates stay, so two managers with the same
// text give that text twice.
QStringList texts(const QList<RemoteManagerInfo>& list) {
    QStringList out;
    for (const auto& r : list) out << r.text;
    out.sort();
    return out;
}

// A node counts as listed only if one entry carries both its manager id and its TCP port; a
// matching id with a different port does not count.
bool contains(const QList<RemoteManagerInfo>& list, const Node& n) {
    return std::any_of(list.begin(), list.end(), [&](const RemoteManagerInfo& r) {
        return r.id == n.manager->id() && r.port == n.manager->tcpPort();
    });
}

}  // namespace

// The first argument of makeNode is the manager's text that discovery reports; C has a different
// text from A and B and is still found by both.
TEST(TetherManagerTest, ThreeManagersFindEachOtherWithTheirTextsButNotThemselves) {
    auto a = makeNode("Vireland", "VirelandApp1:Ann 1", "1234");
    auto b = makeNode("Vireland", "VirelandApp1:Bob 2", "1234");
    auto c = makeNode("Vireland2", "Other", "1234");
    // Two copies in one process must listen for discovery on different ports, or one could not
    // open its port.
    EXPECT_NE(a->manager->discoveryListenPort(), b->manager->discoveryListenPort());
    ASSERT_TRUE(discoverAll({a.get(), b.get(), c.get()}));
    for (Node* self : {a.get(), b.get(), c.get()}) {
        ASSERT_EQ(self->discovered->size(), 2);
        EXPECT_FALSE(contains(*self->discovered, *self));
        EXPECT_EQ(self->manager->remoteManagers().size(), 2);
    }
    EXPECT_TRUE(contains(*a->discovered, *b) && contains(*a->discovered, *c));
    EXPECT_EQ(texts(*a->discovered), QStringList({"Vireland", "Vireland2"}));
    // C sees "Vireland" twice, once for A and once for B, because texts keeps duplicates.
    EXPECT_EQ(texts(*c->discovered), QStringList({"Vireland", "Vireland"}));

    // A copy that has gone is not found by the next discovery.
    c.reset();
    // A discovers again on its own; the result replaces the earlier list rather than adding to it,
    // so only B is left.
    ASSERT_TRUE(discoverAll({a.get()}));
    EXPECT_EQ(a->discovered->size(), 1);
    EXPECT_TRUE(contains(*a->discovered, *b));
}

TEST(TetherManagerTest, PairingIsMutualAndListsRemoteProfilesWithStableHandles) {
    auto a = makeNode("Vireland", "VirelandApp1:Ann 1", "1234");
    auto b = makeNode("Vireland", "VirelandApp1:Bob 2", "1234");
    // B gets a second, enabled profile; the profile named "Hidden" below is never enabled, and the
    // test expects A not to list it.
    auto extra = std::make_unique<TetherProfile>(b->manager.get());
    extra->setText("OtherApp");
    extra->setEnabled(true);
    TetherProfile disabled(b->manager.get());
    disabled.setText("Hidden");

    ASSERT_TRUE(discoverAll({a.get()}));
    ASSERT_EQ(a->discovered->size(), 1);
    // Pairs with the only manager found, as discovery reported it.
    ASSERT_TRUE(a->manager->pairManager(a->discovered->first()));
    ASSERT_TRUE(waitUntil([&] { return a->knowsProfileOf(*b) && b->knowsProfileOf(*a); }, 5000));

    // profilesDiscovered records one entry per paired manager, carrying the manager's id and the
    // manager's text, not one entry per profile.
    ASSERT_EQ(a->profilesDiscovered.size(), 1);
    EXPECT_EQ(a->profilesDiscovered[0].id, b->manager->id());
    EXPECT_EQ(a->profilesDiscovered[0].text, "Vireland");
    const QList<RemoteProfileInfo> seen = a->manager->remoteProfiles();
    // Two remote profiles, B's own and "OtherApp", in that order; the disabled "Hidden" one is
    // absent.
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].text, "VirelandApp1:Bob 2");
    EXPECT_EQ(seen[0].id, b->profile->id());
    EXPECT_EQ(seen[1].text, "OtherApp");
    for (const auto& p : seen) EXPECT_EQ(p.managerId, b->manager->id());
    // B paired back on its own, and neither side lists its own profile.
    ASSERT_EQ(b->manager->remoteProfiles().size(), 1);
    EXPECT_EQ(b->manager->remoteProfiles()[0].text, "VirelandApp1:Ann 1");
    EXPECT_EQ(a->manager->pairedManagers().size(), 1);
    EXPECT_EQ(b->manager->pairedManagers().size(), 1);

    // Unpairing everything (walking the list from the end) and pairing again: same handles.
    const auto paired = a->manager->pairedManagers();
    // QList::size() is signed, so for an empty list i starts at -1 and the loop does not run;
    // paired is a local copy, so unpairing does not shift the entries still to be visited.
    for (auto i = paired.size() - 1; i >= 0; --i) a->manager->unpairManager(paired[i]);
    EXPECT_TRUE(a->manager->remoteProfiles().isEmpty());
    EXPECT_TRUE(a->manager->pairedManagers().isEmpty());
    // Pairs again from B's info directly rather than from a new discovery.
    ASSERT_TRUE(a->manager->pairManager(infoOf(*b)));
    // profilesDiscovered is not cleared by unpairing, so the second pairing makes it reach 2.
    ASSERT_TRUE(waitUntil([&] { return a->profilesDiscovered.size() == 2; }, 5000));
    // The handle of B's profile is the same after re-pairing as in the first pairing.
    EXPECT_EQ(a->manager->remoteProfiles()[0].id, seen[0].id);
    EXPECT_TRUE(a->shutdowns.isEmpty());
    EXPECT_TRUE(b->shutdowns.isEmpty());
}

TEST(TetherManagerTest, PasswordsDecidePairing) {
    struct Case {
        const char* name;
        QString passwordA, passwordB;
        bool paired;
        // errorOnB tells whether B is expected to report any error of its own.
        const char* reasonOnA;  // part of the pairing failure A reports
        bool errorOnB;
    };
    const Case cases[] = {
        {"same password", "4711", "4711", true, "", false},
        {"different password", "4711", "4712", false, "different tethering password", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = makeNode("Vireland", "A", c.passwordA);
        auto b = makeNode("Vireland", "B", c.passwordB);
        // pairManager returns true even when the passwords differ: it only starts the exchange,
        // and the outcome arrives later as a known profile or a pairing failure.
        ASSERT_TRUE(a->manager->pairManager(infoOf(*b)));
        // Waits for either outcome, so the wrong-password case does not have to run until the time
        // limit.
        ASSERT_TRUE(waitUntil([&] { return a->knowsProfileOf(*b) || !a->pairingFailures.isEmpty(); },
                              5000));
        if (c.paired) {
            EXPECT_TRUE(waitUntil([&] { return b->knowsProfileOf(*a); }, 5000));
            EXPECT_TRUE(a->pairingFailures.isEmpty());
        } else {
            ASSERT_EQ(a->pairingFailures.size(), 1);
            EXPECT_EQ(a->pairingFailures[0].first.id, b->manager->id());
            // For the success case reasonOnA is empty and this branch is not taken.
            EXPECT_TRUE(a->pairingFailures[0].second.contains(c.reasonOnA))
                << a->pairingFailures[0].second.toStdString();
            EXPECT_TRUE(a->manager->remoteProfiles().isEmpty());
            EXPECT_TRUE(a->manager->pairedManagers().isEmpty());
            // A predicate that is always false makes waitUntil a fixed pause of 200, so any late
            // pairing from B would have time to show up before the checks below.
            waitUntil([] { return false; }, 200);  // no pairing back may arrive late
            EXPECT_TRUE(b->manager->remoteProfiles().isEmpty());
            EXPECT_TRUE(b->manager->pairedManagers().isEmpty());
        }
        // B reports an error exactly when the passwords differ.
        EXPECT_EQ(!b->errors.isEmpty(), c.errorOnB);
        EXPECT_TRUE(a->shutdowns.isEmpty());
        // Scans every error text of both sides for A's password.
        for (const QString& e : a->errors + b->errors) {
            EXPECT_FALSE(e.contains(c.passwordA)) << "a password must never appear in a text";
        }
    }
}

TEST(TetherManagerTest, WithoutPasswordNothingStarts) {
    auto a = makeNode("Vireland", "A", "");
    auto b = makeNode("Vireland", "B", "1234");
    // An empty password at creation makes passwordMissing true for A only.
    EXPECT_TRUE(a->manager->passwordMissing());
    EXPECT_FALSE(b->manager->passwordMissing());
    // Discovery is refused at once and is not left running.
    EXPECT_FALSE(a->manager->discoverManagers());
    EXPECT_FALSE(a->manager->isDiscovering());
    EXPECT_FALSE(a->manager->pairManager(infoOf(*b)));
    // By this point A holds two errors, the first naming the missing password.
    ASSERT_EQ(a->errors.size(), 2);
    EXPECT_TRUE(a->errors[0].contains("No tethering password is set"));
    // Pause of 600 so that a late discovery result would have time to arrive; discovered has no
    // value at all, which is different from an empty list.
    waitUntil([] { return false; }, 600);
    EXPECT_FALSE(a->discovered.has_value());
    EXPECT_TRUE(b->errors.isEmpty());  // nothing reached B
}

TEST(TetherManagerTest, PasswordComesFromTheRequestHandlerOrTheSecretStore) {
    auto a = makeNode("Vireland", "A", "");
    auto b = makeNode("Vireland", "B", "");
    // The store now holds a password under the key "tethering/password", though both nodes were
    // made with an empty one.
    SecretStore::instance().write("tethering/password", "2468");
    // Without a password neither listened; with the handlers below they open their ports.
    EXPECT_EQ(a->manager->tcpPort(), 0);
    QList<RemoteManagerInfo> askedA;
    // A's handler records which remote manager asked and answers from
    // TetherManager::storedPassword(); B's handler answers with the same text directly.
    QObject::connect(a->manager.get(), &TetherManager::passwordRequested,
                     [&](const RemoteManagerInfo& r, QString* pw) {
                         askedA << r;
                         *pw = TetherManager::storedPassword();
                     });
    QObject::connect(b->manager.get(), &TetherManager::passwordRequested,
                     [&](const RemoteManagerInfo&, QString* pw) { *pw = "2468"; });
    // With the store filled, A no longer counts its password as missing.
    EXPECT_FALSE(a->manager->passwordMissing());
    for (Node* n : {a.get(), b.get()}) {
        // Switching off and on again makes each manager open its TCP port now that a password is
        // available.
        n->manager->setEnabled(false);
        n->manager->setEnabled(true);
        EXPECT_NE(n->manager->tcpPort(), 0);
    }
    ASSERT_TRUE(pairBoth(*a, *b));
    // During pairing A was asked for the password at least once for B.
    EXPECT_TRUE(std::any_of(askedA.begin(), askedA.end(), [&](const RemoteManagerInfo& r) {
        return r.id == b->manager->id();
    }));
    // After the store entry is removed, A counts as missing a password again even though its
    // handler is still connected; the removal also keeps the entry out of later tests in the same
    // process.
    SecretStore::instance().remove("tethering/password");
    EXPECT_TRUE(a->manager->passwordMissing());
}

TEST(TetherManagerTest, ConnectedProfileSendsAPictureWithItsDescription) {
    auto a = makeNode("Vireland", "VirelandApp1:Ann 1", "1234");
    auto b = makeNode("Vireland", "VirelandApp1:Bob 2", "1234");
    ASSERT_TRUE(pairBoth(*a, *b));
    // Looks up B's profile by text among A's remote profiles; a null result means it was not
    // found.
    const RemoteProfileInfo bob = a->remoteProfileText("VirelandApp1:Bob 2");
    ASSERT_FALSE(bob.isNull());
    const QByteArray png = pngBytes(64);
    const QString description = "PictureVirelandApp1:Bob 2|/home/ann/Pictures/x.jpg";

    // Sending needs a connection first, so this send fails.
    EXPECT_FALSE(a->profile->sendStream(bob, description, png)) << "not connected yet";
    EXPECT_TRUE(connectNow(*a->profile, bob));
    EXPECT_TRUE(a->profile->isConnectedTo(bob));
    EXPECT_TRUE(a->profile->sendStream(bob, description, png));
    ASSERT_TRUE(waitUntil([&] { return b->received.size() == 1; }, 5000));
    // Both the description and the picture bytes arrive unchanged, and only at B.
    EXPECT_EQ(b->received[0].first, description);
    EXPECT_EQ(b->received[0].second, png);
    EXPECT_TRUE(a->received.isEmpty());

    // And back the other way, over B's own connection.
    const RemoteProfileInfo ann = b->remoteProfileText("VirelandApp1:Ann 1");
    // B opens its own connection to A rather than reusing A's.
    ASSERT_TRUE(connectNow(*b->profile, ann));
    ASSERT_TRUE(b->profile->sendStream(ann, "Picture back", pngBytes(8)));
    ASSERT_TRUE(waitUntil([&] { return a->received.size() == 1; }, 5000));
    EXPECT_EQ(a->received[0].first, "Picture back");

    // A profile that is switched off refuses connections; an unknown handle is not reachable.
    b->profile->setEnabled(false);
    EXPECT_FALSE(connectNow(*a->profile, bob));
    EXPECT_FALSE(a->profile->sendStream(bob, description, png));
    RemoteProfileInfo unknown = bob;
    // A handle with a fresh identity matches no profile of B, so it cannot be connected.
    unknown.id = tether::newIdentity();
    EXPECT_FALSE(connectNow(*a->profile, unknown));
    // B still holds only the picture it received before.
    EXPECT_EQ(b->received.size(), 1);
}

TEST(TetherManagerTest, RepeatedFailedPairingsPauseThePasswordChecksForAWhile) {
    // A fake clock: both managers read now through a lambda that captures it by reference, so
    // changing now moves time for both.
    qint64 now = 5'000'000;
    auto b = makeNode("Vireland", "B", "1111");
    auto a = makeNode("Vireland", "A", "9999");
    for (Node* n : {a.get(), b.get()}) n->manager->setClock([&] { return now; });
    // Returns the text of the outcome: A's last error if pairManager refused at once, the reason
    // of a new pairing failure, or "paired".
    auto attempt = [&] {
        const auto before = a->pairingFailures.size();
        if (!a->manager->pairManager(infoOf(*b))) return a->errors.last();
        waitUntil([&] { return a->pairingFailures.size() > before || a->knowsProfileOf(*b); },
                  5000);
        return a->pairingFailures.size() > before ? a->pairingFailures.last().second
                                                  : QString("paired");
    };
    // Ten tries with the wrong password, each failing on the password check.
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(attempt().contains("different tethering password")) << i;
    // Both sides have spent their budgets: A does not even try.
    a->manager->setPassword("1111");
    EXPECT_TRUE(attempt().contains("paused for a while"));
    // Moving the clock on by 6001 is enough for the pause to end, and the next try pairs.
    now += 6'001;
    EXPECT_EQ(attempt(), "paired");
    // Neither the wrong nor the right password appears in any of B's errors.
    for (const QString& e : b->errors) EXPECT_FALSE(e.contains("9999") || e.contains("1111"));
}

TEST(TetherManagerTest, RemoteShutdownRemovesProfilesBeforeTheSignal) {
    enum class How { Disable, Destroy };
    for (How how : {How::Disable, How::Destroy}) {
        SCOPED_TRACE(how == How::Disable ? "disabled" : "destroyed");
        auto a = makeNode("Vireland", "A", "1234");
        auto b = makeNode("Vireland", "B", "1234");
        auto c = makeNode("Vireland", "C", "1234");
        ASSERT_TRUE(pairBoth(*a, *b));
        ASSERT_TRUE(pairBoth(*a, *c));
        const QString bId = b->manager->id();
        const QString bProfile = b->profile->id();
        QList<RemoteProfileInfo> atSignal;
        // Takes a snapshot of A's remote profiles at the moment the signal fires, which shows
        // whether B's profile was already removed by then.
        QObject::connect(a->manager.get(), &TetherManager::remoteManagerShutdown,
                         [&] { atSignal = a->manager->remoteProfiles(); });
        // B leaves either by being switched off or by being destroyed.
        if (how == How::Disable) b->manager->setEnabled(false);
        else b.reset();
        ASSERT_TRUE(waitUntil([&] { return !a->shutdowns.isEmpty(); }, 5000));
        // A short pause of 100 so that a second signal, if there were one, would be counted.
        waitUntil([&] { return false; }, 100);
        ASSERT_EQ(a->shutdowns.size(), 1) << "one signal though the goodbye came twice";
        EXPECT_EQ(a->shutdowns[0].id, bId);
        // At signal time only C's profile remains, so B's was removed before the signal.
        ASSERT_EQ(atSignal.size(), 1);
        EXPECT_EQ(atSignal[0].managerId, c->manager->id());
        EXPECT_NE(atSignal[0].id, bProfile);
        // A stays paired with C.
        EXPECT_EQ(a->manager->pairedManagers().size(), 1);
        EXPECT_TRUE(c->shutdowns.isEmpty()) << "C never paired with B";
        EXPECT_TRUE(a->errors.isEmpty());
    }
}

TEST(TetherManagerTest, ScopeAcceptsOnlyLoopbackLinkLocalAndTheLocalSubnets) {
    // A pure check of addresses: nothing is sent. The addresses other than loopback are built from
    // their parts, so that no test text names a reachable host.
    auto v4 = [](quint8 a, quint8 b, quint8 c, quint8 d) {
        return QHostAddress(quint32(a) << 24 | quint32(b) << 16 | quint32(c) << 8 | d);
    };
    auto mapped = [](const QHostAddress& v4address) {  // ::ffff:a.b.c.d
        const quint32 n = v4address.toIPv4Address();
        Q_IPV6ADDR bytes{};
        bytes[10] = bytes[11] = 0xff;
        for (int i = 0; i < 4; ++i) bytes[12 + i] = quint8(n >> (24 - 8 * i));
        return QHostAddress(bytes);
    };
    auto v6 = [](const char* text) { return QHostAddress(QString::fromLatin1(text)); };
    // The machine's networks as the interfaces give them: an address of ours and its prefix.
    const QList<tether::Subnet> subnets{{v4(192, 168, 1, 20), 24}, {v4(10, 20, 3, 4), 16}, {v6("fd00:1::7"), 64}};
    struct Case {
        QHostAddress address;
        bool loopbackScope;
        bool lanScope;
    };
    const Case cases[] = {
        {QHostAddress(QHostAddress::LocalHost), true, true},
        {v4(127, 3, 4, 5), true, true},
        {QHostAddress(QHostAddress::LocalHostIPv6), true, true},
        {mapped(QHostAddress(QHostAddress::LocalHost)), true, true},
        {v4(192, 168, 1, 7), false, true},
        {mapped(v4(192, 168, 1, 7)), false, true},
        {v4(192, 168, 1, 254), false, true},
        {v4(192, 168, 2, 7), false, false},  // the next network
        {v4(10, 20, 255, 1), false, true},
        {v4(10, 21, 0, 1), false, false},
        {v4(169, 254, 3, 4), false, true},  // link-local
        {v6("fe80::1"), false, true},
        {v6("fe80::1%2"), false, true},
        {v6("fd00:1::5"), false, true},
        {v6("fd00:1:0:1::5"), false, false},
        {v6("2001:db8::1"), false, false},
        {v4(8, 8, 8, 8), false, false},  // the internet
        {mapped(v4(8, 8, 8, 8)), false, false},
        {QHostAddress(QHostAddress::AnyIPv4), false, false},
        {QHostAddress(QHostAddress::AnyIPv6), false, false},
        {QHostAddress(QHostAddress::Broadcast), false, false},
        {v4(224, 0, 0, 1), false, false},  // multicast
        {v6("ff02::1"), false, false},
    };
    for (const Case& c : cases) {
        // The address text is shown with each failure so the failing case can be told apart.
        const std::string shown = c.address.toString().toStdString();
        ASSERT_FALSE(c.address.isNull()) << shown;
        // With false as the second argument only loopback passes; with true, link-local and the
        // given subnets pass as well.
        EXPECT_EQ(tether::addressInScope(c.address, false, subnets), c.loopbackScope) << shown;
        EXPECT_EQ(tether::addressInScope(c.address, true, subnets), c.lanScope) << shown;
    }
    // Without any network only loopback and link-local are left; a null address never counts.
    EXPECT_FALSE(tether::addressInScope(v4(192, 168, 1, 7), true, {}));
    EXPECT_TRUE(tether::addressInScope(v4(169, 254, 3, 4), true, {}));
    EXPECT_FALSE(tether::addressInScope(QHostAddress(), true, subnets));
    // The machine's own list holds its loopback network at least, and nothing of prefix 0.
    const QList<tether::Subnet> own = tether::localSubnets();
    EXPECT_TRUE(std::any_of(own.begin(), own.end(),
                            [](const tether::Subnet& s) { return s.first.isLoopback(); }));
    EXPECT_TRUE(std::none_of(own.begin(), own.end(),
                             [](const tether::Subnet& s) { return s.second <= 0; }));
}

TEST(TetherManagerTest, LanSourcesAreAddressesOrIPv6NetworksAndHaveNoHoldOnEverySlot) {
    using tether::sourceKey;
    // An IPv4 address and its mapped IPv6 form give the same key, while neighbouring IPv4
    // addresses give different keys.
    EXPECT_EQ(sourceKey(QHostAddress("127.0.0.20"), true), sourceKey(QHostAddress("::ffff:127.0.0.20"), true));
    EXPECT_NE(sourceKey(QHostAddress("127.0.0.20"), true), sourceKey(QHostAddress("127.0.0.21"), true));
    // IPv6 sources are keyed by their /64, so two addresses in 2001:db8:1:2::/64 share a key, and
    // the next /64 gets another.
    EXPECT_EQ(sourceKey(QHostAddress("2001:db8:1:2::1"), true),
              sourceKey(QHostAddress("2001:db8:1:2:ffff:ffff:ffff:fffe"), true))
        << "a host may hold a whole /64";
    EXPECT_NE(sourceKey(QHostAddress("2001:db8:1:2::1"), true), sourceKey(QHostAddress("2001:db8:1:3::1"), true));
    // For loopback with false as the second argument the key is empty, and the empty source is
    // what the cases below use for loopback.
    EXPECT_TRUE(sourceKey(QHostAddress::LocalHost, false).isEmpty()) << "loopback: one machine, no per-source share";

    // Which waiting connection makes room for a newcomer.
    const int per = TetherManager::kMaxPreProofPerAddress, total = TetherManager::kMaxPreProof;
    // Entry i has source 127.0.0.(i % 8) and lastAdvance 100 + i, so entries 0, 8, 16 and 24 share
    // a source.
    QList<tether::WaitingConnection> full;  // 8 sources x 4 idle connections, oldest first
    for (int i = 0; i < total; ++i) full.append({"address:127.0.0." + QString::number(i % 8), quint64(100 + i)});
    // With entry 0 moved to 500, entry 1 at 101 becomes the one that advanced least recently.
    full[0].lastAdvance = 500;  // the oldest has since advanced
    struct Case {
        const char* name;
        QList<tether::WaitingConnection> waiting;
        QString source;
        qsizetype drop;
    };
    const Case cases[] = {
        {"room left", full.mid(0, 10), "address:127.0.0.9", -1},
        {"a ninth source when all are full: the one that advanced least recently", full, "address:127.0.0.9", 1},
        {"a source at its cap: its own least advanced", full, "address:127.0.0.0", 8},
        {"loopback: no cap per source", QList<tether::WaitingConnection>(12, {QString(), 7}), QString(), -1},
        {"loopback, full", QList<tether::WaitingConnection>(total, {QString(), 7}), QString(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tether::connectionToDrop(c.waiting, c.source, per, total), c.drop) << c.name;
}

TEST(TetherManagerTest, SilentConnectionsMakeRoomBeforeAnyThatSpokeOfEverySource) {
    const int per = TetherManager::kMaxPreProofPerAddress, total = TetherManager::kMaxPreProof;
    // Entry i gets source 127.0.0.(2 + i % 8), so source(3) owns entries 3, 11, 19 and 27.
    auto source = [](int i) { return "address:127.0.0." + QString::number(2 + i % 8); };
    // 8 sources x 4 connections that came in the order of their position.
    auto filled = [&](const std::function<void(int, tether::WaitingConnection&)>& adjust) {
        QList<tether::WaitingConnection> all;
        for (int i = 0; i < total; ++i) {
            all.append({source(i), quint64(100 + i), false, false});
            adjust(i, all.last());
        }
        return all;
    };
    // All spoke but 20 and 27 (the newest); 3 spoke last of all; 0 to 7 came in this turn.
    const auto mixed = filled([](int i, tether::WaitingConnection& w) {
        w.spoke = i != 20 && i != 27;
        if (i == 3) w.lastAdvance = 900;
        w.cameNow = i < 8;
    });
    const auto allSpoke = filled([](int i, tether::WaitingConnection& w) {
        w.spoke = true;
        if (i == 0 || i == 9) w.lastAdvance = 1000 + i;  // said hello after all the others
    });
    const auto allNew = filled([](int, tether::WaitingConnection& w) { w.cameNow = true; });
    // In mixed, 20 is the oldest silent entry overall; source(3)'s silent entry is 27; source(1)
    // owns 1, 9, 17 and 25, all spoke, and 1 came this turn, so 9 goes; source(0) owns 0, 8, 16
    // and 24, entry 0 came this turn, so 8 goes. In allSpoke, entries 0 and 9 advanced at 1000 and
    // 1009, leaving 1 oldest overall and 8 oldest for source(0).
    const struct {
        const char* name;
        QList<tether::WaitingConnection> waiting;
        QString source;
        qsizetype drop;
    } cases[] = {
        {"a new source: the oldest silent one, though younger than those that spoke", mixed,
         "address:127.0.0.99", 20},
        {"a source at its cap: its own silent one", mixed, source(3), 27},
        {"a source at its cap, all spoke: its own that advanced least recently", mixed,
         source(1), 9},
        {"all spoke: the one that advanced least recently", allSpoke, "address:127.0.0.99", 1},
        {"all spoke, a source at its cap: its own whose hello is oldest", allSpoke, source(0), 8},
        {"one that came this turn goes only when no other can", mixed, source(0), 8},
        {"all came this turn: the oldest silent one", allNew, "address:127.0.0.99", 0},
        {"loopback: the oldest silent one of all", filled([](int i, tether::WaitingConnection& w) {
             // An empty source marks loopback, and entries with i % 3 == 2 stay silent, so entry 2
             // is the oldest silent one.
             w.source.clear();
             w.spoke = i % 3 != 2;
         }),
         QString(), 2},
    };
    // Each case checks the index chosen for a newcomer from the given source.
    for (const auto& c : cases)
        EXPECT_EQ(tether::connectionToDrop(c.waiting, c.source, per, total), c.drop) << c.name;
}
