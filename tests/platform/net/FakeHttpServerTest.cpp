// The fake service that the cloud tests stand on: its routes and its view of request bodies.
#include "support/FakeHttpServer.h"
#include "platform/net/HttpClient.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace quillon;

namespace {

FakeResponse named(const QString& name, const FakeRequest& r) {
    return FakeResponse::json({{"route", name}, {"captures", r.captures.join(',')}});
}

}  // namespace

TEST(FakeHttpServer, ExactThenNewestPrefixOrPatternThenFallback) {
    test::writeTestConfig();
    FakeHttpServer fake;
    fake.route("GET", "/v1/mediaItems", [](const FakeRequest& r) { return named("list", r); });
    fake.routePrefix("GET", "/v1/", [](const FakeRequest& r) { return named("v1", r); });
    fake.routePattern("GET", "/v1/mediaItems/([^/:]+)", [](const FakeRequest& r) { return named("item", r); });
    fake.routePattern("POST", "/v1/albums/([^/:]+):(\\w+)", [](const FakeRequest& r) { return named("albumOp", r); });
    fake.routePrefix("", "/any/", [](const FakeRequest& r) { return named("anyMethod", r); });
    HttpClient http("Google");
    struct Case {
        QByteArray verb;
        const char* path;
        const char* route;
        const char* captures;
    } cases[] = {
        {"GET", "/v1/mediaItems", "list", ""},
        {"GET", "/v1/mediaItems/ABC", "item", "ABC"},
        {"GET", "/v1/mediaItems/ABC/more", "v1", ""},  // a pattern matches the whole path only
        {"GET", "/v1/albums", "v1", ""},
        {"POST", "/v1/albums/A1:batchAddMediaItems", "albumOp", "A1,batchAddMediaItems"},
        {"DELETE", "/any/thing", "anyMethod", ""},
        {"PUT", "/any/thing", "anyMethod", ""},
    };
    for (const Case& c : cases) {
        const HttpResponse r = http.sendBytes(c.verb, fake.url(c.path), "", "text/plain");
        EXPECT_EQ(r.json().value("route").toString(), c.route) << c.verb.constData() << " " << c.path;
        EXPECT_EQ(r.json().value("captures").toString(), c.captures) << c.path;
    }
    try {
        http.get(fake.url("/nowhere"));
        ADD_FAILURE() << "no 404";
    } catch (const HttpError& e) {
        EXPECT_EQ(e.status(), 404);
    }
    fake.setFallback([](const FakeRequest& r) { return named("fallback", r); });
    EXPECT_EQ(http.get(fake.url("/nowhere")).json().value("route").toString(), "fallback");
    EXPECT_EQ(fake.count("GET", "/nowhere"), 2);
}

TEST(FakeHttpServer, CountedBodiesAreMeasuredNotKept) {
    test::writeTestConfig();
    test::TempFolder folder;
    const QByteArray content(5 * 1024 * 1024 + 3, 'x');
    const QString path = folder.write("big.bin", content);
    FakeHttpServer fake;
    QList<qint64> seen;
    fake.setBodyObserver([&](const FakeRequest&, qint64 received, qint64 total) {
        EXPECT_EQ(total, content.size());
        seen << received;
    });
    fake.routePrefix("PUT", "/upload/", [](const FakeRequest& r) {
        return FakeResponse::json({{"size", double(r.bodySize)}, {"kept", r.body.size()}});
    }, FakeHttpServer::Body::Count);
    HttpClient http("Google");
    const QJsonObject got = http.uploadFile("PUT", fake.url("/upload/big.bin"), path, {}).json();
    EXPECT_EQ(got.value("size").toDouble(), double(content.size()));
    EXPECT_EQ(got.value("kept").toInt(), 0);
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.last(), content.size());
    EXPECT_TRUE(fake.requests().at(0).body.isEmpty());
    EXPECT_TRUE(fake.cutRequests().isEmpty());
}
