// A resumable YouTube upload of a large file (1 GB by default) to a fake upload endpoint that runs
// in a second process, reads every byte and throws it away: the driver's resident memory during
// the upload, and its throughput against `curl -T` sending the same file to the same endpoint in
// the same run (rounds alternate; the median of each counts).
//
//   youtube_upload_bench [megabytes=1024] [rounds=3]
//   youtube_upload_bench --sink [bytes-per-second=0]   (the endpoint; prints its port)
//
// The sink answers the session start (POST) with a Location on itself and any PUT with a video
// once its body is in; each connection has a thread of its own and is kept alive. With a rate it
// reads no faster than that (for pictures of an upload in progress).
#include "BenchSupport.h"

#include "platform/cloud/GoogleService.h"
#include "platform/cloud/YouTubeClient.h"
#include "platform/secrets/SecretStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace quillon;

namespace {

void say(const QByteArray& line) {
    std::fputs((line + "\n").constData(), stdout);
    std::fflush(stdout);
}

// --- the sink --------------------------------------------------------------------------------------

bool sendAll(int fd, const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
        const ssize_t n = ::send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

std::string answer(int status, const std::string& reason, const std::string& extra, const std::string& body) {
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n" + extra +
           "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string headerValue(const std::string& head, const std::string& name) {
    std::string lower = head;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    const size_t at = lower.find("\r\n" + name + ":");
    if (at == std::string::npos) return {};
    size_t from = at + 2 + name.size() + 1;
    const size_t end = head.find("\r\n", from);
    while (from < end && head[from] == ' ') ++from;
    return head.substr(from, end - from);
}

// One connection: requests until the peer closes.
void serve(int fd, quint16 port, qint64 rate) {
    std::string buffer;
    std::vector<char> chunk(1 << 20);
    int sessions = 0;
    for (;;) {
        size_t headEnd;
        while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
            const ssize_t n = ::recv(fd, chunk.data(), 65536, 0);
            if (n <= 0) return;
            buffer.append(chunk.data(), size_t(n));
        }
        const std::string head = buffer.substr(0, headEnd + 2);
        buffer.erase(0, headEnd + 4);
        const std::string method = head.substr(0, head.find(' '));
        long long length = std::atoll(headerValue(head, "content-length").c_str());
        if (headerValue(head, "expect") == "100-continue") sendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n");
        // The body: read and dropped.
        const long long inBuffer = std::min<long long>(length, (long long)buffer.size());
        buffer.erase(0, size_t(inBuffer));
        length -= inBuffer;
        const auto start = std::chrono::steady_clock::now();
        long long got = 0;
        while (length > 0) {
            const size_t want = size_t(std::min<long long>(length, (long long)chunk.size()));
            const ssize_t n = ::recv(fd, chunk.data(), rate > 0 ? std::min<size_t>(want, 65536) : want, 0);
            if (n <= 0) return;
            length -= n;
            got += n;
            if (rate > 0) {
                const auto due = start + std::chrono::microseconds(got * 1000000 / rate);
                std::this_thread::sleep_until(due);
            }
        }
        if (method == "POST") {
            const std::string location = "http://127.0.0.1:" + std::to_string(port) +
                                         "/upload/youtube/v3/videos?uploadType=resumable&upload_id=s" +
                                         std::to_string(++sessions);
            if (!sendAll(fd, answer(200, "OK", "Location: " + location + "\r\n", "{}"))) return;
        } else if (method == "PUT") {
            if (!sendAll(fd, answer(200, "OK", "",
                                    "{\"kind\":\"youtube#video\",\"id\":\"bench-video\",\"snippet\":{\"title\":\"Bench\","
                                    "\"publishedAt\":\"2026-01-01T00:00:00Z\"}}")))
                return;
        } else {
            if (!sendAll(fd, answer(404, "Not Found", "", "{}"))) return;
        }
    }
}

int runSink(qint64 rate) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener, 8) != 0) return 1;
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    const quint16 port = ntohs(addr.sin_port);
    say(QByteArray::number(port));
    for (;;) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0) continue;
        std::thread([fd, port, rate] {
            serve(fd, port, rate);
            ::close(fd);
        }).detach();
    }
}

// --- the driver ----------------------------------------------------------------------------------

qint64 statusKb(const char* key) {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(int(strlen(key))).trimmed().split(' ').first().toLongLong();
    return 0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--sink") == 0) return runSink(argc > 2 ? std::atoll(argv[2]) : 0);

    QCoreApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024;
    const int rounds = argc > 2 ? QByteArray(argv[2]).toInt() : 3;

    QProcess sink;
    sink.start(app.applicationFilePath(), {"--sink"});
    if (!sink.waitForReadyRead(5000)) {
        say("the sink did not start");
        return 1;
    }
    const QByteArray port = sink.readLine().trimmed();
    const QString base = "http://127.0.0.1:" + QString::fromLatin1(port);

    QTemporaryDir dir;
    bench::writeLoopbackConfig(dir.path(), ("[google]\nkey=bench-client\nbase_url=" + base + "\n").toUtf8());

    // The file: `megabytes` of a repeating pattern, written in pieces.
    const QString path = dir.filePath("movie.mp4");
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        QByteArray piece(1 << 20, '\0');
        for (int i = 0; i < piece.size(); ++i) piece[i] = char(i * 31 + 7);
        for (qint64 i = 0; i < megabytes; ++i) f.write(piece);
    }
    const qint64 size = QFileInfo(path).size();
    say(QStringLiteral("file: %1 MB at %2").arg(size >> 20).arg(base).toUtf8());

    GoogleService service;
    Tokens tokens;
    tokens.accessToken = "bench-token";
    service.setTokens(tokens);
    YouTubeClient client(service);

    qint64 peakRss = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { peakRss = std::max(peakRss, statusKb("VmRSS:")); });
    sampler.start(20);

    std::vector<double> ours, curls;
    qint64 worstGrowthKb = 0;
    for (int round = 1; round <= rounds; ++round) {
        const qint64 before = statusKb("VmRSS:");
        peakRss = before;
        QElapsedTimer t;
        t.start();
        const YouTubeVideoPtr video = client.uploadVideo(path, "Bench", "A large upload");
        const double s = t.nsecsElapsed() / 1e9;
        peakRss = std::max(peakRss, statusKb("VmRSS:"));
        if (!video) {
            say("the upload failed");
            return 1;
        }
        worstGrowthKb = std::max(worstGrowthKb, peakRss - before);
        ours.push_back(double(size) / s / 1e6);

        QProcess curl;
        t.restart();
        curl.start("curl", {"-sS", "-o", "/dev/null", "-H", "Expect:", "-T", path,
                            base + "/upload/youtube/v3/videos?uploadType=resumable&upload_id=curl"});
        curl.waitForFinished(-1);
        const double c = t.nsecsElapsed() / 1e9;
        if (curl.exitCode() != 0) {
            say("curl failed: " + curl.readAllStandardError());
            return 1;
        }
        curls.push_back(double(size) / c / 1e6);
        say(QStringLiteral("round %1: Quillon %2 MB/s (RSS %3 -> peak %4 kB), curl -T %5 MB/s")
                .arg(round)
                .arg(ours.back(), 0, 'f', 1)
                .arg(before)
                .arg(peakRss)
                .arg(curls.back(), 0, 'f', 1)
                .toUtf8());
    }
    const double ratio = median(ours) / median(curls);
    say(QStringLiteral("median: Quillon %1 MB/s, curl -T %2 MB/s, ratio %3 %; largest RSS growth %4 MB")
            .arg(median(ours), 0, 'f', 1)
            .arg(median(curls), 0, 'f', 1)
            .arg(ratio * 100, 0, 'f', 1)
            .arg(worstGrowthKb / 1024.0, 0, 'f', 1)
            .toUtf8());
    say(QByteArray("floors: RSS growth < 50 MB: ") + (worstGrowthKb < 50 * 1024 ? "met" : "NOT met") +
        "; throughput >= 80 % of curl: " + (ratio >= 0.8 ? "met" : "NOT met"));
    sink.kill();
    sink.waitForFinished();
    return 0;
}
