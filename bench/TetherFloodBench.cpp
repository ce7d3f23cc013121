// How late a 10 ms timer on the thread that runs tethering (the main window's thread) fires while a
// flood of well-formed discovery probes comes in, and whether a pairing started during the flood
// succeeds (discovery, then the key exchange), with the machine's load beside the figures.
//
//   tether_flood_bench [probes per second=100000] [seconds=5] [source ports=1]
//
// Both copies run in this process on loopback; the probes come from another thread, spread over
// the given number of source ports.
#include "BenchSupport.h"
#include "TetherTestSupport.h"
#include "platform/tether/TetherManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quillon;

namespace {

constexpr quint16 kDiscoveryPort = 31900;

std::unique_ptr<TetherManager> makeCopy(const QString& name) {
    auto m = std::make_unique<TetherManager>();
    m->setScope(TetherManager::Scope::Loopback);
    m->setDiscoveryPort(kDiscoveryPort);
    m->setDiscoveryDurationMs(1000);
    m->setText(name);
    m->setPassword("bench-only");
    m->setEnabled(true);
    return m;
}

QByteArray loadAverage() {
    QFile f("/proc/loadavg");
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray("?");
}

}  // namespace

int main(int argc, char** argv) {
    // Whatever the user's settings say, this program stays on this machine.
    QTemporaryDir config;
    bench::writeLoopbackConfig(config.path());
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rate = args.size() > 1 ? std::max(1000, args[1].toInt()) : 100'000;
    const int seconds = args.size() > 2 ? std::max(1, args[2].toInt()) : 5;
    const int sources = args.size() > 3 ? std::clamp(args[3].toInt(), 1, 1000) : 1;

    auto a = makeCopy("Vireland");
    auto b = makeCopy("Vireland");
    TetherProfile profileA(a.get()), profileB(b.get());
    profileA.setEnabled(true);
    profileB.setEnabled(true);
    const quint16 target = b->discoveryListenPort();
    if (target == 0) {
        std::fprintf(stderr, "No discovery port could be bound.\n");
        return 1;
    }

    auto flood = std::make_unique<test::ProbeFlood>(target, rate, sources);

    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> lateness;
    qint64 last = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 t = clock.elapsed();
        lateness.push_back(std::max<qint64>(0, t - last - 10));
        last = t;
    });
    tick.start(10);

    qint64 discoveryStarted = -1, pairedAt = -1;
    bool found = false;
    QObject::connect(a.get(), &TetherManager::endManagersDiscovery,
                     [&](const QList<RemoteManagerInfo>& managers) {
                         for (const RemoteManagerInfo& m : managers)
                             if (m.id == b->id()) {
                                 found = true;
                                 a->pairManager(m);
                             }
                     });
    QObject::connect(a.get(), &TetherManager::endProfilesDiscovery, [&] {
        if (pairedAt < 0) pairedAt = clock.elapsed() - discoveryStarted;
    });
    QTimer::singleShot(500, [&] {
        discoveryStarted = clock.elapsed();
        a->discoverManagers();
    });
    QTimer::singleShot(seconds * 1000, [&] { app.quit(); });
    app.exec();
    const long sent = flood->sent();
    flood.reset();

    std::sort(lateness.begin(), lateness.end());
    const auto at = [&](double q) {
        return lateness.empty() ? 0 : lateness[size_t(q * double(lateness.size() - 1))];
    };
    std::printf("probes sent: %ld in %d s (%ld a second) from %d source port(s)\n", sent, seconds,
                sent / seconds, sources);
    std::printf("lateness of a 10 ms timer on the copies' thread: median %lld ms, 99th percentile "
                "%lld ms, largest %lld ms (goal < 100)\n",
                (long long)at(0.5), (long long)at(0.99), (long long)at(1.0));
    std::printf("pairing during the flood: %s\n",
                pairedAt >= 0 ? qPrintable(QString("paired %1 ms after the discovery started").arg(pairedAt))
                              : (found ? "found, not paired" : "not found"));
    std::printf("load average: %s\n", loadAverage().constData());
    return pairedAt >= 0 ? 0 : 2;
}
