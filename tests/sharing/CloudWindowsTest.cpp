// The cloud windows' connect, disconnect and close against fake services on 127.0.0.1, with a test
// browser that plays the user granting access.
#include "app/AppWindows.h"
#include "platform/cloud/FacebookService.h"
#include "support/FakeCloudServices.h"
#include "support/FakeFacebookGraph.h"
#include "support/FakeGoogleApis.h"
#include "platform/cloud/FlickrService.h"
#include "platform/cloud/GoogleService.h"
#include "platform/cloud/ImgurService.h"
#include "platform/cloud/LinkedInService.h"
#include "platform/cloud/TestBrowser.h"
#include "platform/core/BlockingWait.h"
#include "platform/secrets/SecretStore.h"
#include "platform/ui/AuthorizeWindow.h"
#include "platform/ui/Dialogs.h"
#include "sharing/CloudWindow.h"
#include "sharing/PrmptGoogle.h"
#include "sharing/PrmptImgur.h"
#include "sharing/PrmptLinkdIn.h"
#include "sharing/PrmptUTube.h"
#include "sharing/Prmptfacebk.h"
#include "sharing/Prmptflickr.h"
#include "shell/QuillonM.h"
#include "support/TestSupport.h"
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QUrlQuery>

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTcpServer>
#include <QTcpSocket>

#include <sys/stat.h>

using namespace quillon;
using Fam = FakeOAuth2Provider::Family;

namespace {

// The same key goes into the config's [flickr] section and into the FakeFlickr below, so the fake
// accepts the key the window reads.
const QString kFlickrKey = QStringLiteral("0123456789abcdef0123456789abcdef");

// Listens on port 0 so the system picks a free loopback port, then returns its number; the probe
// server is destroyed on return, which releases the port for a window to bind.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Every cloud window created as at start-up, in a fresh working folder, against one fake server
// that speaks for Google, Flickr, Facebook, LinkedIn and Imgur.
class CloudWindows : public ::testing::Test {
protected:
    // The config and the secrets are written before the windows are created, because the windows
    // read their settings when they are made. Both sides of each pair must match: the fake
    // providers below use the same client secret.
    void SetUp() override {
        writeConfig();
        // The four OAuth2 services share one secret, matching the FakeOAuth2Provider members.
        // Flickr has its own, matching FakeFlickr.
        for (const char* s : {"google", "facebook", "linkedin", "imgur"})
            SecretStore::instance().write(QString(s) + "/secret", "s3cr+t/=");
        SecretStore::instance().write("flickr/secret", "fedcba9876543210");
        // YouTube signs in through the Google provider, so its fake accepts exactly the access
        // tokens the Google fake considers valid.
        youtube.acceptToken = [this](const QString& t) { return google.isValidAccessToken(t); };
        createAppWindows();
    }
    // Runs before the members below are destroyed, so the windows go away while the fake server
    // and the working folder still exist.
    void TearDown() override { destroyAppWindows(); }

    // Quillon.ini with every service pointed at the fake; `without` names a section left without key.
    void writeConfig(const QString& without = {}, const QString& extra = {}) {
        // The log folder lies inside the temporary folder, which is where the request-log test
        // looks for "logs/Quillon Google.log".
        QString ini = "[net]\nlog_folder=" + folder.file("logs") + "\n";
        for (const char* s : {"google", "facebook", "linkedin", "imgur", "flickr"}) {
            ini += QStringLiteral("[%1]\nbase_url=%2\n").arg(s, fake.baseUrl().toString());
            // Flickr gets kFlickrKey and the others "client-123", the client id of the fake
            // providers. For example, writeConfig("imgur") writes an [imgur] section with base_url
            // and callback_port but no key line.
            if (without != s) ini += QStringLiteral("key=%1\n").arg(QString(s) == "flickr" ? kFlickrKey : "client-123");
            // Port 0 lets each sign-in listener take any free loopback port. Tests that need a
            // known port pass a [google] section through `extra`.
            ini += "callback_port=0\n";
            if (QString(s) == "google") ini += "photos_callback_port=0\nyoutube_callback_port=0\n";
        }
        test::writeTestConfig(ini + extra);
    }
    // A new run of the program: the windows created again from the settings.
    void restart() {
        // Destroying and recreating the windows makes them read the config and token files again.
        // This is how a changed key takes effect for windows that read it at creation.
        destroyAppWindows();
        createAppWindows();
    }
    void expireAccessTokens() {
        // Every fake expires its issued access tokens, so whichever service a window uses finds
        // its stored token expired. Flickr is a different fake type, so it is called on its own.
        for (auto* p : {&google, &facebook, &linkedin, &imgur}) p->expireAccessTokens();
        flickr.expireAccessTokens();
    }
    // Lets the event loop run a while (for things that must not happen).
    static void settle(int ms = 200) { waitUntil([] { return false; }, ms); }

    test::TempFolder folder;
    // Declared after `folder`, so it is built from a folder that already exists and is destroyed
    // before that folder is removed.
    test::ScopedWorkingFolder cwd{folder.path()};
    // Records the dialogs the windows show, instead of blocking on them; tests read them back by
    // kind with texts("error") or texts("information").
    ScopedScriptedDialogs dialogs;
    // Every fake below registers on this one server, so it must be declared, and thus constructed,
    // before them.
    FakeHttpServer fake;
    FakeOAuth2Provider google{fake, Fam::Google, "client-123", "s3cr+t/="};
    FakeOAuth2Provider facebook{fake, Fam::Facebook, "client-123", "s3cr+t/="};
    // What the Facebook window reads once connected.
    FakeFacebookGraph facebookGraph{fake, [this](const QString& t) { return facebook.isValidAccessToken(t); }};
    FakeOAuth2Provider linkedin{fake, Fam::LinkedIn, "client-123", "s3cr+t/="};
    FakeOAuth2Provider imgur{fake, Fam::Imgur, "client-123", "s3cr+t/="};
    FakeFlickr flickr{fake, kFlickrKey, "fedcba9876543210"};
    FakeYouTube youtube{fake, {}};  // the YouTube window lists its videos once connected
    // With `acts` set, the browser grants access on each page a window opens. With `acts` cleared,
    // it only records the page in `opened`.
    test::TestBrowser browser;
};

// The "Authorize" window of a window's client.
AuthorizeWindow* authorizeWindowOf(QWidget* window) { return window->findChild<AuthorizeWindow*>(); }

// The token file holds the keys but no token, and only its owner may read it.
void expectSafeTokenFile(const QString& path, const Tokens& tokens) {
    // An ASSERT in a void helper returns from the helper only; the calling test continues.
    ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask keeps only the permission bits; 0600 means the owner may read and write, and no one
    // else may do anything.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const QByteArray text = test::readFile(path);
    // Each token must be absent from the raw bytes of the file.
    for (const QString& v : {tokens.accessToken, tokens.refreshToken, tokens.accessTokenSecret}) {
        // Empty values are skipped, because an empty pattern would be found in any text.
        if (!v.isEmpty()) {
            EXPECT_FALSE(text.contains(v.toUtf8())) << "a token in clear in " << path.toStdString();
        }
    }
    QSettings ini(path, QSettings::IniFormat);
    // In place of the token, the file holds the marker "secret-store"; the value itself lives in
    // the SecretStore.
    EXPECT_EQ(ini.value("tokens/ACCESS_TOKEN").toString(), "secret-store");
    // The other key names must still be present, even with empty values.
    for (const char* key : {"AUTH_TOKEN", "ACCESS_TOKEN_SECRET", "AUTH_TOKEN_SECRET", "REFRESH_TOKEN", "EXTRA_DATA"})
        EXPECT_TRUE(ini.contains(QStringLiteral("tokens/") + key)) << key;
}

// A token file emptied by a disconnect or a close: no values, nothing left in the secret store.
void expectClearedTokenFile(const QString& path) {
    // Reading missing keys also yields "", so a deleted file passes these two checks too.
    QSettings ini(path, QSettings::IniFormat);
    EXPECT_EQ(ini.value("tokens/ACCESS_TOKEN").toString(), "");
    EXPECT_EQ(ini.value("tokens/REFRESH_TOKEN").toString(), "");
    // A TokenStore keyed by the same path gives the name under which that file's tokens would sit
    // in the SecretStore.
    TokenStore store;
    store.setKey(path);
    EXPECT_FALSE(SecretStore::instance().read(store.secretName()).has_value());
}

// --- the five windows of the connect pattern ------------------------------------------------------

struct WindowCase {
    // Used as the test name suffix and printed on failure.
    const char* name;
    const char* section;  // left without key for the empty-key case
    const char* tokenFile;
    // These are functions, not stored pointers, because restart() recreates the window globals;
    // each call fetches the current instance.
    QDialog* (*window)();
    QPushButton* (*connectButton)();
    // Google Photos, Flickr and YouTube have no remove button; their connect button's caption
    // toggles between "Connect" and "DisConnect".
    QPushButton* (*removeButton)();  // null: the caption toggles
    bool (*connected)();
    CloudService* (*client)();
    // The object name of a button the test adds to the window; connecting must enable it.
    const char* probe;       // a working control that connecting enables
    bool setsConnectionFlag; // the main window's CONNECTN_FLG
    bool refreshConnects;    // an expired token is refreshed without a sign-in
    bool closeClears;        // closing the connected window empties the token file
};

// gtest prints a parameter through this overload, so failure messages show the case name rather
// than raw bytes.
void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

// YouTube uses the "google" section, so its empty-key case removes Google's key. Flickr sets the
// connection flag and clears on close, but does not refresh. Facebook and LinkedIn do none of
// these three.
const WindowCase kWindows[] = {
    {"GooglePhotos", "google", "picasa.ini", []() -> QDialog* { return PrmptGoogle1; },
     [] { return PrmptGoogle1->PConnectBtn; }, []() -> QPushButton* { return nullptr; },
     [] { return PrmptGoogle1->connected(); }, []() -> CloudService* { return PrmptGoogle1->GooglePhotos1; },
     "PGetAlbBtn", true, true, true},
    {"Flickr", "flickr", "flickr.ini", []() -> QDialog* { return Prmptflickr1; },
     [] { return Prmptflickr1->ConnectBtn; }, []() -> QPushButton* { return nullptr; },
     [] { return Prmptflickr1->connected(); }, []() -> CloudService* { return Prmptflickr1->Flickr1; },
     "GetSetBtn", true, false, true},
    {"YouTube", "google", "youtube.ini", []() -> QDialog* { return PrmptUTube1; },
     [] { return PrmptUTube1->ConnectBtn; }, []() -> QPushButton* { return nullptr; },
     [] { return PrmptUTube1->connected(); }, []() -> CloudService* { return PrmptUTube1->YouTube1; },
     "GetVideos", true, true, true},
    {"Facebook", "facebook", "facebook.ini", []() -> QDialog* { return PrmptFacebk1; },
     [] { return PrmptFacebk1->ConnectBtn; }, [] { return PrmptFacebk1->btRemove; },
     [] { return PrmptFacebk1->Connected; }, []() -> CloudService* { return PrmptFacebk1->Facebook1; },
     "LoadFeedBtn", false, false, false},
    {"LinkedIn", "linkedin", "linkedin.ini", []() -> QDialog* { return PrmptLinkdIn1; },
     [] { return PrmptLinkdIn1->btConnect; }, [] { return PrmptLinkdIn1->btRemove; },
     [] { return PrmptLinkdIn1->Connected; }, []() -> CloudService* { return PrmptLinkdIn1->LinkedIn1; },
     "DefProf", false, false, false},
};

class ConnectPattern : public CloudWindows, public ::testing::WithParamInterface<WindowCase> {
protected:
    // Token files live in the temporary folder, which is also the working folder.
    QString tokenPath() const { return folder.file(GetParam().tokenFile); }
    // Clicks Connect and lets the browser grant access; true once the window is connected.
    bool connectWithSignIn() {
        GetParam().connectButton()->click();
        return waitUntil([] { return GetParam().connected(); }, 5000);
    }
    // Windows with a remove button disconnect through it. The others disconnect by clicking the
    // connect button again, whose caption then reads "DisConnect".
    void disconnect() {
        const WindowCase& c = GetParam();
        (c.removeButton() ? c.removeButton() : c.connectButton())->click();
    }
};

TEST_P(ConnectPattern, SignInConnectsEnablesTheControlsAndKeepsTheTokensSafe) {
    const WindowCase& c = GetParam();
    // The probe is added as a child of the window and starts disabled. Only the window's own
    // enabling after connect can turn it on.
    auto* probe = new QPushButton(c.window());
    probe->setObjectName(c.probe);
    probe->setEnabled(false);
    EXPECT_FALSE(Quillon1->CONNECTN_FLG);

    // On failure, any error dialog texts are printed to explain why.
    ASSERT_TRUE(connectWithSignIn()) << dialogs->texts("error").join("\n").toStdString();
    // Exactly one sign-in page, on the fake's loopback host, because base_url points there.
    EXPECT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(browser.opened.at(0).host(), "127.0.0.1");
    EXPECT_TRUE(probe->isEnabled());
    EXPECT_EQ(Quillon1->CONNECTN_FLG, c.setsConnectionFlag);
    // Windows with a remove button swap which of the two buttons is enabled; the toggle windows
    // change the caption instead.
    if (c.removeButton()) {
        EXPECT_FALSE(c.connectButton()->isEnabled());
        EXPECT_TRUE(c.removeButton()->isEnabled());
    } else {
        EXPECT_EQ(c.connectButton()->text(), "DisConnect");
    }
    EXPECT_FALSE(c.client()->isAuthorizing());
    EXPECT_FALSE(authorizeWindowOf(c.window())->isVisible());
    // A successful sign-in shows no dialog of any kind.
    EXPECT_TRUE(dialogs->shown().empty());
    expectSafeTokenFile(tokenPath(), c.client()->tokens());
}

// The requested permissions are read from the "scope" query of the one page opened.
TEST_F(CloudWindows, FacebookSignInAsksOnlyForThePermissionsWhoseDataTheWindowShows) {
    PrmptFacebk1->ConnectBtn->click();
    ASSERT_TRUE(waitUntil([] { return PrmptFacebk1->Connected; }, 5000));
    ASSERT_EQ(browser.opened.size(), 1);
    // The scope is comma-separated; comparing sets ignores order and duplicates.
    const QStringList asked =
        QUrlQuery(browser.opened.at(0)).queryItemValue("scope", QUrl::FullyDecoded).split(',', Qt::SkipEmptyParts);
    EXPECT_EQ(QSet<QString>(asked.begin(), asked.end()),
              (QSet<QString>{"public_profile", "user_posts", "user_photos", "user_location", "user_birthday",
                             "user_friends"}));
}

TEST_P(ConnectPattern, StoredTokensAreTestedAndRefreshedBeforeAnySignIn) {
    const WindowCase& c = GetParam();
    // This first connect leaves tokens in the file and one page in browser.opened.
    ASSERT_TRUE(connectWithSignIn());

    // Valid at the first test: the next run connects without a sign-in.
    restart();
    // With a valid stored token, the connect completes within the click. `connected` is checked at
    // once, and still only one page has been opened.
    c.connectButton()->click();
    EXPECT_TRUE(c.connected());
    EXPECT_EQ(browser.opened.size(), 1);

    // Expired: refreshed where the service and the window allow, else a sign-in.
    restart();
    // The fakes expire the tokens after restart, so the window loads tokens that are now stale.
    expireAccessTokens();
    c.connectButton()->click();
    // When refreshConnects is true, the refresh connects within the click with one page still.
    // Otherwise a second page opens, and the wait below covers its grant.
    EXPECT_EQ(c.connected(), c.refreshConnects);
    EXPECT_EQ(browser.opened.size(), c.refreshConnects ? 1 : 2);
    ASSERT_TRUE(waitUntil([&] { return c.connected(); }, 5000));
    EXPECT_TRUE(dialogs->shown().empty()) << dialogs->texts("error").join("\n").toStdString();
}

TEST_P(ConnectPattern, DisconnectEmptiesTheTokenFileAndTheNextConnectSignsIn) {
    const WindowCase& c = GetParam();
    ASSERT_TRUE(connectWithSignIn());
    // Disconnecting must empty the file and the secret store, so the next connect cannot reuse
    // anything.
    disconnect();
    EXPECT_FALSE(c.connected());
    if (c.removeButton()) {
        EXPECT_TRUE(c.connectButton()->isEnabled());
        EXPECT_FALSE(c.removeButton()->isEnabled());
    } else {
        EXPECT_EQ(c.connectButton()->text(), "Connect");
    }
    expectClearedTokenFile(tokenPath());

    ASSERT_TRUE(connectWithSignIn());
    // The second connect needed a new sign-in, so browser.opened now holds two pages.
    EXPECT_EQ(browser.opened.size(), 2);
}

TEST_P(ConnectPattern, ClosingTheWindowClearsTheTokensWhereThatWindowDoes) {
    const WindowCase& c = GetParam();
    ASSERT_TRUE(connectWithSignIn());
    // Kept before closing, to check that a window which keeps its tokens still stores them without
    // the values in clear.
    const Tokens kept = c.client()->tokens();
    c.window()->show();
    c.window()->close();
    // Windows that clear on close are disconnected afterwards; the others stay connected.
    EXPECT_EQ(c.connected(), !c.closeClears);
    if (c.closeClears) {
        EXPECT_EQ(c.connectButton()->text(), "Connect");
        expectClearedTokenFile(tokenPath());
    } else {
        expectSafeTokenFile(tokenPath(), kept);
    }
}

TEST_P(ConnectPattern, AnEmptyKeyGivesTheMessageAndStartsNothing) {
    const WindowCase& c = GetParam();
    // The config is rewritten without restart(). These windows therefore read the key at click
    // time, unlike Imgur, which reads it at creation.
    writeConfig(c.section);
    c.connectButton()->click();
    // Exactly one information dialog, with the no-key message. No page is opened and no token file
    // is written.
    EXPECT_EQ(dialogs->texts("information"), QStringList{kNoApplicationKeyMessage});
    EXPECT_TRUE(browser.opened.isEmpty());
    EXPECT_FALSE(c.connected());
    EXPECT_FALSE(QFileInfo::exists(tokenPath()));
    // The toggle windows still flip their caption to "DisConnect" though nothing started; a second
    // click brings back "Connect".
    if (!c.removeButton()) {
        EXPECT_EQ(c.connectButton()->text(), "DisConnect");
        c.connectButton()->click();
        EXPECT_EQ(c.connectButton()->text(), "Connect");
    }
}

// Each instance is named after its case, e.g. ConnectPattern.SignIn…/Flickr.
INSTANTIATE_TEST_SUITE_P(Windows, ConnectPattern, ::testing::ValuesIn(kWindows),
                         [](const ::testing::TestParamInfo<WindowCase>& i) { return std::string(i.param.name); });

// --- the connect routine's variants, on a bare Google client ----------------------------------------

struct PlanCase {
    const char* name;
    // When false, the Google section is written without a key before the connect.
    bool key;                  // an application key is set
    // Selects between an information message and a thrown "Missing application key" when there is
    // no key.
    bool emptyKeyMessage;
    // Whether `afterwards` still runs when there is no key. NoKeyMessageThenLoads expects the
    // event "after".
    bool afterwardsWithoutKey;
    // Whether a refreshed token is tested before it counts as connected. With false,
    // ExpiredRefreshedThenSignIn still refreshes (one POST) but ends in a sign-in.
    bool testAfterRefresh;
    bool storedTokens;         // a sign-in of an earlier run left tokens in the file
    bool expired;              // ... whose access token has expired since
    ConnectStart result;       // NoKey also stands for the error "Missing application key"
    const char* events;        // what ran, in order
    int signIns;               // browser pages opened by this connect
};

void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

// For example, StoredValid loads a valid file and connects with no page, running whenConnected and
// then afterwards ("connected after"). NoKeyError throws, so `result` keeps its preset NoKey and
// no event runs.
const PlanCase kPlans[] = {
    {"NoKeyMessage", false, true, false, true, false, false, ConnectStart::NoKey, "", 0},
    {"NoKeyMessageThenLoads", false, true, true, true, false, false, ConnectStart::NoKey, "after", 0},
    {"NoKeyError", false, false, false, true, false, false, ConnectStart::NoKey, "", 0},
    {"NothingStored", true, true, false, true, false, false, ConnectStart::SigningIn, "after", 1},
    {"StoredValid", true, true, false, true, true, false, ConnectStart::Connected, "connected after", 0},
    {"ExpiredRefreshedAndTested", true, true, false, true, true, true, ConnectStart::Connected, "connected after", 0},
    {"ExpiredRefreshedThenSignIn", true, true, false, false, true, true, ConnectStart::SigningIn, "after", 1},
};

class ConnectRoutine : public CloudWindows, public ::testing::WithParamInterface<PlanCase> {};

TEST_P(ConnectRoutine, RunsTheStepsItsPlanNames) {
    const PlanCase& c = GetParam();
    const QString file = folder.file("plan.ini");
    QDialog window;
    // A bare client on a local dialog, driven through startConnect without any of the app windows.
    GoogleService client(&window);
    client.setCallback(0, true);
    attachClient(client, &window);
    // A real sign-in with the browser acting writes tokens to plan.ini. They are then cleared in
    // memory, so startConnect can only find them in the file.
    if (c.storedTokens) {
        client.loadApplicationCredentials();
        loadTokensFrom(client, file);
        client.doAuth();
        ASSERT_TRUE(waitForSignal(&client, &CloudService::connected, 5000));
        client.saveTokens();
        client.setTokens({});
        if (c.expired) expireAccessTokens();
    }
    // Rewritten before startConnect, so the connect routine finds no Google key.
    if (!c.key) writeConfig("google");
    // From here on, pages are only recorded, so a sign-in stays open and isAuthorizing() can be
    // checked.
    browser.acts = false;
    // Baselines, so only pages and token POSTs caused by this connect are counted.
    const int pages = browser.opened.size();
    const int refreshes = fake.count("POST", google.tokenPath());

    QStringList events;
    ConnectPlan plan;
    plan.steps.tokenFile = file;
    plan.steps.testAfterRefresh = c.testAfterRefresh;
    plan.emptyKeyMessage = c.emptyKeyMessage;
    plan.afterwardsWithoutKey = c.afterwardsWithoutKey;
    plan.whenConnected = [&] { events << "connected"; };
    plan.afterwards = [&] { events << "after"; };
    // Preset, because a throw leaves `result` unassigned by startConnect.
    ConnectStart result = ConnectStart::NoKey;
    try {
        result = startConnect(client, plan, &window);
    } catch (const std::runtime_error& e) {
        EXPECT_FALSE(c.emptyKeyMessage);
        EXPECT_STREQ(e.what(), "Missing application key");
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(events.join(' '), c.events);
    EXPECT_EQ(browser.opened.size() - pages, c.signIns);
    EXPECT_EQ(client.isAuthorizing(), c.signIns > 0);
    // Only an expired stored token causes a POST to the token path. A sign-in here is never
    // granted, so it adds no POST.
    EXPECT_EQ(fake.count("POST", google.tokenPath()) - refreshes, c.expired ? 1 : 0);  // the refresh
    EXPECT_EQ(dialogs->texts("information"),
              !c.key && c.emptyKeyMessage ? QStringList{kNoApplicationKeyMessage} : QStringList{});
    // An open sign-in shows the Authorize window; cancelAuth hides it again.
    if (c.signIns) {
        EXPECT_TRUE(window.findChild<AuthorizeWindow*>()->isVisible());
        client.cancelAuth();
        EXPECT_FALSE(window.findChild<AuthorizeWindow*>()->isVisible());
    }
}

INSTANTIATE_TEST_SUITE_P(Plans, ConnectRoutine, ::testing::ValuesIn(kPlans),
                         [](const ::testing::TestParamInfo<PlanCase>& i) { return std::string(i.param.name); });

// --- the sign-in as the Google Photos window runs it ----------------------------------------------

using GooglePhotos = CloudWindows;

TEST_F(GooglePhotos, ARedirectWithAnotherStateIsRefusedAndTheListenerIsLoopbackOnly) {
    // The page is recorded but not granted, so the sign-in stays open while the listener is
    // probed.
    browser.acts = false;
    PrmptGoogle1->PConnectBtn->click();
    EXPECT_EQ(PrmptGoogle1->PConnectBtn->text(), "DisConnect");  // the sign-in is open, the window usable
    const quint16 port = PrmptGoogle1->GooglePhotos1->listeningPort();
    ASSERT_NE(port, 0);
    EXPECT_TRUE(authorizeWindowOf(PrmptGoogle1)->isVisible());

    // A callback to the real listener, but with a state the sign-in never issued. It must get HTTP
    // 400 and cause no token exchange.
    QUrl forged(QStringLiteral("http://127.0.0.1:%1/?code=4/0forged&state=guessed").arg(port));
    EXPECT_EQ(browser.statusAtEnd(forged), 400);
    settle();
    EXPECT_FALSE(PrmptGoogle1->connected());
    EXPECT_EQ(fake.count("POST", google.tokenPath()), 0);

    // Bound to 127.0.0.1 alone: another address of this machine finds nothing there.
    QTcpSocket other;
    other.connectToHost(QHostAddress("127.0.0.2"), port);
    EXPECT_FALSE(other.waitForConnected(2000));
    QTcpSocket own;
    own.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_TRUE(own.waitForConnected(2000));
    own.abort();

    // Visiting the real page delivers the grant with the right state, and the window connects.
    browser.visit(browser.opened.at(0));
    ASSERT_TRUE(waitUntil([] { return PrmptGoogle1->connected(); }, 5000));
    EXPECT_TRUE(Quillon1->CONNECTN_FLG);
}

TEST_F(GooglePhotos, DisconnectDuringASignInCancelsItAndTheNextSignInAloneCounts) {
    // A fixed port makes the second sign-in listen where the first did, so the first page's grant
    // reaches the second listener.
    const quint16 port = freePort();
    writeConfig({}, QStringLiteral("[google]\nphotos_callback_port=%1\n").arg(port));
    restart();
    browser.acts = false;
    PrmptGoogle1->PConnectBtn->click();
    EXPECT_EQ(PrmptGoogle1->GooglePhotos1->listeningPort(), port);
    PrmptGoogle1->PConnectBtn->click();  // DisConnect, still clickable
    EXPECT_FALSE(PrmptGoogle1->GooglePhotos1->isAuthorizing());
    EXPECT_EQ(PrmptGoogle1->PConnectBtn->text(), "Connect");

    PrmptGoogle1->PConnectBtn->click();
    ASSERT_EQ(browser.opened.size(), 2);
    // That grant carries the first, cancelled sign-in's state, so it is refused and nothing
    // connects.
    EXPECT_EQ(browser.statusAtEnd(browser.opened.at(0)), 400);  // the first grant lands on the second listener
    settle();
    EXPECT_FALSE(PrmptGoogle1->connected());
    browser.visit(browser.opened.at(1));
    ASSERT_TRUE(waitUntil([] { return PrmptGoogle1->connected(); }, 5000));
    // Only the second grant was exchanged, so the fake issued tokens once.
    EXPECT_EQ(google.issuedCount(), 1);
}

TEST_F(GooglePhotos, ClosingDuringASignInCancelsIt) {
    browser.acts = false;
    PrmptGoogle1->show();
    PrmptGoogle1->PConnectBtn->click();
    PrmptGoogle1->close();
    EXPECT_FALSE(PrmptGoogle1->GooglePhotos1->isAuthorizing());
    EXPECT_FALSE(authorizeWindowOf(PrmptGoogle1)->isVisible());
    EXPECT_EQ(PrmptGoogle1->PConnectBtn->text(), "Connect");
    // The status is not checked; the visit only delivers a grant after the cancel, which must lead
    // to no token POST.
    browser.statusAtEnd(browser.opened.at(0));
    settle();
    EXPECT_FALSE(PrmptGoogle1->connected());
    EXPECT_EQ(fake.count("POST", google.tokenPath()), 0);
}

TEST_F(GooglePhotos, ACallbackPortInUseIsReportedAndTheCaptionStays) {
    QTcpServer other;
    // A listener on an OS-chosen port. Its number, written as photos_callback_port, makes the
    // window's bind fail.
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, 0));
    writeConfig({}, QStringLiteral("[google]\nphotos_callback_port=%1\n").arg(other.serverPort()));
    restart();
    PrmptGoogle1->PConnectBtn->click();
    ASSERT_EQ(dialogs->texts("error").size(), 1);
    // The error must name the busy port. The caption returns to "Connect" and no page opens.
    EXPECT_TRUE(dialogs->texts("error").at(0).contains(QStringLiteral("port %1 is already in use").arg(other.serverPort())))
        << dialogs->texts("error").at(0).toStdString();
    EXPECT_EQ(PrmptGoogle1->PConnectBtn->text(), "Connect");
    EXPECT_TRUE(browser.opened.isEmpty());
}

TEST_F(GooglePhotos, ARefusedRefreshLeadsToASignIn) {
    PrmptGoogle1->PConnectBtn->click();
    ASSERT_TRUE(waitUntil([] { return PrmptGoogle1->connected(); }, 5000));
    // The refresh token is replaced with one the fake never issued, and saved to the file.
    // Expiring the access token then forces a refresh at the next connect.
    Tokens stale = PrmptGoogle1->GooglePhotos1->tokens();
    stale.refreshToken = "1//revoked";
    PrmptGoogle1->GooglePhotos1->setTokens(stale);
    PrmptGoogle1->GooglePhotos1->saveTokens();
    expireAccessTokens();

    restart();
    const int refreshes = fake.count("POST", google.tokenPath());
    PrmptGoogle1->PConnectBtn->click();
    // The refresh is tried once and refused. A sign-in follows as the second page, with no dialog
    // shown.
    EXPECT_EQ(fake.count("POST", google.tokenPath()), refreshes + 1);  // the refused refresh
    EXPECT_EQ(browser.opened.size(), 2);
    ASSERT_TRUE(waitUntil([] { return PrmptGoogle1->connected(); }, 5000));
    EXPECT_TRUE(dialogs->shown().empty());
}

TEST_F(GooglePhotos, CloseRevokesOnlyWhenNoOtherGoogleWindowHoldsATokenOfTheSameKey) {
    // The token field of each POST to /revoke, in the order the fake received them.
    auto revokes = [this] {
        QStringList tokens;
        for (const FakeRequest& r : fake.requests())
            if (r.method == "POST" && r.path == "/revoke") tokens << r.field("token");
        return tokens;
    };
    auto closeWindow = [](QDialog* w) {
        w->show();
        w->close();
    };
    // Alone: the token is revoked at Google, then the file emptied.
    PrmptGoogle1->PConnectBtn->click();
    ASSERT_TRUE(waitUntil([] { return PrmptGoogle1->connected(); }, 5000));
    const Tokens alone = PrmptGoogle1->GooglePhotos1->tokens();
    closeWindow(PrmptGoogle1);
    // The revoke sends the refresh token, and afterwards the access token is no longer valid
    // either.
    EXPECT_EQ(revokes(), QStringList{alone.refreshToken});
    EXPECT_FALSE(google.isValidAccessToken(alone.accessToken));
    expectClearedTokenFile(folder.file("picasa.ini"));
    EXPECT_TRUE(dialogs->shown().empty());

    // YouTube holds a token too: closing Google Photos forgets its own tokens here only, and
    // YouTube's access goes on.
    PrmptUTube1->ConnectBtn->click();
    ASSERT_TRUE(waitUntil([] { return PrmptUTube1->connected(); }, 5000));
    PrmptGoogle1->PConnectBtn->click();
    ASSERT_TRUE(waitUntil([] { return PrmptGoogle1->connected(); }, 5000));
    closeWindow(PrmptGoogle1);
    // Still only one revoke, because YouTube holds a Google token of the same key.
    EXPECT_EQ(revokes().size(), 1);
    expectClearedTokenFile(folder.file("picasa.ini"));
    const Tokens youTube = PrmptUTube1->YouTube1->tokens();
    EXPECT_TRUE(google.isValidAccessToken(youTube.accessToken));
    EXPECT_TRUE(PrmptUTube1->YouTube1->testTokens());

    // YouTube, now alone, revokes when it closes; a window without a token sends nothing.
    closeWindow(PrmptUTube1);
    // YouTube's close adds its refresh token as the second revoke.
    EXPECT_EQ(revokes(), (QStringList{alone.refreshToken, youTube.refreshToken}));
    expectClearedTokenFile(folder.file("youtube.ini"));
    // Google Photos holds no token now, so closing it sends nothing.
    closeWindow(PrmptGoogle1);
    EXPECT_EQ(revokes().size(), 2);
    EXPECT_TRUE(dialogs->shown().empty());
}

TEST_F(GooglePhotos, TheRequestLogHoldsNoTokenCodeOrSecret) {
    PrmptGoogle1->PConnectBtn->click();
    ASSERT_TRUE(waitUntil([] { return PrmptGoogle1->connected(); }, 5000));
    // Adds a tokeninfo request to the log, next to the token exchange made by the sign-in.
    PrmptGoogle1->GooglePhotos1->testTokens();
    const Tokens t = PrmptGoogle1->GooglePhotos1->tokens();

    const QString log = folder.file("logs/Quillon Google.log");
    const QByteArray text = test::readFile(log);
    EXPECT_TRUE(text.contains("POST http://127.0.0.1:" + QByteArray::number(fake.port()) + "/token -> HTTP 200"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("/tokeninfo"));
    // Neither the tokens, the client secret nor the code literal may appear in the log.
    for (const QString& secret : {t.accessToken, t.refreshToken, QStringLiteral("s3cr+t/="), QStringLiteral("4/0code")})
        EXPECT_FALSE(text.contains(secret.toUtf8())) << secret.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(log).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(RequestLog, AddressesLoseTheValuesThatCarrySecrets) {
    const struct {
        const char* url;
        const char* shown;
    } cases[] = {
        {"https://www.googleapis.com/oauth2/v3/tokeninfo?access_token=ya29.x&alt=json",
         "https://www.googleapis.com/oauth2/v3/tokeninfo?access_token=[redacted]&alt=json"},
        {"https://api.flickr.com/services/rest?method=flickr.test.login&oauth_token=72157-a&oauth_signature=abc%3D&api_key=k",
         "https://api.flickr.com/services/rest?method=flickr.test.login&oauth_token=[redacted]&oauth_signature=[redacted]&api_key=[redacted]"},
        {"http://user:pw@127.0.0.1:8888/?code=4/0abc&state=xyz", "http://127.0.0.1:8888/?code=[redacted]&state=xyz"},
        {"https://graph.facebook.com/v21.0/me/albums", "https://graph.facebook.com/v21.0/me/albums"},
    };
    // Examples: the values of access_token, oauth_token, oauth_signature, api_key and code become
    // [redacted], while state and alt stay. A user:pw part is dropped, and an address without a
    // query is unchanged.
    for (const auto& c : cases) EXPECT_EQ(redactedForLog(QUrl(c.url)), c.shown) << c.url;
}

// --- the Imgur window ------------------------------------------------------------------------------

using ImgurWindow = CloudWindows;

TEST_F(ImgurWindow, TwoClicksConnectAndDisconnect) {
    EXPECT_EQ(PrmptImgur1->windowTitle(), "Quillon - Imgur");
    EXPECT_FALSE(PrmptImgur1->ImgUploadBtn->isEnabled());
    EXPECT_FALSE(PrmptImgur1->ImgDwnLoadBtn->isEnabled());
    EXPECT_EQ(PrmptImgur1->StringGrid1->rowCount(), 0);
    // Imgur's token file name ends in ".INI".
    const QString path = folder.file("imgur.INI");

    // No stored tokens: the sign-in opens, the window reads "Disconnect" at once.
    PrmptImgur1->ImgConnectBtn->click();
    // The caption changes and upload is enabled at the click itself, before the grant arrives. The
    // file appears once the grant completes.
    EXPECT_EQ(PrmptImgur1->ImgConnectBtn->text(), "Disconnect");
    EXPECT_TRUE(PrmptImgur1->ImgUploadBtn->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(path); }, 5000));
    expectSafeTokenFile(path, PrmptImgur1->Imgur1->tokens());

    PrmptImgur1->ImgConnectBtn->click();
    EXPECT_EQ(PrmptImgur1->ImgConnectBtn->text(), "Connect");
    EXPECT_FALSE(PrmptImgur1->ImgUploadBtn->isEnabled());
    EXPECT_FALSE(PrmptImgur1->ImgDwnLoadBtn->isEnabled());
    // One click both disconnects and clears the file and the secret store, with only one page
    // opened overall.
    expectClearedTokenFile(path);
    EXPECT_EQ(browser.opened.size(), 1);
    EXPECT_TRUE(dialogs->shown().empty());
}

TEST_F(ImgurWindow, StoredTokensConnectWithoutSignInAndAMissingKeyIsAnError) {
    PrmptImgur1->ImgConnectBtn->click();
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(folder.file("imgur.INI")); }, 5000));
    restart();
    // Stored tokens connect after the restart with no new page and no open sign-in.
    PrmptImgur1->ImgConnectBtn->click();
    EXPECT_EQ(browser.opened.size(), 1);
    EXPECT_FALSE(PrmptImgur1->Imgur1->isAuthorizing());
    EXPECT_TRUE(imgur.isValidAccessToken(PrmptImgur1->Imgur1->tokens().accessToken));

    writeConfig("imgur");
    // Without restart() the old key would still be in use. The missing key then shows as an error
    // dialog rather than an information message.
    restart();  // the key is read when the window is created
    PrmptImgur1->ImgConnectBtn->click();
    EXPECT_EQ(dialogs->texts("error"), QStringList{"Missing application key"});
    EXPECT_EQ(PrmptImgur1->ImgConnectBtn->text(), "Connect");
    EXPECT_FALSE(PrmptImgur1->ImgUploadBtn->isEnabled());
}

// --- texts from services ----------------------------------------------------------------------------

TEST_F(CloudWindows, EveryLabelOfEveryWindowShowsItsTextAsPlainText) {
    int labels = 0;
    // Every QLabel in every app window must use plain text, so markup from a service is not
    // rendered.
    for (QWidget* window : appWindows())
        for (QLabel* label : window->findChildren<QLabel*>()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << window->objectName().toStdString() << "."
                                                          << label->objectName().toStdString();
            ++labels;
        }
    // More than 20 labels shows the loop actually ran over populated windows.
    EXPECT_GT(labels, 20);
    // An album title with markup is shown as typed.
    PrmptGoogle1->Label11->setText("<img src=\"https://tracker.example/x.png\"><b>Beach</b>");
    EXPECT_EQ(PrmptGoogle1->Label11->textFormat(), Qt::PlainText);
}

// --- token files at start --------------------------------------------------------------------------

TEST(TokenFiles, RemovingAFileAlsoForgetsWhatTheSecretStoreKeptForIt) {
    test::TempFolder folder;
    const QString path = folder.file("google.ini");
    TokenStore store;
    store.setKey(path);
    Tokens t;
    t.accessToken = "ya29.kept";
    // Saving puts the token into the SecretStore under the name derived from the path.
    store.save(t);
    ASSERT_TRUE(SecretStore::instance().read(store.secretName()).has_value());
    // Removing the file also removes that SecretStore entry. A second call on the missing file
    // must not throw.
    TokenStore::removeFile(path);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(SecretStore::instance().read(store.secretName()).has_value());
    EXPECT_NO_THROW(TokenStore::removeFile(path));  // already gone
}

}  // namespace
