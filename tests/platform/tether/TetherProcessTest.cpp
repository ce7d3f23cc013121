// Copies in separate processes: three processes find each other, a picture goes to another
// process and comes back, and a killed process (no goodbye) and one that quits (goodbye) both
// leave the list before the shutdown signal.
#include "TetherTestSupport.h"

#include "platform/core/BlockingWait.h"

#include <gtest/gtest.h>

#include <QProcess>

using namespace quillon;
using namespace quillon::test;

namespace {

class PeerProcess {
public:
    PeerProcess(quint16 portBase, const QString& profileText) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TETHER_PEER_PASSWORD", "1234");
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(TETHER_PEER_PATH, {QString::number(portBase), profileText});
    }
    ~PeerProcess() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }
    // The next line the peer prints.
    QString line(int timeoutMs = 5000) {
        waitUntil([&] { return process_.canReadLine() || process_.state() == QProcess::NotRunning; },
                  timeoutMs);
        return QString::fromUtf8(process_.readLine()).trimmed();
    }
    void command(const QByteArray& text) { process_.write(text + "\n"); }
    QProcess& process() { return process_; }

private:
    QProcess process_;
};

}  // namespace

TEST(TetherProcessTest, CopiesInOtherProcessesExchangePicturesAndLeave) {
    const quint16 base = testPortBase();
    PeerProcess p1(base, "VirelandApp1:P1");
    PeerProcess p2(base, "VirelandApp1:P2");
    ASSERT_TRUE(p1.line().startsWith("READY"));
    ASSERT_TRUE(p2.line().startsWith("READY"));
    auto a = makeNode("Vireland", "VirelandApp1:A", "1234", base);

    ASSERT_TRUE(discoverAll({a.get()}));
    ASSERT_EQ(a->discovered->size(), 2);
    p1.command("discover");
    EXPECT_EQ(p1.line(), "FOUND 2");

    for (const RemoteManagerInfo& m : *a->discovered) ASSERT_TRUE(a->manager->pairManager(m));
    ASSERT_TRUE(waitUntil([&] { return a->manager->remoteProfiles().size() == 2; }, 5000));
    const RemoteProfileInfo one = a->remoteProfileText("VirelandApp1:P1");
    const RemoteProfileInfo two = a->remoteProfileText("VirelandApp1:P2");
    ASSERT_FALSE(one.isNull());
    ASSERT_FALSE(two.isNull());

    const QByteArray png = pngBytes(32);
    ASSERT_TRUE(connectNow(*a->profile, one));
    ASSERT_TRUE(a->profile->sendStream(one, "PictureVirelandApp1:P1|/tmp/x.png", png));
    ASSERT_TRUE(waitUntil([&] { return !a->received.isEmpty(); }, 5000));
    EXPECT_EQ(a->received[0].first, "EchoPictureVirelandApp1:P1|/tmp/x.png");
    EXPECT_EQ(a->received[0].second, png);

    QList<QList<RemoteProfileInfo>> atSignal;
    QObject::connect(a->manager.get(), &TetherManager::remoteManagerShutdown,
                     [&] { atSignal << a->manager->remoteProfiles(); });
    p1.process().kill();  // no goodbye: the dropped connection tells
    ASSERT_TRUE(waitUntil([&] { return a->shutdowns.size() == 1; }, 5000));
    ASSERT_EQ(atSignal[0].size(), 1);
    EXPECT_EQ(atSignal[0][0].id, two.id);

    p2.command("quit");  // leaves with a goodbye
    ASSERT_TRUE(waitUntil([&] { return a->shutdowns.size() == 2; }, 5000));
    EXPECT_TRUE(atSignal[1].isEmpty());
    EXPECT_TRUE(
        waitUntil([&] { return p2.process().state() == QProcess::NotRunning; }, 3000));
    EXPECT_EQ(p2.process().exitCode(), 0);
    EXPECT_FALSE(a->profile->sendStream(one, "Picture", png));
}
