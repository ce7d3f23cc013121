#include "support/FakeHttpServer.h"
#include "platform/net/HttpClient.h"
#include "platform/net/ServiceSettings.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QTcpServer>

using namespace quillon;

namespace {

QByteArray randomBytes(int size) {
    QByteArray b(size, Qt::Uninitialized);
    auto* gen = QRandomGenerator::global();
    for (int i = 0; i < size; ++i) b[i] = char(gen->bounded(256));
    return b;
}

class Transport : public ::testing::Test {
protected:
    void SetUp() override { test::writeTestConfig(); }
    QUrl at(const QString& path) const {
        QUrl u = fake.baseUrl();
        u.setPath(path);
        return u;
    }
    test::TempFolder folder;
    FakeHttpServer fake;
};

}  // namespace

TEST_F(Transport, GetAndPostCarryJsonHeadersAndTheUserAgent) {
    fake.route("GET", "/v1/albums", [](const FakeRequest& r) {
        return FakeResponse::json({{"albums", QJsonArray{QJsonObject{{"id", "a1"}}}},
                                   {"who", r.bearerToken()}});
    });
    fake.route("POST", "/v1/albums", [](const FakeRequest& r) {
        return FakeResponse::json({{"id", "new"}, {"title", r.json().value("album").toObject().value("title")}});
    });
    fake.route("POST", "/token", [](const FakeRequest& r) {
        return FakeResponse::json({{"grant", r.field("grant_type")}, {"note", r.field("note")}});
    });
    HttpClient http("Google");
    const HttpResponse got = http.get(at("/v1/albums"), bearer("tok-1"));
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.json().value("albums").toArray().at(0).toObject().value("id").toString(), "a1");
    EXPECT_EQ(got.json().value("who").toString(), "tok-1");
    EXPECT_EQ(fake.requests().at(0).header("User-Agent"), defaultUserAgent().toUtf8());

    const QJsonObject made =
        http.postJson(at("/v1/albums"), QJsonDocument(QJsonObject{{"album", QJsonObject{{"title", "Zoë & co"}}}})).json();
    EXPECT_EQ(made.value("title").toString(), "Zoë & co");
    EXPECT_TRUE(fake.requests().at(1).header("Content-Type").startsWith("application/json"));

    const QJsonObject posted =
        http.postForm(at("/token"), {{"grant_type", "authorization_code"}, {"note", "a+b & c=d"}}).json();
    EXPECT_EQ(posted.value("grant").toString(), "authorization_code");
    EXPECT_EQ(posted.value("note").toString(), "a+b & c=d");
}

TEST_F(Transport, UserAgentAndTimeoutComeFromTheSettings) {
    test::writeTestConfig("[net]\nuser_agent=QuillonTest/1.0\ntimeout_seconds=7\n");
    HttpClient http;
    EXPECT_EQ(http.userAgent(), "QuillonTest/1.0");
    EXPECT_EQ(http.timeoutMs(), 7000);
    fake.route("GET", "/ua", [](const FakeRequest&) { return FakeResponse::json({}); });
    http.get(at("/ua"));
    EXPECT_EQ(fake.requests().at(0).header("User-Agent"), "QuillonTest/1.0");
}

TEST_F(Transport, UploadsStreamTheFileAsBodyOrMultipartPart) {
    const QByteArray content = randomBytes(3 * 1024 * 1024 + 17);
    const QString path = folder.write("photo one.jpg", content);
    fake.route("POST", "/v1/uploads", [](const FakeRequest&) {
        return FakeResponse::text("upload-token-1");
    });
    fake.route("POST", "/services/upload/", [&](const FakeRequest& r) {
        const QByteArray type = r.header("Content-Type");
        EXPECT_TRUE(type.startsWith("multipart/form-data; boundary=")) << type.constData();
        const QByteArray boundary = "--" + type.mid(type.indexOf("boundary=") + 9).replace('"', "");
        EXPECT_TRUE(r.body.contains("Content-Disposition: form-data; name=\"title\"\r\n\r\nMy title\r\n"));
        EXPECT_TRUE(r.body.contains("name=\"photo\"; filename=\"photo one.jpg\""));
        const int start = r.body.indexOf("\r\n\r\n", r.body.indexOf("name=\"photo\"")) + 4;
        const int end = r.body.indexOf("\r\n" + boundary, start);
        EXPECT_EQ(QCryptographicHash::hash(r.body.mid(start, end - start), QCryptographicHash::Sha256),
                  QCryptographicHash::hash(content, QCryptographicHash::Sha256));
        return FakeResponse::text("<rsp stat=\"ok\"><photoid>42</photoid></rsp>", 200, "text/xml");
    });
    HttpClient http("Google");
    const HttpResponse raw = http.uploadFile("POST", at("/v1/uploads"), path, "application/octet-stream",
                                             {{"X-Goog-Upload-Protocol", "raw"}});
    EXPECT_EQ(raw.body, "upload-token-1");
    const FakeRequest& up = fake.requests().at(0);
    EXPECT_EQ(up.header("Content-Length").toLongLong(), content.size());
    EXPECT_EQ(up.header("X-Goog-Upload-Protocol"), "raw");
    EXPECT_TRUE(up.body == content);

    const HttpResponse multi = http.postMultipart(
        at("/services/upload/"), {MultipartPart::text("title", "My title"),
                                  MultipartPart::file("photo", path, "image/jpeg")});
    EXPECT_TRUE(multi.body.contains("<photoid>42</photoid>"));

    EXPECT_THROW(http.uploadFile("POST", at("/v1/uploads"), folder.file("missing.jpg"), {}), std::runtime_error);
}

TEST_F(Transport, DownloadWritesTheFileOnlyWhenTheWholeBodyArrived) {
    const QByteArray content = randomBytes(2 * 1024 * 1024 + 5);
    fake.route("GET", "/photo.jpg", [&](const FakeRequest&) { return FakeResponse::text(content, 200, "image/jpeg"); });
    fake.route("GET", "/gone.jpg", [](const FakeRequest&) {
        return FakeResponse::json({{"error", QJsonObject{{"code", 404}, {"message", "Media item not found."}}}}, 404);
    });
    HttpClient http("Google");
    const QString target = folder.file("down.jpg");
    http.download(at("/photo.jpg"), target);
    EXPECT_TRUE(test::readFile(target) == content);

    const QString other = folder.file("other.jpg");
    try {
        http.download(at("/gone.jpg"), other);
        FAIL() << "no error";
    } catch (const HttpError& e) {
        EXPECT_EQ(e.status(), 404);
        EXPECT_EQ(e.serviceMessage(), "Media item not found.");
    }
    EXPECT_FALSE(QFileInfo::exists(other));
    EXPECT_THROW(http.download(at("/photo.jpg"), folder.file("no/such/folder/x.jpg")), std::runtime_error);
}

TEST_F(Transport, ErrorStatusGivesTheServiceMessage) {
    struct Case {
        const char* body;
        int status;
        const char* message;
    } cases[] = {
        {R"({"error":"invalid_grant","error_description":"Bad Request: code was already redeemed"})", 400,
         "Bad Request: code was already redeemed"},
        {R"({"error":{"code":403,"message":"The caller does not have permission","status":"PERMISSION_DENIED"}})", 403,
         "The caller does not have permission"},
        {R"({"data":{"error":"Invalid client_id","request":"/3/account/me"},"success":false,"status":403})", 403,
         "Invalid client_id"},
        {R"({"stat":"fail","code":98,"message":"Invalid auth token"})", 401, "Invalid auth token"},
        {"oauth_problem=signature_invalid", 401, "oauth_problem=signature_invalid"},
        {"<html><body>Server Error</body></html>", 500, ""},
    };
    HttpClient http("Flickr");
    int n = 0;
    for (const Case& c : cases) {
        const QString path = QStringLiteral("/case%1").arg(n++);
        fake.route("GET", path, [c](const FakeRequest&) { return FakeResponse::text(c.body, c.status); });
        try {
            http.get(at(path));
            ADD_FAILURE() << "no error for " << c.body;
        } catch (const HttpError& e) {
            EXPECT_EQ(e.status(), c.status);
            EXPECT_EQ(e.serviceMessage(), QString::fromUtf8(c.message)) << c.body;
            const QString text = QString::fromUtf8(e.what());
            EXPECT_TRUE(text.startsWith(QStringLiteral("Flickr answered with an error (HTTP %1)").arg(c.status)))
                << e.what();
            EXPECT_TRUE(text.contains(QString::fromUtf8(c.message)));
        }
    }
}

TEST_F(Transport, SilenceAndUnreachableServicesEndInClearErrors) {
    fake.route("GET", "/slow", [](const FakeRequest&) { return FakeResponse::silent(); });
    HttpClient http("YouTube");
    http.setTimeoutMs(300);
    try {
        http.get(at("/slow"));
        FAIL() << "no timeout";
    } catch (const HttpError&) {
        FAIL() << "a timeout is not an HTTP error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "YouTube did not answer within 1 seconds.");
    }

    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    try {
        http.get(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort)));
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("Could not reach YouTube: ")) << e.what();
    }
}

TEST(TransportRules, PlainHttpOnlyToLoopback) {
    struct Case {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://oauth2.googleapis.com/token", true}, {"http://127.0.0.1:8080/x", true},
        {"http://127.5.6.7/x", true},                  {"http://localhost:99/x", true},
        {"http://[::1]:99/x", true},                   {"http://oauth2.googleapis.com/token", false},
        {"http://10.0.0.1/x", false},                  {"ftp://127.0.0.1/x", false},
    };
    for (const Case& c : cases) {
        if (c.allowed)
            EXPECT_NO_THROW(checkTransportAllowed(QUrl(c.url))) << c.url;
        else
            EXPECT_THROW(checkTransportAllowed(QUrl(c.url)), std::runtime_error) << c.url;
    }
}

TEST(TransportRules, BaseUrlMovesEveryAddressOfTheServiceKeepingItsPath) {
    test::writeTestConfig("[google]\nbase_url=http://127.0.0.1:4321/fake/\n");
    EXPECT_EQ(serviceUrl("google", "https://oauth2.googleapis.com/token").toString(),
              "http://127.0.0.1:4321/fake/token");
    EXPECT_EQ(serviceUrl("google", "https://accounts.google.com/o/oauth2/v2/auth?x=1").toString(),
              "http://127.0.0.1:4321/fake/o/oauth2/v2/auth?x=1");
    EXPECT_EQ(serviceUrl("flickr", "https://www.flickr.com/services/oauth/request_token").toString(),
              "https://www.flickr.com/services/oauth/request_token");
}

// A header value that would end its line early never reaches the wire, whatever it came from (an
// etag, a token, an upload address a service gave, the settings) and whichever transport sends it.
TEST_F(Transport, HeaderValuesWithLineBreaksOrNulNeverReachTheWire) {
    const QString photo = folder.write("photo.jpg", QByteArray(40000, 'p'));
    const QString video = folder.write("clip.mp4", QByteArray(300000, 'v'));
    const QString oddName = folder.write("a\r\nX-Injected: 1.jpg", QByteArray(1000, 'q'));
    fake.setFallback([](const FakeRequest&) { return FakeResponse::json({{"ok", true}}); }, FakeHttpServer::Body::Keep);
    const QByteArray etag = "\"3f\"\r\nX-Injected: 1";
    struct Case {
        const char* name;
        std::function<void(HttpClient&)> call;
        bool sent;  // the request goes out (with the bad part made harmless)
    };
    UploadOptions large;
    large.large = true;
    const QList<Case> cases{
        {"etag in If-Match, GET", [&](HttpClient& h) { h.get(at("/item"), {{"If-Match", etag}}); }, false},
        {"etag in If-Match, PATCH",
         [&](HttpClient& h) { h.sendJson("PATCH", at("/item"), QJsonDocument(QJsonObject{{"a", 1}}), {{"If-Match", etag}}); },
         false},
        {"bare LF", [&](HttpClient& h) { h.get(at("/item"), {{"If-None-Match", "\"x\"\nX-Injected: 1"}}); }, false},
        {"bare CR", [&](HttpClient& h) { h.get(at("/item"), {{"If-None-Match", "\"x\"\rX-Injected: 1"}}); }, false},
        {"NUL", [&](HttpClient& h) { h.get(at("/item"), {{"If-None-Match", QByteArray("\"x\"\0X-Injected: 1", 17)}}); }, false},
        {"token", [&](HttpClient& h) { h.get(at("/item"), bearer("ya29.abc\r\nX-Injected: 1")); }, false},
        {"header name", [&](HttpClient& h) { h.get(at("/item"), {{"X-A\r\nX-Other", "1"}}); }, false},
        {"form post", [&](HttpClient& h) { h.postForm(at("/token"), {{"a", "b"}}, {{"X-Session", etag}}); }, false},
        {"upload (Qt)",
         [&](HttpClient& h) { h.uploadFile("PUT", at("/upload"), photo, "image/jpeg", {{"X-Upload-Content-Type", etag}}); },
         false},
        {"upload (libcurl)",
         [&](HttpClient& h) { h.uploadFile("PUT", at("/upload"), video, "video/mp4", {{"X-Upload-Content-Type", etag}}, large); },
         false},
        {"content type",
         [&](HttpClient& h) { h.sendBytes("POST", at("/item"), "x", "text/plain\r\nX-Injected: 1"); }, false},
        {"multipart part type",
         [&](HttpClient& h) {
             h.postMultipart(at("/upload"), {MultipartPart::file("photo", photo, "image/jpeg\r\nX-Injected: 1")});
         },
         false},
        // A file name is the user's: it goes out with the line break made harmless.
        {"multipart file name",
         [&](HttpClient& h) { h.postMultipart(at("/upload"), {MultipartPart::file("photo", oddName, "image/jpeg")}); },
         true},
        // An upload address a service handed over, with a line break in it.
        {"upload address (Qt)",
         [&](HttpClient& h) {
             h.uploadFile("PUT", QUrl(at("/upload").toString() + "?upload_id=1\r\nX-Injected: 1"), photo, "image/jpeg");
         },
         true},
        {"upload address (libcurl)",
         [&](HttpClient& h) {
             h.uploadFile("PUT", QUrl(at("/upload").toString() + "?upload_id=1\r\nX-Injected: 1"), video, "video/mp4",
                          {}, large);
         },
         true},
    };
    for (const Case& c : cases) {
        fake.clearLog();
        HttpClient http("Google");
        const QString error = test::messageOf([&] { c.call(http); });
        for (const FakeRequest& r : fake.requests()) {
            EXPECT_TRUE(r.header("X-Injected").isEmpty()) << c.name;
            EXPECT_FALSE(r.body.contains("\r\nX-Injected")) << c.name;
        }
        if (c.sent) {
            EXPECT_TRUE(error.isEmpty()) << c.name << ": " << error.toStdString();
            EXPECT_EQ(fake.requests().size(), 1) << c.name;
        } else {
            EXPECT_TRUE(fake.requests().isEmpty()) << c.name;
            EXPECT_TRUE(error.startsWith("The request to Google was not sent: its header")) << c.name << ": "
                                                                                            << error.toStdString();
            EXPECT_FALSE(error.contains("X-Injected")) << c.name;  // the value is never shown
        }
    }
    // The user agent (from the settings) is held to the same rule.
    HttpClient fromSettings("Google");
    fromSettings.setUserAgent("Quillon/1.0\r\nX-Injected: 1");
    fake.clearLog();
    EXPECT_TRUE(test::messageOf([&] { fromSettings.get(at("/item")); }).contains("not sent"));
    EXPECT_TRUE(fake.requests().isEmpty());
}

// Once a request's body is sent, only an upload waits longer for its answer: a token call or an
// API call with a body gets the silence of timeout_seconds, not the whole call deadline.
TEST_F(Transport, ASilentAnswerToACallWithABodyEndsAfterTheTimeout) {
    test::writeTestConfig("[net]\ntimeout_seconds=1\ncall_seconds=30\nupload_answer_seconds=30\n");
    fake.setFallback([](const FakeRequest&) { return FakeResponse::silent(); });
    const QList<QPair<const char*, std::function<void(HttpClient&)>>> calls{
        {"token call", [&](HttpClient& h) { h.postForm(at("/token"), {{"grant_type", "refresh_token"}}, {}, CallKind::SignIn); }},
        {"form call", [&](HttpClient& h) { h.postForm(at("/revoke"), {{"token", "x"}}); }},
        {"JSON call", [&](HttpClient& h) { h.sendJson("PATCH", at("/item"), QJsonDocument(QJsonObject{{"a", 1}})); }},
        {"bytes call", [&](HttpClient& h) { h.sendBytes("PUT", at("/session"), {}, {}); }},
    };
    for (const auto& [name, call] : calls) {
        HttpClient http("Microsoft");
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(test::messageOf([&] { call(http); }), "Microsoft did not answer within 1 seconds.") << name;
        EXPECT_LT(clock.elapsed(), 4000) << name;
    }
}
