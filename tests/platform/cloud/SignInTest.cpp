// Sign-in of every OAuth 2 family against its fake: browser hook -> authorisation page -> redirect
// to the loopback listener -> code exchange -> events; then token test, refresh, logout, cancel.
#include "platform/cloud/FacebookService.h"
#include "support/FakeCloudServices.h"
#include "platform/cloud/GoogleService.h"
#include "platform/cloud/ImgurService.h"
#include "platform/cloud/LinkedInService.h"
#include "platform/cloud/MicrosoftService.h"
#include "platform/core/BlockingWait.h"
#include "platform/ui/AuthorizeWindow.h"
#include "platform/ui/ErrorGuard.h"
#include "platform/ui/ProgressWindow.h"
#include "support/ProgressCancel.h"
#include "support/ScriptedDialogs.h"

#include <QLineEdit>
#include "platform/net/Browser.h"
#include "platform/secrets/SecretStore.h"
#include "support/TestSupport.h"
#include "TestBrowser.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QSettings>
#include <QTcpServer>
#include <QTimer>

using namespace quillon;
using Fam = FakeOAuth2Provider::Family;

namespace {

struct FamilyCase {
    const char* name;
    Fam family;
    const char* section;
    std::function<std::unique_ptr<OAuth2Service>()> make;
    QStringList scopes;
    bool pkce;
    bool refreshes;  // the service hands out refresh tokens
    bool revokes;    // logout reaches the service
};

void PrintTo(const FamilyCase& c, std::ostream* os) { *os << c.name; }

std::vector<FamilyCase> families() {
    return {
        {"Google", Fam::Google, "google", [] { return std::make_unique<GoogleService>(); },
         {"https://www.googleapis.com/auth/userinfo.profile", "https://www.googleapis.com/auth/photoslibrary.appendonly"},
         true, true, true},
        {"Microsoft", Fam::Microsoft, "microsoft", [] { return std::make_unique<MicrosoftService>(); },
         {"User.Read", "Contacts.ReadWrite"}, true, true, false},
        {"LinkedIn", Fam::LinkedIn, "linkedin", [] { return std::make_unique<LinkedInService>(); },
         {"openid", "profile", "w_member_social"}, false, true, true},
        {"Imgur", Fam::Imgur, "imgur", [] { return std::make_unique<ImgurService>(); }, {}, false, true, false},
        {"Facebook", Fam::Facebook, "facebook", [] { return std::make_unique<FacebookService>(); },
         {"user_posts", "user_photos"}, false, false, true},
    };
}

using Browser = test::TestBrowser;

QUrl redirectOf(const QUrl& page) {
    return QUrl(QUrlQuery(page).queryItemValue("redirect_uri", QUrl::FullyDecoded));
}

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

class SignIn : public ::testing::TestWithParam<FamilyCase> {
protected:
    void SetUp() override {
        const FamilyCase& c = GetParam();
        test::writeTestConfig(QStringLiteral("[%1]\nkey=client-123\nbase_url=%2\n")
                                  .arg(c.section, fake.baseUrl().toString()));
        SecretStore::instance().write(QString(c.section) + "/secret", "s3cr+t/=");
        provider = std::make_unique<FakeOAuth2Provider>(fake, c.family, "client-123", "s3cr+t/=");
        service = c.make();
        service->loadApplicationCredentials();
        service->setScopes(c.scopes);
        service->setCallback(0, true);
        QObject::connect(service.get(), &CloudService::receivedAccessToken, [this] { events << "received"; });
        QObject::connect(service.get(), &CloudService::connected, [this] { events << "connected"; });
        QObject::connect(service.get(), &CloudService::authFailed, [this](const QString& m) { failures << m; });
        // The "Authorize" window follows the client as a service window wires it.
        QObject::connect(service.get(), &CloudService::authorizationStarted, &authorize, &AuthorizeWindow::showFor);
        QObject::connect(service.get(), &CloudService::authorizationEnded, &authorize, &AuthorizeWindow::dismiss);
        QObject::connect(&authorize, &AuthorizeWindow::cancelled, service.get(), &CloudService::cancelAuth);
    }
    bool signIn() {
        service->doAuth();
        return waitUntil([this] { return events.contains("connected") || !failures.isEmpty(); }, 5000) &&
               failures.isEmpty();
    }
    // Lets the event loop run a while (for things that must not happen).
    void settle(int ms = 200) { waitUntil([] { return false; }, ms); }

    test::TempFolder folder;
    AuthorizeWindow authorize;
    FakeHttpServer fake;
    std::unique_ptr<FakeOAuth2Provider> provider;
    std::unique_ptr<OAuth2Service> service;
    Browser browser;
    QStringList events;
    QStringList failures;
};

}  // namespace

TEST_P(SignIn, CompletesThroughTheLoopbackAndKeepsTheTokensSecret) {
    const FamilyCase& c = GetParam();
    ASSERT_TRUE(signIn()) << failures.join("\n").toStdString();
    EXPECT_EQ(events, (QStringList{"received", "connected"}));
    EXPECT_EQ(fake.count("GET", provider->authorizePath()), 1);
    EXPECT_FALSE(service->isAuthorizing());
    EXPECT_EQ(authorize.windowTitle(), "Authorize");
    EXPECT_EQ(authorize.CloseBtn->text(), "Close");
    EXPECT_EQ(authorize.size(), QSize(900, 600));
    EXPECT_FALSE(authorize.isVisible());

    // The page asked for: loopback redirect, state, PKCE where the service takes it.
    ASSERT_EQ(browser.opened.size(), 1);
    const QUrl page = browser.opened.at(0);
    EXPECT_EQ(redirectOf(page).host(), "127.0.0.1");
    EXPECT_FALSE(QUrlQuery(page).queryItemValue("state").isEmpty());
    EXPECT_EQ(!provider->lastChallenge().isEmpty(), c.pkce);
    if (c.family == Fam::Microsoft) {
        EXPECT_TRUE(provider->lastScope().split(' ').contains("offline_access"));
    }
    if (c.family == Fam::Facebook) {
        EXPECT_EQ(provider->lastScope(), "user_posts,user_photos");
    }

    EXPECT_TRUE(provider->isValidAccessToken(service->tokens().accessToken));
    // The browser's last page: the program has the answer and finishes the sign-in itself.
    ASSERT_TRUE(waitUntil([this] { return !browser.finalPages.isEmpty(); }, 3000));
    EXPECT_TRUE(browser.finalPages.last().contains("received your sign-in and finishes it"))
        << browser.finalPages.last().toStdString();
    EXPECT_FALSE(browser.finalPages.last().contains("complete"));
    EXPECT_EQ(!service->tokens().refreshToken.isEmpty(), c.refreshes);
    for (const FakeRequest& r : fake.requests()) {
        EXPECT_FALSE(r.query.toString().contains("ya29")) << "a token in an address";
    }

    // Saved: the value is in the secret store, not in the token file.
    service->persistTokens().setKey(folder.file("tokens.ini"));
    service->saveTokens();
    EXPECT_FALSE(test::readFile(folder.file("tokens.ini")).contains("ya29"));
    EXPECT_TRUE(SecretStore::instance().readOr(service->persistTokens().secretName()).contains("ya29"));

    auto again = c.make();
    again->loadApplicationCredentials();
    again->setScopes(c.scopes);
    again->persistTokens().setKey(folder.file("tokens.ini"));
    again->loadTokens();
    EXPECT_EQ(again->tokens(), service->tokens());
    EXPECT_TRUE(again->testTokens());
}

TEST_P(SignIn, TestRefreshAndLogoutFollowTheService) {
    const FamilyCase& c = GetParam();
    ASSERT_TRUE(signIn());
    const QString tokenPath = provider->tokenPath();
    EXPECT_TRUE(service->testTokens());

    provider->expireAccessTokens();
    EXPECT_FALSE(service->testTokens());
    const int exchanges = fake.count("POST", tokenPath);
    service->refreshAccess();
    EXPECT_EQ(fake.count("POST", tokenPath), exchanges + (c.refreshes ? 1 : 0));
    EXPECT_EQ(service->testTokens(), c.refreshes);

    // A refresh the service refuses is silent.
    if (c.refreshes) {
        const Tokens good = service->tokens();
        Tokens t = good;
        t.refreshToken = "1//revoked";
        service->setTokens(t);
        EXPECT_NO_THROW(service->refreshAccess());
        EXPECT_EQ(service->tokens(), t);
        service->setTokens(good);
    }
    const QString access = service->tokens().accessToken;
    const int before = fake.requests().size();
    service->logout();
    EXPECT_TRUE(service->tokens().isEmpty());
    if (c.revokes) {
        EXPECT_FALSE(provider->isValidAccessToken(access));
    } else {
        EXPECT_EQ(fake.requests().size(), before);  // nothing to revoke: local only
    }

    const int after = fake.requests().size();
    EXPECT_NO_THROW(service->logout());  // no token: nothing at all
    EXPECT_FALSE(service->testTokens());
    EXPECT_EQ(fake.requests().size(), after);
}

TEST_P(SignIn, ConnectRunsTheWholeProtocol) {
    const FamilyCase& c = GetParam();
    service->persistTokens().setKey(folder.file("svc.ini"));
    service->setKey("");
    try {
        service->connectService();
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Missing application key");
    }
    EXPECT_TRUE(browser.opened.isEmpty());

    // No stored tokens: sign in.
    service->loadApplicationCredentials();
    browser.acts = false;
    EXPECT_EQ(service->connectService(), ConnectResult::SigningIn);
    EXPECT_TRUE(service->isAuthorizing());
    EXPECT_TRUE(events.isEmpty());
    browser.visit(browser.opened.last());
    ASSERT_TRUE(waitUntil([&] { return events.contains("connected"); }, 5000));
    service->saveTokens();

    // Stored and valid: connected at once, no sign-in.
    events.clear();
    EXPECT_EQ(service->connectService(), ConnectResult::Connected);
    EXPECT_EQ(events, QStringList{"connected"});
    EXPECT_EQ(browser.opened.size(), 1);

    // Expired: refreshed where the service can, else a new sign-in.
    provider->expireAccessTokens();
    events.clear();
    service->connectService();
    EXPECT_EQ(events.contains("connected"), c.refreshes);
    EXPECT_EQ(service->isAuthorizing(), !c.refreshes);
    service->cancelAuth();
}

TEST_P(SignIn, AnAccessTokenThatExpiresDuringTheSessionIsRenewedOnceBelowTheCall) {
    const FamilyCase& c = GetParam();
    ASSERT_TRUE(signIn());
    service->persistTokens().setKey(folder.file("tokens.ini"));
    service->saveTokens();
    QStringList lost;
    QObject::connect(service.get(), &CloudService::signInNeeded, [&](const QString& m) { lost << m; });
    // An API that takes only the provider's live tokens, refusing others as Google does.
    QStringList seen;
    const auto checked = [&](const FakeRequest& r) {
        seen << r.bearerToken();
        if (!provider->isValidAccessToken(r.bearerToken()))
            return FakeResponse::json({{"error", QJsonObject{{"code", 401}, {"status", "UNAUTHENTICATED"},
                                                             {"message", "Request had invalid authentication credentials."}}}},
                                      401);
        return FakeResponse::json({{"kind", "drive#about"}});
    };
    fake.route("GET", "/api/about", checked);
    fake.route("PUT", "/api/upload", checked, FakeHttpServer::Body::Count);
    const auto call = [&] { return service->http().get(fake.url("/api/about"), bearer(service->tokens().accessToken)); };
    const int refreshes = provider->refreshCount();

    provider->expireAccessTokens();
    if (!c.refreshes) {  // nothing to renew with: the refusal stands
        EXPECT_TRUE(test::messageOf(call).contains("(HTTP 401)"));
        EXPECT_EQ(provider->refreshCount(), refreshes);
        EXPECT_TRUE(lost.isEmpty());
        return;
    }
    // Answered 401: one renewal, the call repeated with the new token, which is kept.
    const QString old = service->tokens().accessToken;
    EXPECT_EQ(call().status, 200);
    EXPECT_EQ(provider->refreshCount(), refreshes + 1);
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen.at(0), old);
    EXPECT_EQ(seen.at(1), service->tokens().accessToken);
    EXPECT_TRUE(provider->isValidAccessToken(service->tokens().accessToken));
    auto again = c.make();
    again->persistTokens().setKey(folder.file("tokens.ini"));
    again->loadTokens();
    EXPECT_EQ(again->tokens().accessToken, service->tokens().accessToken);
    // Headers made before the renewal still carry the old token: they go out with the new one.
    seen.clear();
    EXPECT_EQ(service->http().get(fake.url("/api/about"), bearer(old)).status, 200);
    EXPECT_EQ(seen, QStringList{service->tokens().accessToken});

    // A streamed upload refused for its token is sent again whole.
    const QString video = folder.write("clip.bin", QByteArray(300 * 1024, 'v'));
    provider->expireAccessTokens();
    fake.clearLog();
    EXPECT_EQ(service->http().uploadFile("PUT", fake.url("/api/upload"), video, "video/mp4",
                                        bearer(service->tokens().accessToken)).status,
              200);
    ASSERT_EQ(fake.requests().size(), 3);  // the refused upload, the renewal, the upload again
    EXPECT_EQ(fake.requests().at(2).bodySize, 300 * 1024);

    // Past the expiry its token answer gave: renewed before the call goes out.
    provider->accessLifetimeSeconds = 1;
    provider->expireAccessTokens();
    test::messageOf(call);  // renews to a token that lives a second
    provider->accessLifetimeSeconds = 3599;
    waitUntil([] { return false; }, 2100);
    seen.clear();
    const int before = provider->refreshCount();
    EXPECT_EQ(call().status, 200);
    EXPECT_EQ(provider->refreshCount(), before + 1);
    EXPECT_EQ(seen.size(), 1);

    // Refused: "<service> needs you to sign in again", once, and the window is told.
    provider->revokeGrants();
    seen.clear();
    const int beforeRefusal = provider->refreshCount();
    EXPECT_EQ(test::messageOf(call), QString(c.name) + " needs you to sign in again");
    EXPECT_EQ(provider->refreshCount(), beforeRefusal + 1);
    EXPECT_EQ(seen.size(), 1);
    EXPECT_EQ(lost, QStringList{QString(c.name) + " needs you to sign in again"});

    // The connect protocol keeps its own steps: a refused refresh there starts the sign-in.
    lost.clear();
    browser.acts = false;
    EXPECT_EQ(service->connectService({}), ConnectResult::SigningIn);
    EXPECT_TRUE(lost.isEmpty());
    service->cancelAuth();
}

TEST_P(SignIn, ARenewedTokenRefusedAgainIsNotRenewedTwice) {
    const FamilyCase& c = GetParam();
    ASSERT_TRUE(signIn());
    fake.route("GET", "/api/never", [](const FakeRequest&) {
        return FakeResponse::json({{"error", QJsonObject{{"code", "InvalidAuthenticationToken"},
                                                         {"message", "Access token validation failure."}}}},
                                  401);
    });
    const int refreshes = provider->refreshCount();
    const QString text = test::messageOf(
        [&] { service->http().get(fake.url("/api/never"), bearer(service->tokens().accessToken)); });
    EXPECT_TRUE(text.contains("(HTTP 401)")) << text.toStdString();
    EXPECT_EQ(provider->refreshCount(), refreshes + (c.refreshes ? 1 : 0));
    EXPECT_EQ(fake.count("GET", "/api/never"), c.refreshes ? 2 : 1);
}

// The service's tokens go into an Authorization header: a token answer whose token holds a control
// character (a line break among them) or a byte outside visible ASCII is an answer without a token,
// at sign-in and at a renewal, and nothing of it reaches a request.
TEST_P(SignIn, ATokenWithControlOrNonAsciiCharactersIsNoToken) {
    const FamilyCase& c = GetParam();
    const QStringList forged{"ya29.ok\r\nX-Injected: 1", "ya29.ok\nX-Injected: 1", "ya29.ok\rX-Injected: 1",
                             QStringLiteral("ya29.ok") + QChar(0) + "x", "ya29.ok\tx", "ya29.ok\x01x",
                             "ya29.ok\x7fx", QStringLiteral("ya29.\u00f6k")};
    for (const QString& token : forged) {
        provider->nextAccessToken = token;
        failures.clear();
        events.clear();
        EXPECT_FALSE(signIn()) << token.toStdString();
        EXPECT_EQ(failures, QStringList{QString(c.name) + " gave no access token."}) << token.toStdString();
        EXPECT_TRUE(service->tokens().accessToken.isEmpty());
    }
    if (c.refreshes) {
        QStringList lost;
        QObject::connect(service.get(), &CloudService::signInNeeded, [&](const QString& m) { lost << m; });
        fake.route("GET", "/api/about", [&](const FakeRequest& r) {
            if (provider->isValidAccessToken(r.bearerToken())) return FakeResponse::json({{"kind", "drive#about"}});
            return FakeResponse::json({{"error", QJsonObject{{"code", 401}, {"message", "Invalid Credentials"}}}}, 401);
        });
        for (const QString& token : forged) {
            service->setTokens(provider->grant(c.scopes.join(' ')));
            provider->expireAccessTokens();
            provider->nextAccessToken = token;
            lost.clear();
            EXPECT_EQ(test::messageOf([&] { service->http().get(fake.url("/api/about"), bearer(service->tokens().accessToken)); }),
                      QString(c.name) + " needs you to sign in again")
                << token.toStdString();
            EXPECT_EQ(lost.size(), 1);
            EXPECT_FALSE(service->tokens().accessToken.contains(token));
        }
    }
    for (const FakeRequest& r : fake.requests()) EXPECT_TRUE(r.header("X-Injected").isEmpty()) << r.path.toStdString();
}

// Two calls in flight when the token expires (the second started during the first one's wait):
// one refresh grant, which both use; a service that rotates refresh tokens has nothing to refuse.
// When the service refuses the renewal, one message says so.
TEST_P(SignIn, CallsInFlightShareOneRenewal) {
    const FamilyCase& c = GetParam();
    if (!c.refreshes) GTEST_SKIP() << "no refresh tokens";
    ASSERT_TRUE(signIn());
    QStringList lost;
    QObject::connect(service.get(), &CloudService::signInNeeded, [&](const QString& m) { lost << m; });
    QStringList seen;
    fake.route("GET", "/api/about", [&](const FakeRequest& r) {
        seen << r.bearerToken();
        if (provider->isValidAccessToken(r.bearerToken())) return FakeResponse::json({{"kind", "drive#about"}});
        return FakeResponse::json({{"error", QJsonObject{{"code", 401}, {"message", "Invalid Credentials"}}}}, 401);
    });
    const auto call = [&] { return service->http().get(fake.url("/api/about"), bearer(service->tokens().accessToken)); };
    const auto expire = [&] {
        Tokens t = service->tokens();
        t.expiry = QDateTime::currentDateTimeUtc().addSecs(-5);
        service->setTokens(t);
        provider->expireAccessTokens();
    };
    provider->tokenDelayMs = 400;  // the second call starts while the grant is out

    // Both calls expired before they went out.
    struct Run {
        QStringList errors;
        int ok = 0;
    };
    const auto race = [&] {
        ScopedScriptedDialogs dialogs;
        Run run;
        QTimer::singleShot(100, [&] {
            if (runGuarded([&] { call(); })) ++run.ok;
        });
        if (runGuarded([&] { call(); })) ++run.ok;
        waitUntil([] { return false; }, 600);
        run.errors = dialogs->texts("error");
        return run;
    };
    expire();
    int refreshes = provider->refreshCount();
    Run run = race();
    EXPECT_EQ(provider->refreshCount(), refreshes + 1);
    EXPECT_EQ(run.ok, 2);
    EXPECT_TRUE(run.errors.isEmpty()) << run.errors.join('|').toStdString();
    EXPECT_TRUE(lost.isEmpty());
    EXPECT_TRUE(provider->isValidRefreshToken(service->tokens().refreshToken));
    EXPECT_EQ(seen.size(), 2);
    for (const QString& t : seen) EXPECT_EQ(t, service->tokens().accessToken);

    // The service refuses: one grant, one message, the window told once.
    expire();
    provider->revokeGrants();
    refreshes = provider->refreshCount();
    run = race();
    EXPECT_EQ(provider->refreshCount(), refreshes + 1);
    EXPECT_EQ(run.ok, 0);
    EXPECT_EQ(run.errors, QStringList{QString(c.name) + " needs you to sign in again"});
    EXPECT_EQ(lost, QStringList{QString(c.name) + " needs you to sign in again"});
}

// Cancel pressed while a refresh grant is out that the service has already acted on (a rotating
// service has dropped the old refresh token): the answer is kept, the call ends as cancelled, and
// the next renewal works.
TEST_P(SignIn, CancelDuringARenewalKeepsItsAnswer) {
    const FamilyCase& c = GetParam();
    if (!c.refreshes) GTEST_SKIP() << "no refresh tokens";
    ASSERT_TRUE(signIn());
    service->persistTokens().setKey(folder.file("tokens.ini"));
    QStringList lost;
    QObject::connect(service.get(), &CloudService::signInNeeded, [&](const QString& m) { lost << m; });
    fake.route("GET", "/api/about", [&](const FakeRequest& r) {
        if (provider->isValidAccessToken(r.bearerToken())) return FakeResponse::json({{"kind", "drive#about"}});
        return FakeResponse::json({{"error", QJsonObject{{"code", 401}, {"message", "Invalid Credentials"}}}}, 401);
    });
    const auto call = [&] { return service->http().get(fake.url("/api/about"), bearer(service->tokens().accessToken)); };
    Tokens t = service->tokens();
    t.expiry = QDateTime::currentDateTimeUtc().addSecs(-5);
    service->setTokens(t);
    provider->expireAccessTokens();
    provider->tokenDelayMs = 800;

    ProgressDisplay display(50);
    WaitDisplay::install(&display);
    const int refreshes = provider->refreshCount();
    {
        CancelWhenShown user(display, QString("Waiting for %1").arg(c.name));
        EXPECT_THROW(call(), CancelledError);
        EXPECT_TRUE(user.pressed());
    }
    WaitDisplay::install(nullptr);
    EXPECT_EQ(provider->refreshCount(), refreshes + 1);
    EXPECT_EQ(fake.count("GET", "/api/about"), 0);  // the call itself never went out
    EXPECT_TRUE(provider->isValidRefreshToken(service->tokens().refreshToken));
    EXPECT_TRUE(provider->isValidAccessToken(service->tokens().accessToken));
    auto again = c.make();
    again->persistTokens().setKey(folder.file("tokens.ini"));
    again->loadTokens();
    EXPECT_EQ(again->tokens().refreshToken, service->tokens().refreshToken);

    // Signed in still: the next call goes out, and a later renewal is granted.
    provider->tokenDelayMs = 0;
    EXPECT_EQ(call().status, 200);
    provider->expireAccessTokens();
    EXPECT_EQ(call().status, 200);
    EXPECT_EQ(provider->refreshCount(), refreshes + 2);
    EXPECT_TRUE(lost.isEmpty());
}

// A token endpoint that takes the request and never answers: the sign-in, and a renewal, fail after
// [net] timeout_seconds, not after the whole call deadline.
TEST_P(SignIn, ASilentTokenEndpointFailsAfterTheTimeout) {
    const FamilyCase& c = GetParam();
    ASSERT_TRUE(signIn());
    const Tokens signedIn = service->tokens();
    test::writeTestConfig(QStringLiteral("[%1]\nkey=client-123\nbase_url=%2\n[net]\ntimeout_seconds=1\ncall_seconds=30\n"
                                         "upload_answer_seconds=30\n")
                              .arg(c.section, fake.baseUrl().toString()));
    service = c.make();
    service->loadApplicationCredentials();
    service->setScopes(c.scopes);
    service->setCallback(0, true);
    QObject::connect(service.get(), &CloudService::connected, [this] { events << "connected"; });
    QObject::connect(service.get(), &CloudService::authFailed, [this](const QString& m) { failures << m; });
    fake.route("POST", provider->tokenPath(), [](const FakeRequest&) { return FakeResponse::silent(); });
    const QString expected = QString(c.name) + " did not answer within 1 seconds.";

    QElapsedTimer clock;
    clock.start();
    events.clear();
    EXPECT_FALSE(signIn());
    EXPECT_EQ(failures, QStringList{expected});
    EXPECT_LT(clock.elapsed(), 4000);
    if (!c.refreshes) return;
    fake.route("GET", "/api/about", [](const FakeRequest&) {
        return FakeResponse::json({{"error", QJsonObject{{"code", 401}, {"message", "Invalid Credentials"}}}}, 401);
    });
    service->setTokens(signedIn);
    clock.restart();
    EXPECT_EQ(test::messageOf([&] { service->http().get(fake.url("/api/about"), bearer(signedIn.accessToken)); }), expected);
    EXPECT_LT(clock.elapsed(), 4000);
}

TEST_P(SignIn, ForgedOrRefusedRedirectsGiveNoToken) {
    browser.acts = false;
    service->doAuth();
    const QUrl page = browser.opened.at(0);
    QUrl forged = redirectOf(page);
    forged.setQuery("code=4/0forged&state=not-the-state");
    EXPECT_EQ(browser.statusAtEnd(forged), 400);
    settle();
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(fake.count("POST", provider->tokenPath()), 0);
    EXPECT_TRUE(service->isAuthorizing());  // still waiting for the real answer

    browser.visit(page);
    ASSERT_TRUE(waitUntil([&] { return events.contains("connected"); }, 5000));
    EXPECT_EQ(fake.count("POST", provider->tokenPath()), 1);

    // The user refuses on the service's page.
    events.clear();
    provider->denyNext = true;
    service->doAuth();
    browser.visit(browser.opened.last());
    ASSERT_TRUE(waitUntil([&] { return !failures.isEmpty(); }, 5000));
    EXPECT_TRUE(failures.at(0).contains("denied")) << failures.at(0).toStdString();
    EXPECT_TRUE(events.isEmpty());
    EXPECT_FALSE(service->isAuthorizing());
}

TEST_P(SignIn, PendingSignInIsCancelledByCloseNewSignInDisconnectAndOwner) {
    browser.acts = false;
    const quint16 port = freePort();
    service->setCallback(port, false);

    // Close in the "Authorize" window.
    service->doAuth();
    EXPECT_EQ(service->listeningPort(), port);
    EXPECT_TRUE(authorize.isVisible());
    EXPECT_EQ(authorize.Address->text(), browser.opened.last().toString(QUrl::FullyEncoded));
    authorize.CloseBtn->click();
    EXPECT_FALSE(service->isAuthorizing());
    EXPECT_FALSE(authorize.isVisible());

    // A new sign-in: the first one's answer is refused, the second's is taken.
    service->doAuth();
    const QUrl first = browser.opened.last();
    service->doAuth();
    const QUrl second = browser.opened.last();
    EXPECT_EQ(browser.statusAtEnd(first), 400);
    settle();
    EXPECT_TRUE(events.isEmpty());
    browser.visit(second);
    ASSERT_TRUE(waitUntil([&] { return events.contains("connected"); }, 5000));
    EXPECT_EQ(events.count("connected"), 1);

    // Disconnect (clearTokens) and the owner window closing.
    events.clear();
    service->doAuth();
    service->clearTokens();
    EXPECT_FALSE(service->isAuthorizing());
    QDialog owner;
    service->setOwnerWindow(&owner);
    owner.show();
    service->doAuth();
    owner.reject();  // a dialog's close hides it
    EXPECT_FALSE(service->isAuthorizing());
    browser.visit(browser.opened.last());
    settle();
    EXPECT_TRUE(events.isEmpty());
}

TEST_P(SignIn, CallbackPortInUseIsAClearError) {
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, 0));
    service->setCallback(other.serverPort(), true);
    try {
        service->doAuth();
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("port %1 is already in use").arg(other.serverPort())))
            << e.what();
    }
    EXPECT_FALSE(service->isAuthorizing());
    EXPECT_TRUE(browser.opened.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Families, SignIn, ::testing::ValuesIn(families()),
                         [](const ::testing::TestParamInfo<FamilyCase>& i) { return std::string(i.param.name); });

TEST(GoogleTokens, ATokenMissingAScopeOrForAnotherClientFailsTheTest) {
    FakeHttpServer fake;
    test::writeTestConfig("[google]\nkey=client-123\nbase_url=" + fake.baseUrl().toString() + "\n");
    SecretStore::instance().write("google/secret", "sec");
    FakeOAuth2Provider provider(fake, Fam::Google, "client-123", "sec");
    provider.grantedScopes = {"https://www.googleapis.com/auth/contacts"};
    Browser browser;
    GoogleService google;
    google.loadApplicationCredentials();
    google.setScopes({"https://www.googleapis.com/auth/contacts"});
    google.doAuth();
    ASSERT_TRUE(waitForSignal(&google, &CloudService::connected, 5000));
    EXPECT_TRUE(google.testTokens());

    google.setScopes({"https://www.googleapis.com/auth/contacts", "https://www.googleapis.com/auth/calendar"});
    EXPECT_FALSE(google.testTokens());  // a token saved by a window with other scopes
    google.setScopes({"https://www.googleapis.com/auth/contacts"});
    google.setKey("another-client");
    EXPECT_FALSE(google.testTokens());
}

TEST(FacebookGraphVersion, ComesFromTheSettingAndDefaultsToV26) {
    const struct {
        const char* config;
        const char* version;
    } cases[] = {
        {"", "v26.0"},
        {"[facebook]\ngraph_version=\n", "v26.0"},
        {"[facebook]\ngraph_version=v27.0\n", "v27.0"},
    };
    for (const auto& c : cases) {
        test::writeTestConfig(c.config);
        EXPECT_EQ(facebookGraphVersion(), c.version) << c.config;
        FacebookService service;
        EXPECT_EQ(service.graphUrl("/me/albums").toString(),
                  QString("https://graph.facebook.com/%1/me/albums").arg(c.version));
    }
    // The sign-in and its fake follow the setting together.
    test::writeTestConfig("[facebook]\ngraph_version=v27.0\n");
    FakeHttpServer fake;
    FakeOAuth2Provider provider(fake, Fam::Facebook, "c", "s");
    EXPECT_EQ(provider.authorizePath(), "/v27.0/dialog/oauth");
    EXPECT_EQ(provider.tokenPath(), "/v27.0/oauth/access_token");
}
