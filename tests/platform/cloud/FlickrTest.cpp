// Flickr's OAuth 1.0a sign-in against a fake that checks every signature.
#include "support/FakeCloudServices.h"
#include "platform/cloud/FlickrService.h"
#include "platform/core/BlockingWait.h"
#include "platform/net/Browser.h"
#include "platform/secrets/SecretStore.h"
#include "support/TestSupport.h"
#include "TestBrowser.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>

using namespace quillon;

namespace {

class Flickr : public ::testing::Test {
protected:
    void SetUp() override {
        test::writeTestConfig("[flickr]\nkey=0123456789abcdef0123456789abcdef\nbase_url=" + fake.baseUrl().toString() + "\n");
        SecretStore::instance().write("flickr/secret", "fedcba9876543210");
        flickr.loadApplicationCredentials();
        flickr.setCallback(0, false);
        QObject::connect(&flickr, &CloudService::connected, [this] { ++connectedCount; });
        QObject::connect(&flickr, &CloudService::authFailed, [this](const QString& m) { failures << m; });
    }

    FakeHttpServer fake;
    FakeFlickr provider{fake, "0123456789abcdef0123456789abcdef", "fedcba9876543210"};
    FlickrService flickr;
    test::TestBrowser browser;
    int connectedCount = 0;
    QStringList failures;
};

}  // namespace

TEST_F(Flickr, SignsInWithVerifiedSignaturesAndTestsTheToken) {
    flickr.doAuth();
    ASSERT_TRUE(waitUntil([&] { return connectedCount > 0 || !failures.isEmpty(); }, 5000));
    ASSERT_TRUE(failures.isEmpty()) << failures.join("\n").toStdString();
    EXPECT_EQ(provider.badSignatures(), 0);
    EXPECT_EQ(QUrlQuery(browser.opened.at(0)).queryItemValue("perms"), "delete");
    EXPECT_FALSE(flickr.tokens().accessToken.isEmpty());
    EXPECT_FALSE(flickr.tokens().accessTokenSecret.isEmpty());
    EXPECT_EQ(flickr.userId(), "12345678@N00");
    EXPECT_EQ(flickr.userName(), "quill test");

    EXPECT_TRUE(flickr.testTokens());
    EXPECT_EQ(flickr.call("flickr.test.login", {{"note", "a+b & c=d ~*"}}, true).value("stat").toString(), "ok");
    EXPECT_EQ(provider.badSignatures(), 0);

    // A token the service no longer knows: false. Refresh and logout stay local (Flickr offers neither).
    provider.expireAccessTokens();
    EXPECT_FALSE(flickr.testTokens());
    const int before = fake.requests().size();
    flickr.refreshAccess();
    flickr.logout();
    EXPECT_EQ(fake.requests().size(), before);
    EXPECT_TRUE(flickr.tokens().isEmpty());
    EXPECT_FALSE(flickr.testTokens());  // no token: no call either
    EXPECT_EQ(fake.requests().size(), before);
}

TEST_F(Flickr, AWrongSecretOrAForeignRedirectGivesNoToken) {
    flickr.setSecret("0000000000000000");
    try {
        flickr.doAuth();
        FAIL() << "no error";
    } catch (const HttpError& e) {
        EXPECT_EQ(e.status(), 401);
        EXPECT_TRUE(e.serviceMessage().contains("signature_invalid"));
    }
    EXPECT_FALSE(flickr.isAuthorizing());
    EXPECT_EQ(provider.badSignatures(), 1);

    flickr.loadApplicationCredentials();
    browser.acts = false;
    flickr.doAuth();
    QUrl forged(QStringLiteral("http://127.0.0.1:%1").arg(flickr.listeningPort()));
    forged.setQuery("oauth_token=72157-someone-else&oauth_verifier=x");
    EXPECT_EQ(browser.statusAtEnd(forged), 400);
    EXPECT_TRUE(flickr.isAuthorizing());
    browser.visit(browser.opened.last());
    ASSERT_TRUE(waitUntil([&] { return connectedCount > 0; }, 5000));
    EXPECT_EQ(fake.count("GET", "/services/oauth/access_token"), 1);
}
