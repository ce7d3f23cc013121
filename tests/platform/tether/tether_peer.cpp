// A copy of the tethering side of the program in its own process, for the tests: a loopback
// manager "Vireland" with one profile that sends every picture it receives back to every remote
// profile it knows, with "Echo" before the description. Commands on standard input, one a line:
// "discover" (answers "FOUND <number of managers>"), "quit" (leaves saying goodbye).
// Arguments: <discovery port base> <profile text>; the password comes in TETHER_PEER_PASSWORD.
#include "platform/tether/TetherManager.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

using namespace quillon;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) return 2;
    TetherManager manager;
    manager.setScope(TetherManager::Scope::Loopback);
    manager.setDiscoveryPort(quint16(QString(argv[1]).toUInt()));
    manager.setDiscoveryDurationMs(400);
    manager.setText("Vireland");
    manager.setPassword(qEnvironmentVariable("TETHER_PEER_PASSWORD"));
    manager.setEnabled(true);
    TetherProfile profile(&manager);
    profile.setText(QString::fromLocal8Bit(argv[2]));
    profile.setEnabled(true);

    auto say = [](const QByteArray& line) {
        std::fputs((line + "\n").constData(), stdout);
        std::fflush(stdout);
    };
    QObject::connect(&manager, &TetherManager::endManagersDiscovery,
                     [&](const QList<RemoteManagerInfo>& found) {
                         say("FOUND " + QByteArray::number(found.size()));
                     });
    // Echoes once each remote profile has accepted the connection.
    QList<QPair<QString, QByteArray>> echoes;
    QObject::connect(&profile, &TetherProfile::resourceReceived,
                     [&](const QString& description, const QByteArray& bytes) {
                         for (const RemoteProfileInfo& r : manager.remoteProfiles()) {
                             echoes.append({"Echo" + description, bytes});
                             profile.connectTo(r);
                         }
                     });
    QObject::connect(&profile, &TetherProfile::connectFinished,
                     [&](const RemoteProfileInfo& r, bool ok) {
                         if (echoes.isEmpty()) return;
                         const auto echo = echoes.takeFirst();
                         if (ok) profile.sendStream(r, echo.first, echo.second);
                     });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            app.quit();
            return;
        }
        pending.append(buffer, n);
        while (pending.contains('\n')) {
            const QByteArray line = pending.left(pending.indexOf('\n')).trimmed();
            pending.remove(0, pending.indexOf('\n') + 1);
            if (line == "discover") manager.discoverManagers();
            else if (line == "quit") app.quit();
        }
    });
    say("READY " + QByteArray::number(manager.tcpPort()));
    return app.exec();
}
