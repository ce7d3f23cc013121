// Uploads, downloads and their limits: progress, resumed uploads, redirects, slow and oversized
// answers, cancel.
#include "support/FakeHttpServer.h"
#include "platform/core/BlockingWait.h"
#include "platform/net/HttpClient.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <malloc.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

using namespace quillon;

namespace {

class Transfer : public ::testing::Test {
protected:
    void SetUp() override { test::writeTestConfig(); }
    QString file(const QString& name, int size) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i) bytes[i] = char(i * 7 + i / 251);
        content = bytes;
        return folder.write(name, bytes);
    }
    test::TempFolder folder;
    FakeHttpServer fake;
    QByteArray content;
};

QString errorOf(const std::function<void()>& call) { return test::messageOf(call); }

}  // namespace

TEST_F(Transfer, ProgressRunsInOrderUpToTheTotal) {
    const QString path = file("holiday.jpg", 4 * 1024 * 1024 + 11);
    fake.route("PUT", "/upload", [](const FakeRequest&) { return FakeResponse::json({}); },
               FakeHttpServer::Body::Count);
    fake.route("GET", "/photo.jpg", [&](const FakeRequest&) { return FakeResponse::text(content, 200, "image/jpeg"); });
    HttpClient http("Google");
    for (const bool up : {true, false}) {
        QList<QPair<qint64, qint64>> seen;
        const ProgressFn note = [&](qint64 done, qint64 total) { seen.append({done, total}); };
        if (up) {
            UploadOptions o;
            o.progress = note;
            http.uploadFile("PUT", fake.url("/upload"), path, "image/jpeg", {}, o);
        } else {
            DownloadOptions o;
            o.progress = note;
            http.download(fake.url("/photo.jpg"), folder.file("down.jpg"), {}, o);
        }
        ASSERT_FALSE(seen.isEmpty()) << up;
        for (int i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i - 1].first, seen[i].first) << up;
        for (const auto& s : seen) EXPECT_EQ(s.second, content.size()) << up;
        EXPECT_EQ(seen.last().first, content.size()) << up;
    }
}

TEST_F(Transfer, UploadResumesFromAnOffsetWithContentRange) {
    const QString path = file("video.mp4", 300000);
    fake.routePattern("PUT", "/upload/session/(\\w+)", [](const FakeRequest&) {
        return FakeResponse::json({{"id", "video-1"}});
    });
    fake.route("PUT", "/probe", [](const FakeRequest&) {
        FakeResponse r = FakeResponse::text({}, 308);  // "resume incomplete": no Location
        r.headers.append(qMakePair(QByteArray("Range"), QByteArray("bytes=0-99999")));
        return r;
    });
    HttpClient http("YouTube");
    const HttpResponse probe = http.sendBytes("PUT", fake.url("/probe"), {}, {}, {{"Content-Range", "bytes */300000"}});
    EXPECT_EQ(probe.status, 308);
    EXPECT_EQ(probe.header("Range"), "bytes=0-99999");

    UploadOptions o;
    o.offset = 100000;
    o.contentRange = true;
    QList<qint64> done;
    o.progress = [&](qint64 d, qint64 total) {
        EXPECT_EQ(total, 300000);
        done << d;
    };
    EXPECT_EQ(http.uploadFile("PUT", fake.url("/upload/session/abc"), path, "video/mp4", {}, o).json().value("id"),
              "video-1");
    const FakeRequest& r = fake.requests().last();
    EXPECT_EQ(r.header("Content-Range"), "bytes 100000-299999/300000");
    EXPECT_EQ(r.header("Content-Length"), "200000");
    EXPECT_TRUE(r.body == content.mid(100000));
    ASSERT_FALSE(done.isEmpty());
    EXPECT_GT(done.first(), 100000);
    EXPECT_EQ(done.last(), 300000);
}

TEST_F(Transfer, AnUploadsAnswerMayTakeLongerThanTheIdleTimeout) {
    const QString path = file("big.jpg", 200000);
    fake.route("POST", "/upload", [](const FakeRequest&) {
        FakeResponse r = FakeResponse::json({{"ok", true}});
        r.delayMs = 900;
        return r;
    });
    fake.route("GET", "/slow", [](const FakeRequest&) {
        FakeResponse r = FakeResponse::json({{"ok", true}});
        r.delayMs = 900;
        return r;
    });
    HttpClient http("Google");
    http.setTimeoutMs(400);
    http.setUploadAnswerMs(3000);
    EXPECT_TRUE(http.uploadFile("POST", fake.url("/upload"), path, {}).json().value("ok").toBool());
    EXPECT_EQ(errorOf([&] { http.get(fake.url("/slow")); }), "Google did not answer within 1 seconds.");
}

// An upload whose answer does not come ends alike whichever path sent it: the same error text and
// the same request-log line.
TEST_F(Transfer, AnUnansweredUploadEndsAlikeOnBothPaths) {
    const QString path = file("clip.mp4", 200000);
    fake.route("PUT", "/mute", [](const FakeRequest&) {
        FakeResponse r = FakeResponse::json({});
        r.delayMs = 5000;
        return r;
    });
    const QString log = folder.file("requests.log");
    HttpClient http("YouTube");
    http.setTimeoutMs(400);
    http.setUploadAnswerMs(600);
    http.setLogFile(log);
    for (const bool large : {false, true}) {
        UploadOptions o;
        o.large = large;
        EXPECT_EQ(errorOf([&] { http.uploadFile("PUT", fake.url("/mute"), path, "video/mp4", {}, o); }),
                  "YouTube did not answer within 1 seconds.")
            << large;
    }
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    for (const QString& line : lines)
        EXPECT_TRUE(line.endsWith(" YouTube PUT " + fake.url("/mute").toString() + " -> no answer within the timeout"))
            << line.toStdString();
}

TEST_F(Transfer, RedirectsFollowTheRulesOfTheCall) {
    FakeHttpServer other;  // another origin
    other.setFallback([](const FakeRequest& r) {
        return FakeResponse::json({{"at", "other"}, {"auth", QString::fromUtf8(r.header("Authorization"))}});
    });
    fake.route("", "/here", [](const FakeRequest& r) {
        return FakeResponse::json({{"at", "here"}, {"verb", QString::fromLatin1(r.method)},
                                   {"body", QString::fromUtf8(r.body)}});
    });
    const auto to = [](const QUrl& where, int status) {
        return [where, status](const FakeRequest&) { return FakeResponse::redirect(where, status); };
    };
    fake.route("", "/same307", to(fake.url("/here"), 307));
    fake.route("", "/same303", to(fake.url("/here"), 303));
    fake.route("", "/away302", to(other.url("/there"), 302));
    fake.route("", "/away307", to(other.url("/there"), 307));
    fake.route("", "/plain", to(QUrl("http://example.invalid/x"), 302));
    for (int i = 0; i < 6; ++i) fake.route("GET", QStringLiteral("/hop%1").arg(i), to(fake.url(QStringLiteral("/hop%1").arg(i + 1)), 302));
    fake.route("GET", "/hop6", [](const FakeRequest&) { return FakeResponse::json({{"at", "end"}}); });

    HttpClient http("Google");
    const HttpHeaders token = bearer("secret-token");
    struct Case {
        const char* name;
        std::function<HttpResponse()> call;
        const char* at;      // where the answer came from; empty: the call fails
        const char* error;   // part of the error text
    } cases[] = {
        {"token call, same origin", [&] { return http.postForm(fake.url("/same307"), {{"code", "c"}}, {}, CallKind::SignIn); },
         "", "a sign-in never follows a redirect"},
        {"token GET (Flickr)", [&] { return http.get(fake.url("/away302"), {}, CallKind::SignIn); },
         "", "a sign-in never follows a redirect"},
        {"body, same origin 307", [&] { return http.postForm(fake.url("/same307"), {{"a", "1"}}); }, "here", ""},
        {"body, same origin 303", [&] { return http.postForm(fake.url("/same303"), {{"a", "1"}}); }, "here", ""},
        {"body, other origin", [&] { return http.postForm(fake.url("/away307"), {{"a", "1"}}); },
         "", "is not sent there"},
        {"token GET, other origin", [&] { return http.get(fake.url("/away302"), token); }, "", "is not sent there"},
        {"token GET, same origin", [&] { return http.get(fake.url("/same307"), token); }, "here", ""},
        {"plain GET, other origin", [&] { return http.get(fake.url("/away302")); }, "other", ""},
        {"plain GET, http away from loopback", [&] { return http.get(fake.url("/plain")); }, "", "without encryption"},
        {"plain GET, too many hops", [&] { return http.get(fake.url("/hop0")); }, "", "more than 5 times"},
        {"plain GET, five hops", [&] { return http.get(fake.url("/hop1")); }, "end", ""},
    };
    for (const Case& c : cases) {
        other.clearLog();
        if (*c.at) {
            HttpResponse r;
            EXPECT_NO_THROW(r = c.call()) << c.name;
            EXPECT_EQ(r.json().value("at").toString(), c.at) << c.name;
        } else {
            const QString e = errorOf([&] { c.call(); });
            EXPECT_TRUE(e.contains(c.error)) << c.name << ": " << e.toStdString();
            EXPECT_TRUE(other.requests().isEmpty()) << c.name;
        }
    }
    // What reached the targets: a 307 keeps the body, a 303 turns into a GET without it.
    const auto lastAt = [&](const QString& path) {
        for (auto it = fake.requests().crbegin(); it != fake.requests().crend(); ++it)
            if (it->path == path) return *it;
        return FakeRequest{};
    };
    fake.clearLog();
    http.postForm(fake.url("/same307"), {{"a", "1"}});
    EXPECT_EQ(lastAt("/here").method, "POST");
    EXPECT_EQ(lastAt("/here").body, "a=1");
    http.postForm(fake.url("/same303"), {{"a", "1"}});
    EXPECT_EQ(lastAt("/here").method, "GET");
    EXPECT_TRUE(lastAt("/here").body.isEmpty());
}

TEST_F(Transfer, SlowServersEndInClearErrors) {
    fake.route("GET", "/drip.jpg", [](const FakeRequest&) {
        FakeResponse r = FakeResponse::text(QByteArray(400, 'x'), 200, "image/jpeg");
        r.dripMs = 20;  // 50 bytes a second, never silent
        return r;
    });
    fake.route("GET", "/drip.json", [](const FakeRequest&) {
        FakeResponse r = FakeResponse::text(QByteArray(400, ' ') + "{}");
        r.dripMs = 20;
        return r;
    });
    HttpClient http("Google");
    http.setTimeoutMs(600);
    http.setCallDeadlineMs(1500);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(errorOf([&] { http.download(fake.url("/drip.jpg"), folder.file("drip.jpg")); }),
              "The transfer with Google was too slow (under 1024 bytes a second for 1 seconds).");
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_FALSE(QFileInfo::exists(folder.file("drip.jpg")));
    EXPECT_EQ(errorOf([&] { http.get(fake.url("/drip.json")); }),
              "Google did not finish answering within 2 seconds.");
}

TEST_F(Transfer, OversizedAnswersAreRefused) {
    fake.route("POST", "/token", [](const FakeRequest&) {
        return FakeResponse::json({{"access_token", QString(100 * 1024, 'a')}, {"token_type", "Bearer"}});
    });
    fake.route("GET", "/huge", [](const FakeRequest&) {
        FakeResponse r = FakeResponse::text("{");
        r.announcedSize = 65LL * 1024 * 1024;
        return r;
    });
    fake.route("GET", "/file", [](const FakeRequest&) { return FakeResponse::text(QByteArray(70 * 1024, 'z')); });
    HttpClient http("Google");
    EXPECT_EQ(errorOf([&] { http.postForm(fake.url("/token"), {{"grant_type", "refresh_token"}}, {}, CallKind::SignIn); }),
              "Google sent an answer larger than 64 KiB; it was refused.");
    EXPECT_EQ(http.postForm(fake.url("/token"), {}).json().value("token_type"), "Bearer");  // not a token call
    EXPECT_EQ(errorOf([&] { http.get(fake.url("/huge")); }), "Google sent an answer larger than 64 MiB; it was refused.");
    http.download(fake.url("/file"), folder.file("file.bin"));  // files have no cap
    EXPECT_EQ(QFileInfo(folder.file("file.bin")).size(), 70 * 1024);
}

TEST_F(Transfer, ChunkedAnswersAreCountedAsTheyArriveAndRefusedAtTheCap) {
    // Answers without a Content-Length: the cap holds on the bytes themselves as they arrive.
    struct Case {
        const char* name;
        CallKind kind;
        qint64 size;  // bytes in the answer; 0: a small answer that fits
        const char* error;
    };
    const Case cases[] = {
        {"token of 100 KB", CallKind::SignIn, 100 * 1000, "Google sent an answer larger than 64 KiB; it was refused."},
        {"token of 1 MB", CallKind::SignIn, 1000 * 1000, "Google sent an answer larger than 64 KiB; it was refused."},
        {"token of 10 MB", CallKind::SignIn, 10 * 1000 * 1000, "Google sent an answer larger than 64 KiB; it was refused."},
        {"token that fits", CallKind::SignIn, 0, ""},
        {"API answer of 70 MB", CallKind::Api, 70 * 1000 * 1000, "Google sent an answer larger than 64 MiB; it was refused."},
        {"API answer of 100 MB", CallKind::Api, 100 * 1000 * 1000, "Google sent an answer larger than 64 MiB; it was refused."},
        {"API answer that fits", CallKind::Api, 0, ""},
    };
    HttpClient http("Google");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.route("POST", "/chunked", [&c](const FakeRequest&) {
            FakeResponse r = FakeResponse::text(R"({"access_token":")", 200, "application/json");
            if (c.size == 0) r.body += QByteArray(2000, 'a') + R"(","token_type":"Bearer"})";
            r.chunkedSize = c.size > 0 ? c.size : r.body.size();
            return r;
        });
        HttpResponse answer;
        const QString error = errorOf([&] { answer = http.postForm(fake.url("/chunked"), {}, {}, c.kind); });
        EXPECT_EQ(error, c.error);
        if (c.size == 0) EXPECT_EQ(answer.json().value("token_type"), "Bearer");
    }
}

namespace {

// An HTTP/1.1 server in its own process that answers every request with a chunked JSON body of the
// size its path gives (/chunked/<bytes>), made chunk by chunk as the client reads: it never holds
// the body, so this process's memory is the client's alone.
class ChunkedServer {
public:
    ChunkedServer() {
        process_.setProgram(QStringLiteral("/usr/bin/python3"));
        process_.setArguments({QStringLiteral("-u"), QStringLiteral("-c"), QString::fromUtf8(kScript)});
        process_.start();
        if (process_.waitForReadyRead(10000)) port_ = process_.readLine().trimmed().toInt();
    }
    ~ChunkedServer() {
        process_.kill();
        process_.waitForFinished(5000);
    }
    QUrl url(qint64 size) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/chunked/%2").arg(port_).arg(size));
    }
    int port() const { return port_; }

private:
    static constexpr const char* kScript = R"PY(
import socket, sys, threading
def serve(conn):
    try:
        data = b''
        while b'\r\n\r\n' not in data:
            more = conn.recv(65536)
            if not more: return
            data += more
        head, _, rest = data.partition(b'\r\n\r\n')
        lines = head.split(b'\r\n')
        size = int(lines[0].split()[1].rsplit(b'/', 1)[1])
        length = 0
        for line in lines[1:]:
            name, _, value = line.partition(b':')
            if name.strip().lower() == b'content-length': length = int(value)
        while len(rest) < length:
            more = conn.recv(65536)
            if not more: return
            rest += more
        conn.sendall(b'HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n'
                     b'Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n')
        first = b'{"access_token":"'
        filler = b'a' * 65536
        conn.sendall(b'%x\r\n%s\r\n' % (len(first), first))
        sent = len(first)
        while sent < size:
            n = min(len(filler), size - sent)
            conn.sendall(b'%x\r\n%s\r\n' % (n, filler[:n]))
            sent += n
        conn.sendall(b'0\r\n\r\n')
    except OSError:
        pass
    finally:
        conn.close()
server = socket.socket()
server.bind(('127.0.0.1', 0))
server.listen(8)
print(server.getsockname()[1], flush=True)
while True:
    conn, _ = server.accept()
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
)PY";
    QProcess process_;
    int port_ = 0;
};

// This process's peak resident memory in KiB since the last reset (Linux).
qint64 peakKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Starts counting the peak anew from the memory in use now (freed memory handed back first, so
// that what an earlier case left in the heap cannot hide this case's growth).
void resetPeak() {
    malloc_trim(0);
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly)) refs.write("5");
}

}  // namespace

TEST_F(Transfer, ChunkedAnswersOverTheCapKeepMemoryBounded) {
    // The answer comes from another process, made as it is read: whatever its size, the client
    // holds little more than its cap before it refuses the answer, with a body sent or without.
    ChunkedServer server;
    ASSERT_GT(server.port(), 0);
    constexpr qint64 kSignInCapKiB = 64, kApiCapKiB = 64 * 1024, kRoomKiB = 8 * 1024;
    struct Case {
        const char* name;
        const char* verb;
        CallKind kind;
        qint64 size;
        qint64 capKiB;
    };
    const Case cases[] = {
        {"token of 10 MB", "POST", CallKind::SignIn, 10LL * 1000 * 1000, kSignInCapKiB},
        {"API answer of 100 MB to a GET", "GET", CallKind::Api, 100LL * 1000 * 1000, kApiCapKiB},
        {"API answer of 1 GB to a GET", "GET", CallKind::Api, 1000LL * 1000 * 1000, kApiCapKiB},
        {"API answer of 100 MB to a POST", "POST", CallKind::Api, 100LL * 1000 * 1000, kApiCapKiB},
        {"API answer of 1 GB to a POST", "POST", CallKind::Api, 1000LL * 1000 * 1000, kApiCapKiB},
    };
    HttpClient http("Google");
    http.get(server.url(10));  // the network machinery is set up before counting
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetPeak();
        const qint64 before = peakKiB();
        ASSERT_GT(before, 0);
        const QString error = errorOf([&] {
            if (QByteArray(c.verb) == "GET") {
                http.get(server.url(c.size), {}, c.kind);
            } else {
                http.postForm(server.url(c.size), {{"grant_type", "refresh_token"}}, {}, c.kind);
            }
        });
        const qint64 growth = peakKiB() - before;
        std::printf("[ memory   ] %s: peak grew %lld KiB\n", c.name, static_cast<long long>(growth));
        EXPECT_EQ(error, QStringLiteral("Google sent an answer larger than %1; it was refused.")
                             .arg(c.capKiB == kSignInCapKiB ? "64 KiB" : "64 MiB"));
        EXPECT_LT(growth, c.capKiB + kRoomKiB);
    }
}

TEST_F(Transfer, CancelClosesTheConnectionAndThrowsCancelled) {
    const QString path = file("holiday.jpg", 8 * 1024 * 1024);
    fake.route("PUT", "/upload", [](const FakeRequest&) { return FakeResponse::json({}); },
               FakeHttpServer::Body::Count);
    fake.setBodyObserver([](const FakeRequest&, qint64 received, qint64) {
        if (received > 1024 * 1024 && WaitTask::current()) WaitTask::current()->cancel();
    });
    HttpClient http("Google");
    QString shown;
    {
        WaitTask task("Uploading holiday.jpg");
        EXPECT_THROW(http.uploadFile("PUT", fake.url("/upload"), path, "image/jpeg"), CancelledError);
        shown = task.shownText();
        // A cancelled task makes no further calls.
        EXPECT_THROW(http.get(fake.url("/upload")), CancelledError);
    }
    EXPECT_EQ(shown, "Uploading holiday.jpg");
    ASSERT_TRUE(waitUntil([&] { return !fake.cutRequests().isEmpty(); }, 5000));
    EXPECT_LT(fake.cutRequests().at(0).bodySize, 8 * 1024 * 1024);
    EXPECT_TRUE(fake.requests().isEmpty());  // the fake never saw a whole upload
}

TEST_F(Transfer, ABatchStopsAfterTheItemInProgress) {
    const QString path = file("p.jpg", 2 * 1024 * 1024);
    fake.routePrefix("PUT", "/upload/", [](const FakeRequest&) { return FakeResponse::json({}); },
                     FakeHttpServer::Body::Count);
    fake.setBodyObserver([](const FakeRequest& r, qint64 received, qint64) {
        if (r.path == "/upload/2" && received > 512 * 1024) WaitTask::current()->cancel();
    });
    HttpClient http("Google");
    QStringList done, texts;
    WaitBatch batch(5, "Uploading");
    try {
        for (int i = 1; i <= 5; ++i) {
            batch.next(QStringLiteral("photo %1.jpg").arg(i));
            texts << batch.shownText();
            http.uploadFile("PUT", fake.url(QStringLiteral("/upload/%1").arg(i)), path, "image/jpeg");
            done << QString::number(i);
        }
        FAIL() << "the batch did not stop";
    } catch (const CancelledError&) {
    }
    EXPECT_EQ(done, QStringList({"1", "2"}));
    EXPECT_EQ(texts, QStringList({"1 of 5: photo 1.jpg", "2 of 5: photo 2.jpg"}));
    EXPECT_EQ(fake.requests().size(), 2);
    EXPECT_EQ(fake.requests().at(1).bodySize, 2 * 1024 * 1024);
    EXPECT_TRUE(fake.cutRequests().isEmpty());
}

// A large upload (sent by libcurl) keeps the rules of every upload: the resumed range and its
// progress, the answer that may come after the idle timeout, error answers with the service's
// message, no plain http beyond loopback, and a cancel in the middle of the body.
TEST_F(Transfer, LargeUploadsKeepTheRulesOfEveryUpload) {
    const QString path = file("video.mp4", 3 * 1024 * 1024 + 5);
    fake.routePattern("PUT", "/session/(\\w+)", [](const FakeRequest& r) {
        if (r.captures.value(0) == "refused")
            return FakeResponse::json({{"error", QJsonObject{{"code", 403}, {"message", "Quota exceeded"}}}}, 403);
        FakeResponse answer = FakeResponse::json({{"id", "video-1"}});
        answer.delayMs = r.captures.value(0) == "slow" ? 900 : 0;
        return answer;
    });
    HttpClient http("YouTube");
    http.setTimeoutMs(400);
    http.setUploadAnswerMs(3000);
    UploadOptions o;
    o.large = true;
    o.offset = 1000000;
    o.contentRange = true;
    QList<qint64> done;
    o.progress = [&](qint64 d, qint64 total) {
        EXPECT_EQ(total, content.size());
        done << d;
    };
    EXPECT_EQ(http.uploadFile("PUT", fake.url("/session/slow"), path, "video/mp4", {{"Authorization", "Bearer t"}}, o)
                  .json()
                  .value("id"),
              "video-1");
    const FakeRequest& r = fake.requests().last();
    EXPECT_EQ(r.header("Content-Range"), QByteArray("bytes 1000000-") + QByteArray::number(content.size() - 1) + "/" +
                                             QByteArray::number(content.size()));
    EXPECT_EQ(r.header("Content-Type"), "video/mp4");
    EXPECT_EQ(r.bearerToken(), "t");
    EXPECT_TRUE(r.body == content.mid(1000000));
    ASSERT_FALSE(done.isEmpty());
    EXPECT_EQ(done.last(), content.size());
    for (int i = 1; i < done.size(); ++i) EXPECT_LE(done[i - 1], done[i]);

    o.offset = 0;
    o.contentRange = false;
    try {
        http.uploadFile("PUT", fake.url("/session/refused"), path, "video/mp4", {}, o);
        ADD_FAILURE() << "no error";
    } catch (const HttpError& e) {
        EXPECT_EQ(e.status(), 403);
        EXPECT_STREQ(e.what(), "YouTube answered with an error (HTTP 403): Quota exceeded");
    }
    EXPECT_FALSE(errorOf([&] { http.uploadFile("PUT", QUrl("http://upload.example.invalid/x"), path, {}, {}, o); })
                     .isEmpty());

    // Cancelled after the first megabyte of a body far larger than the socket buffers.
    const QString big = file("long.mp4", 64 * 1024 * 1024);
    fake.route("PUT", "/long", [](const FakeRequest&) { return FakeResponse::json({}); }, FakeHttpServer::Body::Count);
    fake.setBodyObserver([](const FakeRequest&, qint64 received, qint64) {
        if (received > 1024 * 1024 && WaitTask::current()) WaitTask::current()->cancel();
    });
    QElapsedTimer clock;
    clock.start();
    WaitTask task("Uploading long.mp4");
    EXPECT_THROW(http.uploadFile("PUT", fake.url("/long"), big, "video/mp4", {}, o), CancelledError);
    EXPECT_LT(clock.elapsed(), 3000);
    ASSERT_TRUE(waitUntil([&] { return !fake.cutRequests().isEmpty(); }, 5000));
    EXPECT_LT(fake.cutRequests().at(0).bodySize, 64 * 1024 * 1024);
}
