// The mail panel's GMail path (reached only in code: its button is hidden) against a fake Google
// sign-in and a fake Gmail API that speaks the real JSON and checks the bearer token.
#include "MailTestSupport.h"
#include "TestBrowser.h"
#include "support/FakeCloudServices.h"
#include "support/FakeHttpServer.h"

#include "platform/cloud/GmailClient.h"
#include "platform/core/BlockingWait.h"
#include "platform/secrets/SecretStore.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTextEdit>
#include <QLabel>
#include <QTableWidget>

using namespace quillon;
using test::MailFixture;

namespace {

constexpr int kInbox = 7;

// messages.list pages of INBOX (newest first; at most 500 a page, as the API gives) and
// messages.get format=metadata.
class FakeGmail {
public:
    FakeGmail(FakeHttpServer& server, FakeOAuth2Provider& google) {
        server.route("GET", "/gmail/v1/users/me/messages", [this, &google](const FakeRequest& r) {
            if (!google.isValidAccessToken(r.bearerToken())) return unauthenticated();
            listQueries << r.query.toString(QUrl::FullyDecoded);
            const int size = std::min(r.param("maxResults").isEmpty() ? 100 : r.param("maxResults").toInt(), 500);
            // Page tokens are opaque and hold "+", "/" and "=", as Google's do; one that does not
            // come back as it was given is refused as Gmail refuses it.
            int start = 0;
            if (!r.param("pageToken").isEmpty()) {
                const QRegularExpressionMatch m = QRegularExpression("^page-(\\d+)\\+/=$").match(r.param("pageToken"));
                if (!m.hasMatch()) return badPageToken();
                start = m.captured(1).toInt();
            }
            QJsonArray page;
            for (int i = start; i < std::min(inboxSize, start + size); ++i)
                page.append(QJsonObject{{"id", id(i)}, {"threadId", "t" + id(i)}});
            QJsonObject answer{{"messages", page}, {"resultSizeEstimate", inboxSize}};
            if (start + size < inboxSize) answer["nextPageToken"] = QString("page-%1+/=").arg(start + size);
            return FakeResponse::json(answer);
        });
        server.routePattern("GET", "/gmail/v1/users/me/messages/18c(\\d+)abcdef", [&google](const FakeRequest& r) {
            const int i = r.captures.value(0).toInt();
            if (!google.isValidAccessToken(r.bearerToken())) return unauthenticated();
            if (r.param("format") != "metadata") return FakeResponse::json({}, 400);
            QJsonArray headers;
            auto header = [&](const char* name, const QString& value) {
                headers.append(QJsonObject{{"name", name}, {"value", value}});
            };
            header("From", QString("Sender %1 <s%1@example.org>").arg(i));
            header("To", "alice@example.com, \"Bob, B.\" <bob@example.net>");
            header("Subject", QString("mail %1").arg(i));
            header("Date", QString("Mon, %1 Jan 2024 10:00:00 +0000").arg(20 - i));
            return FakeResponse::json({{"id", id(i)}, {"threadId", "t" + id(i)}, {"labelIds", QJsonArray{"INBOX"}},
                                       {"snippet", QString("snippet %1").arg(i)}, {"sizeEstimate", 1234},
                                       {"payload", QJsonObject{{"mimeType", "text/plain"}, {"headers", headers}}}});
        });
    }
    static QString id(int i) { return QString("18c%1abcdef").arg(i); }
    QStringList listQueries;
    int inboxSize = kInbox;

private:
    static FakeResponse badPageToken() {
        return FakeResponse::json({{"error", QJsonObject{{"code", 400}, {"message", "Invalid pageToken"},
                                                        {"status", "INVALID_ARGUMENT"}}}},
                                  400);
    }
    static FakeResponse unauthenticated() {
        return FakeResponse::json({{"error", QJsonObject{{"code", 401},
                                                        {"message", "Request had invalid authentication credentials."},
                                                        {"status", "UNAUTHENTICATED"}}}},
                                  401);
    }
};

struct GMailPath : MailFixture {
    FakeHttpServer fake;
    FakeOAuth2Provider google{fake, FakeOAuth2Provider::Family::Google, "client-123", "s3cr+t/="};
    FakeGmail gmail{fake, google};
    test::TestBrowser browser;

    void SetUp() override {
        configure(true);
        SecretStore::instance().write("google/secret", "s3cr+t/=");
        // The window was made before this configuration: its sign-in takes a free port, not the
        // fixed default that tests running beside this one would share.
        w()->GMail1->setCallback(0, true);
    }
    void TearDown() override { test::writeTestConfig(); }
    void configure(bool withKey) {
        test::writeTestConfig(QString("[google]\nbase_url=%1\n%2gmail_callback_port=0\n")
                                  .arg(fake.baseUrl().toString(), withKey ? "key=client-123\n" : ""));
    }
    void click() {
        w()->EMGMailBtn->setEnabled(true);  // nothing in the window enables it
        w()->EMGMailBtn->click();
    }
    QString cell(int row, int column) const {
        QTableWidgetItem* item = w()->StringGrid4->item(row, column);
        return item ? item->text() : QString();
    }
    int tokenInfoCalls() const { return fake.count("POST", "/tokeninfo"); }
};

TEST_F(GMailPath, IsHiddenAndAnEmptyKeyOnlySaysSo) {
    EXPECT_FALSE(w()->EMGMailBtn->isVisibleTo(w()));
    EXPECT_FALSE(w()->EMGMailBtn->isEnabled());
    configure(false);
    click();
    EXPECT_EQ(dialogs->texts("information"), QStringList({"Please provide a valid application ID for the client component"}));
    EXPECT_FALSE(w()->USEGMAIL_FLG);
    EXPECT_TRUE(browser.opened.isEmpty());
    EXPECT_TRUE(w()->Label2->text().isEmpty());
}

TEST_F(GMailPath, SignInThenEachReceiveAddsTheNextOlderPage) {
    w()->SpinBox1->setValue(3);
    click();  // no tokens yet: the sign-in
    ASSERT_EQ(browser.opened.size(), 1);
    ASSERT_TRUE(waitUntil([&] { return google.issuedCount() == 1 && QFile::exists(folder.file("google.ini")); }, 20000));
    EXPECT_EQ(google.lastScope(), "https://www.googleapis.com/auth/gmail.readonly");
    EXPECT_FALSE(w()->USEGMAIL_FLG);  // a completed sign-in does not select the account; a second click does
    EXPECT_EQ(w()->Label2->text(), "GMail Account Selected.");

    click();
    EXPECT_TRUE(w()->USEGMAIL_FLG);
    ASSERT_EQ(w()->StringGrid4->rowCount(), 4);
    EXPECT_EQ(QStringList({cell(0, 0), cell(0, 1), cell(0, 2)}), QStringList({"Date", "From", "Subject"}));
    EXPECT_EQ(cell(1, 2), "mail 0");
    EXPECT_EQ(cell(3, 1), "Sender 2 <s2@example.org>");
    EXPECT_EQ(cell(1, 0), "Mon, 20 Jan 2024 10:00:00 +0000");

    w()->EMReceive->click();  // the next, older page is added
    ASSERT_EQ(w()->StringGrid4->rowCount(), 7);
    EXPECT_EQ(cell(6, 2), "mail 5");
    w()->EMReceive->click();
    w()->EMReceive->click();  // after the last page nothing more comes
    EXPECT_EQ(w()->StringGrid4->rowCount(), 8);
    ASSERT_EQ(gmail.listQueries.size(), 3);
    EXPECT_TRUE(gmail.listQueries[0].contains("labelIds=INBOX") && gmail.listQueries[0].contains("maxResults=3"));
    EXPECT_FALSE(gmail.listQueries[0].contains("pageToken"));
    EXPECT_TRUE(gmail.listQueries[1].contains("pageToken=page-3+/="));  // the token as it was given

    // A row shows the fetched headers; Reply takes its To addresses joined by ";".
    w()->StringGrid4->selectRow(2);
    EXPECT_EQ(w()->Edit19->text(), "mail 1");
    EXPECT_EQ(w()->Memo4->toPlainText(), "snippet 1");
    w()->EMReply->click();
    EXPECT_EQ(w()->Edit17->text(), "alice@example.com;\"Bob, B.\" <bob@example.net>");
    EXPECT_EQ(w()->Edit16->text(), "Sender 1 <s1@example.org>");
    // The Setup window's close goes back to POP3.
    QTimer::singleShot(0, [this] { EMailSet1->CancelBtn->click(); });
    w()->EMSetupBtn->click();
    EXPECT_FALSE(w()->USEGMAIL_FLG);
}

TEST_F(GMailPath, MoreThanAPageOfMailIsReadPageByPage) {
    gmail.inboxSize = 520;
    click();  // the sign-in
    ASSERT_TRUE(waitUntil([&] { return google.issuedCount() == 1 && QFile::exists(folder.file("google.ini")); }, 20000));
    w()->SpinBox1->setValue(505);
    click();
    ASSERT_EQ(w()->StringGrid4->rowCount(), 506) << dialogs->texts("error").join(" / ").toStdString();
    EXPECT_EQ(cell(505, 2), "mail 504");
    ASSERT_EQ(gmail.listQueries.size(), 2);
    EXPECT_TRUE(gmail.listQueries[0].contains("maxResults=500"));
    EXPECT_TRUE(gmail.listQueries[1].contains("maxResults=5") && gmail.listQueries[1].contains("pageToken=page-500+/="));

    w()->EMReceive->click();  // the rest: 15 more
    EXPECT_EQ(w()->StringGrid4->rowCount(), 521);
    EXPECT_EQ(cell(520, 2), "mail 519");
}

TEST_F(GMailPath, ATokenExpiredMidSessionIsRenewedOnceAndARefusedRenewalDeselectsGMail) {
    w()->SpinBox1->setValue(3);
    click();
    ASSERT_TRUE(waitUntil([&] { return google.issuedCount() == 1 && QFile::exists(folder.file("google.ini")); }, 20000));
    click();
    ASSERT_TRUE(w()->USEGMAIL_FLG);
    const int refreshes = google.refreshCount();

    google.expireAccessTokens();
    w()->EMReceive->click();  // the next page, with a renewed token
    EXPECT_EQ(w()->StringGrid4->rowCount(), 7);
    EXPECT_EQ(google.refreshCount(), refreshes + 1);
    EXPECT_TRUE(dialogs->texts("error").isEmpty()) << dialogs->texts("error").join("\n").toStdString();

    google.revokeGrants();
    w()->EMReceive->click();
    EXPECT_EQ(dialogs->texts("error"), QStringList{"Google needs you to sign in again"});
    EXPECT_FALSE(w()->USEGMAIL_FLG);
    EXPECT_TRUE(w()->GMail1->tokens().accessToken.isEmpty());
}

TEST_F(GMailPath, AFailedFirstTestRefreshesAndSignsInWithoutASecondTest) {
    click();
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(folder.file("google.ini")) && google.issuedCount() == 1; }, 20000));
    google.expireAccessTokens();
    const int tests = tokenInfoCalls();
    const int tokenCalls = fake.count("POST", google.tokenPath());
    click();
    EXPECT_EQ(tokenInfoCalls(), tests + 1);
    EXPECT_EQ(fake.count("POST", google.tokenPath()), tokenCalls + 1);  // the refresh
    waitUntil([&] { return browser.opened.size() >= 2; }, 20000);       // a busy machine opens it later
    EXPECT_EQ(browser.opened.size(), 2);                                 // then the sign-in
    EXPECT_FALSE(w()->USEGMAIL_FLG);
}

}  // namespace
