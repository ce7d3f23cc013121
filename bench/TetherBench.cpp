// Throughput of a picture sent between two copies on this machine (key exchange done, every byte
// sealed), against a plain TCP copy of the same bytes in the same run; then how late a 10 ms timer
// on the sending thread fires while a 12 MP photo is encoded and sent the way the main window
// does it (PNG on a worker thread, then the sealed send), and how late one on the receiving
// thread fires while that photo arrives and is decoded into a preview the way the window does it.
//
//   tether_bench [megabytes=20] [rounds=9]
//
// The program starts itself a second time as the receiving copy (loopback only). Each round
// times, from the sender's side, how long it takes until the receiver reports the whole picture
// (tethering: the resource handed to its profile; plain: the last byte read). The best round of
// each counts, and the median.
#include "platform/core/BlockingWait.h"
#include "platform/tether/TetherManager.h"
#include "platform/ui/ImageView.h"
#include "shell/QuillonM.h"

#include <QBuffer>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <unistd.h>

using namespace quillon;

namespace {

constexpr quint16 kDiscoveryPort = 31800;  // the managers never discover; pairing is direct
const QString kPassword = "bench-only";

void say(const QByteArray& line) {
    std::fputs((line + "\n").constData(), stdout);
    std::fflush(stdout);
}

// A PNG of noise (it does not compress) of about `bytes` bytes.
QByteArray noisePng(qint64 bytes) {
    const int side = int(std::sqrt(double(bytes) / 3.0));
    QImage image(side, side, QImage::Format_RGB888);
    auto* random = QRandomGenerator::global();
    for (int y = 0; y < side; ++y)
        random->fillRange(reinterpret_cast<quint32*>(image.scanLine(y)),
                          image.bytesPerLine() / sizeof(quint32));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", 0);
    return out;
}

// A 10 ms timer on the calling thread that keeps how late it fired at worst.
struct LatenessProbe {
    QElapsedTimer clock;
    qint64 last = 0, worst = 0;
    QTimer tick;
    LatenessProbe() {
        QObject::connect(&tick, &QTimer::timeout, [this] {
            const qint64 t = clock.elapsed();
            worst = std::max(worst, t - last - 10);
            last = t;
        });
        clock.start();
        tick.start(10);
    }
    qint64 elapsed() const { return clock.elapsed(); }
};

int receiver() {
    TetherManager manager;
    manager.setScope(TetherManager::Scope::Loopback);
    manager.setDiscoveryPort(kDiscoveryPort);
    manager.setText("Vireland");
    manager.setPassword(kPassword);
    manager.setEnabled(true);
    TetherProfile profile(&manager);
    profile.setText("VirelandApp1:bench");
    profile.setEnabled(true);
    // Its largest lateness counts since the last resource came in.
    LatenessProbe probe;
    // Pictures go into a preview as the main window shows them (decoded on a worker thread).
    ImageView preview;
    preview.resize(800, 600);
    qint64 receivedAt = 0;
    QObject::connect(&preview, &ImageView::backgroundLoadFinished, [&](bool shown) {
        say("SHOWN " + QByteArray(shown ? "yes" : "no") + " after " +
            QByteArray::number(probe.elapsed() - receivedAt) + " ms; largest lateness " +
            QByteArray::number(probe.worst) + " ms");
    });
    QObject::connect(&profile, &TetherProfile::resourceReceived,
                     [&](const QString& description, const QByteArray& bytes) {
                         say("GOT " + QByteArray::number(bytes.size()));
                         if (!description.startsWith("Picture")) {
                             probe.worst = 0;
                             return;
                         }
                         receivedAt = probe.elapsed();
                         preview.loadFromDataInBackground(bytes);
                     });

    QTcpServer plain;
    plain.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&plain, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = plain.nextPendingConnection();
        auto* count = new qint64(0);
        QObject::connect(socket, &QTcpSocket::readyRead, [socket, count] {
            *count += socket->readAll().size();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, [socket, count] {
            *count += socket->readAll().size();
            say("PLAIN " + QByteArray::number(*count));
            delete count;
            socket->deleteLater();
        });
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) QCoreApplication::quit();
    });
    say("READY " + manager.id().toLatin1() + " " + QByteArray::number(manager.tcpPort()) + " " +
        QByteArray::number(plain.serverPort()));
    return QCoreApplication::exec();
}

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Child {
    QProcess process;
    // The next line the receiver prints; wakes as soon as it arrives (the sender's sockets keep
    // working meanwhile).
    QString line(int timeoutMs = 60'000) {
        QEventLoop loop;
        QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop, &QEventLoop::quit);
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        QElapsedTimer clock;
        clock.start();
        while (!process.canReadLine() && process.state() != QProcess::NotRunning &&
               clock.elapsed() < timeoutMs)
            loop.exec();
        return QString::fromLatin1(process.readLine()).trimmed();
    }
};

int sender(int megabytes, int rounds) {
    const QByteArray png = noisePng(qint64(megabytes) * 1000 * 1000);
    std::printf("picture: %lld bytes of PNG\n", qlonglong(png.size()));

    Child child;
    child.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.process.start(QCoreApplication::applicationFilePath(), {"--receiver"});
    const QStringList ready = child.line().split(' ');
    if (ready.size() != 4 || ready[0] != "READY") {
        std::fprintf(stderr, "the receiving copy did not start\n");
        return 1;
    }
    const RemoteManagerInfo remote{ready[1], "Vireland", QHostAddress(QHostAddress::LocalHost),
                                   quint16(ready[2].toUInt())};
    const quint16 plainPort = quint16(ready[3].toUInt());

    TetherManager manager;
    manager.setScope(TetherManager::Scope::Loopback);
    manager.setDiscoveryPort(kDiscoveryPort + TetherManager::kLoopbackPortCount);
    manager.setText("Vireland");
    manager.setPassword(kPassword);
    manager.setEnabled(true);
    TetherProfile profile(&manager);
    profile.setText("VirelandApp1:sender");
    profile.setEnabled(true);
    manager.pairManager(remote);
    std::optional<bool> connected;
    QObject::connect(&profile, &TetherProfile::connectFinished,
                     [&](const RemoteProfileInfo&, bool ok) { connected = ok; });
    if (!waitUntil([&] { return !manager.remoteProfiles().isEmpty(); }, 10'000) ||
        !profile.connectTo(manager.remoteProfiles().first()) ||
        !waitUntil([&] { return connected.has_value(); }, 10'000) || !*connected) {
        std::fprintf(stderr, "could not pair with the receiving copy\n");
        return 1;
    }
    const RemoteProfileInfo target = manager.remoteProfiles().first();

    QList<double> tetherMs, plainMs;
    // Round 0 warms both paths up (first use of large buffers) and is not counted.
    for (int round = 0; round <= rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        profile.sendStream(target, "BenchVirelandApp1:bench|/bench.png", png);
        const QString got = child.line();
        tetherMs << timer.nsecsElapsed() / 1e6;
        if (got != "GOT " + QString::number(png.size())) {
            std::fprintf(stderr, "tethering round %d: %s\n", round, qPrintable(got));
            return 1;
        }

        timer.restart();
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, plainPort);
        socket.write(png);
        socket.disconnectFromHost();  // closes once every byte is written
        const QString plain = child.line();
        plainMs << timer.nsecsElapsed() / 1e6;
        if (plain != "PLAIN " + QString::number(png.size())) {
            std::fprintf(stderr, "plain round %d: %s\n", round, qPrintable(plain));
            return 1;
        }
        std::printf("round %d: tethering %.1f ms, plain TCP %.1f ms%s\n", round, tetherMs.last(),
                    plainMs.last(), round == 0 ? " (warm-up)" : "");
        if (round == 0) {
            tetherMs.clear();
            plainMs.clear();
        }
    }
    const double mb = png.size() / 1e6;
    auto report = [&](const char* what, double tether, double plain) {
        std::printf("%s: tethering %.0f MB/s, plain TCP %.0f MB/s, ratio %.2f (goal >= 0.80)\n",
                    what, mb / (tether / 1000), mb / (plain / 1000), plain / tether);
    };
    report("best", *std::min_element(tetherMs.begin(), tetherMs.end()),
           *std::min_element(plainMs.begin(), plainMs.end()));
    report("median", median(tetherMs), median(plainMs));

    // A 12 MP photo sent as the window sends it, with a 10 ms timer on this thread.
    QImage photo(4000, 3000, QImage::Format_RGB32);
    auto* random = QRandomGenerator::global();
    for (int y = 0; y < photo.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x)  // smooth colours with a little grain, as a photo
            line[x] = qRgb((x / 16 + random->bounded(8)) & 255, (y / 12 + random->bounded(8)) & 255,
                           ((x + y) / 28 + random->bounded(8)) & 255);
    }
    std::optional<qint64> encodedAt, pngBytes;
    LatenessProbe probe;
    QThreadPool::globalInstance()->start([&, photo] {
        QByteArray bytes = TQuillon1::encodePictureForSending(photo);
        QMetaObject::invokeMethod(qApp, [&, bytes] {
            encodedAt = probe.elapsed();
            pngBytes = bytes.size();
            profile.sendStream(target, "PictureVirelandApp1:bench|/photo.jpg", bytes);
        });
    });
    const QString got = child.line();
    const qint64 total = probe.elapsed();
    probe.tick.stop();
    const QString shown = child.line();
    std::printf("12 MP photo: PNG of %lld bytes encoded in %lld ms, received after %lld ms (%s); "
                "largest lateness of a 10 ms timer on the sending thread: %lld ms (goal < 100)\n",
                qlonglong(pngBytes.value_or(0)), qlonglong(encodedAt.value_or(-1)), qlonglong(total),
                qPrintable(got), qlonglong(probe.worst));
    std::printf("12 MP photo on the receiving side, decoded into an 800x600 preview: %s (goal < 100)\n",
                qPrintable(shown));
    child.process.closeWriteChannel();
    child.process.waitForFinished(5000);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Whatever the user's settings say, this program stays on this machine.
    QTemporaryDir config;
    QFile ini(config.filePath("Quillon.ini"));
    if (ini.open(QIODevice::WriteOnly)) ini.write("[tethering]\nscope=loopback\n");
    ini.close();
    qputenv("QUILLON_CONFIG", ini.fileName().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() > 1 && args[1] == "--receiver") return receiver();
    const int megabytes = args.size() > 1 ? args[1].toInt() : 20;
    const int rounds = args.size() > 2 ? args[2].toInt() : 9;
    return sender(qMax(1, megabytes), qMax(1, rounds));
}
