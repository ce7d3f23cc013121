// Throughput of a picture sent from one copy's main window to another copy's window on this
// machine, the way a user sends it: the picture file opened with Photos > Open, Send clicked, the
// receipt counted when the other window's profile hands the picture over. The time on the wire is
// measured from the moment the window hands the encoded PNG to the tethering layer (after the
// decode and encode of the photo on the worker thread, which are reported apart) to that receipt,
// both timed on the system's monotonic clock across the two processes. Then how late a 10 ms timer
// on each window's thread fires while a 12 MP photo is sent and received that way (and decoded
// into the preview).
//
//   tether_bench [megabytes=20] [rounds=15]
//
// The reference is a plain TCP copy of the same bytes, done as well as a careful user of TCP does
// it: one connection made before the rounds (as the copies pair before theirs), a thread of its
// own at each end, the whole picture handed to send() at once, and the receiver reading it with
// one recv(MSG_WAITALL) straight into a buffer of its own whose pages are already in memory.
// Each round sends the picture once by each path, the plain copy right after the tethered one.
// Every round counts, the first one after pairing (and after connecting) too: it is reported on
// its own and is part of the median. The machine's load is printed beside every figure.
//
// TETHER_BENCH_SOCKET_BUFFER=<bytes> sets both ends' socket buffers of the plain copy (default:
// the system's own tuning, which grows them further than a program may set them and was the
// faster here).
#include "BenchSupport.h"
#include "platform/core/BlockingWait.h"
#include "platform/secrets/SecretStore.h"
#include "platform/tether/TetherManager.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ImageView.h"
#include "shell/QuillonM.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace quillon;

namespace {

const QByteArray kSettings = "discovery_port=31800\n";  // a range no test uses
const QString kPassword = "bench-only";
const QString kReceiverUser = "BenchReceiver";

// Nanoseconds on the monotonic clock, which both processes share.
qint64 nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QByteArray loadAverage() {
    QFile f("/proc/loadavg");
    if (!f.open(QIODevice::ReadOnly)) return "unknown";
    return f.readAll().split(' ').mid(0, 3).join(' ');
}

void say(const QByteArray& line) {
    std::fputs((line + "\n").constData(), stdout);
    std::fflush(stdout);
}

// A PNG file of noise (it does not compress) of about `bytes` bytes.
void writeNoisePng(const QString& path, qint64 bytes) {
    const int side = int(std::sqrt(double(bytes) / 3.0));
    QImage image(side, side, QImage::Format_RGB888);
    auto* random = QRandomGenerator::global();
    for (int y = 0; y < side; ++y)
        random->fillRange(reinterpret_cast<quint32*>(image.scanLine(y)),
                          image.bytesPerLine() / sizeof(quint32));
    image.save(path, "PNG", 0);
}

// A 12 MP photo as a camera writes it: smooth colours with a little grain, as JPEG.
void writePhoto(const QString& path) {
    QImage photo(4000, 3000, QImage::Format_RGB32);
    auto* random = QRandomGenerator::global();
    for (int y = 0; y < photo.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x)
            line[x] = qRgb((x / 16 + random->bounded(8)) & 255, (y / 12 + random->bounded(8)) & 255,
                           ((x + y) / 28 + random->bounded(8)) & 255);
    }
    photo.save(path, "JPG", 90);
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
    void restart() {
        worst = 0;
        last = clock.elapsed();
    }
};

// The user's answers: the file to open; anything else the window says goes to the error stream.
class BenchDialogs : public Dialogs {
public:
    QString file;
    void information(QWidget*, const QString& text) override { complain(text); }
    void error(QWidget*, const QString& text) override { complain(text); }
    Answer ask(QWidget*, AskKind, const QString& text) override {
        complain(text);
        return Answer::Cancel;
    }
    std::optional<QString> openFile(QWidget*, const FileRequest&) override { return file; }
    std::optional<QString> saveFile(QWidget*, const FileRequest&) override { return std::nullopt; }
    std::optional<QString> inputText(QWidget*, const QString&, const QString&,
                                     const QString&) override {
        return std::nullopt;
    }

private:
    static void complain(const QString& text) {
        std::fprintf(stderr, "the window says: %s\n", qPrintable(text));
    }
};

// A copy of the program: its own folder (working folder, settings, secrets) and main window.
struct Copy {
    QTemporaryDir folder;
    std::unique_ptr<TQuillon1> window;
    BenchDialogs* dialogs = nullptr;

    explicit Copy(const QString& user) {
        bench::writeLoopbackConfig(folder.path(), kSettings);
        SecretStore::instance().write("tethering/password", kPassword);
        QDir::setCurrent(folder.path());
        auto answers = std::make_unique<BenchDialogs>();
        dialogs = answers.get();
        Dialogs::setInstance(std::move(answers));
        window = std::make_unique<TQuillon1>();
        window->LOCAL_USER = user;
        window->resize(1000, 700);
        window->show();
    }
    // Photos > Open, answered with `path`.
    bool open(const QString& path) {
        dialogs->file = path;
        window->POpenBtn->click();
        return !window->Image1->isEmpty();
    }
};

// The socket buffers the plain copy asks for (0: the system's own tuning).
int plainSocketBuffer() { return qEnvironmentVariableIntValue("TETHER_BENCH_SOCKET_BUFFER"); }

void setSocketBuffers(int fd) {
    if (const int bytes = plainSocketBuffer(); bytes > 0) {
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    }
}

// Reads exactly `n` bytes; false at the end of the stream or on an error. MSG_WAITALL lets the
// system wake the reader once for the whole size rather than for every segment that comes in
// (on loopback it took half the time of plain reads for 20 MB).
bool receiveAll(int fd, char* to, qint64 n) {
    while (n > 0) {
        const ssize_t got = ::recv(fd, to, size_t(n), MSG_WAITALL);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        to += got;
        n -= got;
    }
    return true;
}

bool sendAll(int fd, const char* from, qint64 n) {
    while (n > 0) {
        const ssize_t sent = ::send(fd, from, size_t(n), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        from += sent;
        n -= sent;
    }
    return true;
}

// The receiving end of the plain copy, on a thread of its own: each picture comes as its 8-byte
// size, then its bytes, read straight into a buffer whose pages were touched before the rounds.
// Prints "PLAIN <bytes> <ns>" when the last byte is in.
struct PlainReceiver {
    int listener = -1;
    quint16 port = 0;
    QByteArray buffer;

    bool listen() {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        setSocketBuffers(listener);  // the accepted socket inherits them
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener, 1) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return false;
        port = ntohs(address.sin_port);
        buffer = QByteArray(tether::kMaxStreamBytes, '\0');  // every page in memory now
        return true;
    }
    void run() {
        const int fd = ::accept(listener, nullptr, nullptr);
        for (quint64 size = 0; receiveAll(fd, reinterpret_cast<char*>(&size), sizeof size);) {
            if (size > quint64(buffer.size()) || !receiveAll(fd, buffer.data(), qint64(size))) break;
            const qint64 at = nowNs();
            say("PLAIN " + QByteArray::number(size) + " " + QByteArray::number(at));
        }
        ::close(fd);
    }
};

// The sending end: one connection, made before the rounds; each picture is sent by a thread of
// its own, whole, in one call.
struct PlainSender {
    int fd = -1;
    bool connectTo(quint16 port) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        setSocketBuffers(fd);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        return fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    // Starts sending `bytes` on a thread; `startNs` is set when the first send() is made.
    std::thread send(const QByteArray& bytes, std::atomic<qint64>& startNs) {
        return std::thread([this, &bytes, &startNs] {
            const quint64 size = quint64(bytes.size());
            startNs = nowNs();
            if (!sendAll(fd, reinterpret_cast<const char*>(&size), sizeof size) ||
                !sendAll(fd, bytes.constData(), bytes.size()))
                std::fprintf(stderr, "the plain copy could not send\n");
        });
    }
    ~PlainSender() {
        if (fd >= 0) ::close(fd);
    }
};

int receiver() {
    Copy copy(kReceiverUser);
    TQuillon1& w = *copy.window;
    LatenessProbe probe;
    qint64 receivedAt = 0;
    // The receipt at the window: the moment its profile hands the picture over.
    QObject::connect(w.TetheringAppProfile1, &TetherProfile::resourceReceived,
                     [&](const QString&, const QByteArray& bytes) {
                         say("GOT " + QByteArray::number(bytes.size()) + " " +
                             QByteArray::number(nowNs()));
                         receivedAt = probe.clock.elapsed();
                     });
    QObject::connect(w.Image1, &ImageView::backgroundLoadFinished, [&](bool shown) {
        say("SHOWN " + QByteArray(shown ? "yes" : "no") + " after " +
            QByteArray::number(probe.clock.elapsed() - receivedAt) + " ms; largest lateness " +
            QByteArray::number(probe.worst) + " ms");
    });

    PlainReceiver plain;
    if (!plain.listen()) {
        std::fprintf(stderr, "the plain TCP side could not listen\n");
        return 1;
    }
    std::thread plainThread([&] { plain.run(); });
    plainThread.detach();  // ends with the process
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[64];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) QCoreApplication::quit();
        else probe.restart();  // any line: the lateness counts from now on
    });
    say("READY " + QByteArray::number(plain.port));
    return QCoreApplication::exec();
}

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Child {
    QProcess process;
    // The next line the receiver prints, split at the blanks; wakes as soon as it arrives (the
    // sender's window and sockets keep working meanwhile).
    QList<QByteArray> line(int timeoutMs = 120'000) {
        QEventLoop loop;
        QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop, &QEventLoop::quit);
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        QElapsedTimer clock;
        clock.start();
        while (!process.canReadLine() && process.state() != QProcess::NotRunning &&
               clock.elapsed() < timeoutMs)
            loop.exec();
        return process.readLine().trimmed().split(' ');
    }
};

// When the sending window hands its encoded picture to the tethering layer: the call queued from
// the worker that encoded it, delivered to the application object.
class HandOverClock : public QObject {
public:
    QList<qint64> seen;
    bool eventFilter(QObject* target, QEvent* event) override {
        if (target == qApp && event->type() == QEvent::MetaCall) seen << nowNs();
        return false;
    }
    // The last hand-over before `ns` (0: none).
    qint64 before(qint64 ns) const {
        qint64 out = 0;
        for (qint64 t : seen)
            if (t < ns) out = std::max(out, t);
        return out;
    }
};

int sender(int megabytes, int rounds) {
    QTemporaryDir files;
    const QString picture = files.filePath("noise.png");
    writeNoisePng(picture, qint64(megabytes) * 1000 * 1000);
    // The bytes the window sends: the opened picture encoded as it encodes it.
    const QByteArray png = TQuillon1::encodePictureForSending(QImage(picture));
    std::printf("picture: %lld bytes of PNG; load average %s\n", qlonglong(png.size()),
                loadAverage().constData());

    Child child;
    child.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.process.start(QCoreApplication::applicationFilePath(), {"--receiver"});
    const QList<QByteArray> ready = child.line();
    if (ready.size() != 2 || ready[0] != "READY") {
        std::fprintf(stderr, "the receiving copy did not start\n");
        return 1;
    }
    const quint16 plainPort = quint16(ready[1].toUInt());

    Copy copy("BenchSender");
    TQuillon1& w = *copy.window;
    // Both windows' first show searches; each pairs with the other.
    if (!waitUntil([&] { return w.CMBUSERS->findText(kReceiverUser, Qt::MatchContains) >= 0; },
                   20'000)) {
        std::fprintf(stderr, "the receiving copy was not found\n");
        return 1;
    }
    w.CMBUSERS->setCurrentIndex(w.CMBUSERS->findText(kReceiverUser, Qt::MatchContains));
    if (!copy.open(picture)) {
        std::fprintf(stderr, "the picture could not be opened\n");
        return 1;
    }
    HandOverClock handOver;
    qApp->installEventFilter(&handOver);

    // The plain copy's connection is made now, as the copies have paired by now.
    PlainSender plainSender;
    if (!plainSender.connectTo(plainPort)) {
        std::fprintf(stderr, "the plain TCP side could not connect\n");
        return 1;
    }

    const QByteArray loadBefore = loadAverage();
    QList<double> tetherMs, plainMs, encodeMs;
    for (int round = 1; round <= rounds; ++round) {
        handOver.seen.clear();
        const qint64 clicked = nowNs();
        w.PSendBtn->click();
        const QList<QByteArray> got = child.line();
        if (got.size() != 3 || got[0] != "GOT" || got[1].toLongLong() != png.size()) {
            std::fprintf(stderr, "tethering round %d: %s\n", round, got.join(' ').constData());
            return 1;
        }
        const qint64 start = handOver.before(got[2].toLongLong());
        tetherMs << (got[2].toLongLong() - start) / 1e6;
        encodeMs << (start - clicked) / 1e6;
        child.line();  // the other window shows the picture: nothing runs behind the plain copy

        std::atomic<qint64> plainStart{0};
        std::thread sending = plainSender.send(png, plainStart);
        const QList<QByteArray> plain = child.line();
        sending.join();
        if (plain.size() != 3 || plain[0] != "PLAIN" || plain[1].toLongLong() != png.size()) {
            std::fprintf(stderr, "plain round %d: %s\n", round, plain.join(' ').constData());
            return 1;
        }
        plainMs << (plain[2].toLongLong() - plainStart) / 1e6;
        std::printf("round %d: tethering %.1f ms, plain TCP %.1f ms, ratio %.2f (photo decoded and "
                    "encoded in %.0f ms before); load %s\n",
                    round, tetherMs.last(), plainMs.last(), plainMs.last() / tetherMs.last(),
                    encodeMs.last(), loadAverage().constData());
    }
    const double mb = png.size() / 1e6;
    auto report = [&](const char* what, double tether, double plain) {
        std::printf("%s: tethering %.1f ms = %.0f MB/s, plain TCP %.1f ms = %.0f MB/s, ratio %.2f "
                    "(goal >= 0.80)\n",
                    what, tether, mb / (tether / 1000), plain, mb / (plain / 1000), plain / tether);
    };
    std::printf("%.1f MB, %d rounds, plain copy's socket buffers: %s\n", mb, rounds,
                plainSocketBuffer() > 0 ? qPrintable(QString::number(plainSocketBuffer()))
                                        : "the system's tuning");
    report("first send after pairing", tetherMs.first(), plainMs.first());
    report("median of every round (the first too)", median(tetherMs), median(plainMs));
    QList<double> ratios;
    for (qsizetype i = 0; i < tetherMs.size(); ++i) ratios << plainMs[i] / tetherMs[i];
    std::printf("median of the rounds' own ratios: %.2f; best round's ratio %.2f\n", median(ratios),
                *std::max_element(ratios.begin(), ratios.end()));
    std::printf("load average before the rounds: %s; after: %s\n", loadBefore.constData(),
                loadAverage().constData());

    // A 12 MP photo sent as the user sends it, with a 10 ms timer on each window's thread.
    const QString photo = files.filePath("photo.jpg");
    writePhoto(photo);
    if (!copy.open(photo)) {
        std::fprintf(stderr, "the photo could not be opened\n");
        return 1;
    }
    child.process.write("go\n");  // the receiver's lateness counts from here
    LatenessProbe probe;
    handOver.seen.clear();
    const qint64 clicked = nowNs();
    w.PSendBtn->click();
    const QList<QByteArray> got = child.line();
    const qint64 received = got.size() == 3 ? got[2].toLongLong() : 0;
    const qint64 start = handOver.before(received);
    const QList<QByteArray> shown = child.line();
    probe.tick.stop();
    std::printf("12 MP photo: PNG of %s bytes decoded and encoded in %.0f ms, on the wire %.1f ms; "
                "largest lateness of a 10 ms timer on the sending window's thread: %lld ms "
                "(goal < 100)\n",
                got.value(1).constData(), (start - clicked) / 1e6, (received - start) / 1e6,
                qlonglong(probe.worst));
    std::printf("12 MP photo on the receiving side, decoded into its preview: %s (goal < 100)\n",
                shown.join(' ').constData());
    child.process.closeWriteChannel();
    child.process.waitForFinished(5000);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window's media player: the back end that runs on a machine without a sound system.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    // Whatever the user's settings say, this program stays on this machine (each copy then writes
    // a loopback configuration of its own).
    QTemporaryDir config;
    bench::writeLoopbackConfig(config.path(), kSettings);
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() > 1 && args[1] == "--receiver") return receiver();
    const int megabytes = args.size() > 1 ? args[1].toInt() : 20;
    const int rounds = args.size() > 2 ? args[2].toInt() : 15;
    return sender(qMax(1, megabytes), qMax(1, rounds));
}
