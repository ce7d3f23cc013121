// The LinkedIn and Facebook windows once connected, against fakes of today's APIs on 127.0.0.1.
#include "app/AppWindows.h"
#include "platform/cloud/LinkedInCountries.h"
#include "platform/cloud/LinkedInService.h"
#include "platform/cloud/RetiredOperations.h"
#include "platform/core/BlockingWait.h"
#include "platform/secrets/SecretStore.h"
#include "platform/ui/WebImage.h"
#include "platform/cloud/FacebookService.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/ItemListView.h"
#include "platform/ui/RowList.h"
#include "sharing/PrmptLinkdIn.h"
#include "sharing/Prmptfacebk.h"
#include "sharing/SelAlbumKS.h"
#include "sharing/SelAlbumLM.h"
#include "support/FakeFacebookGraph.h"
#include "shell/QuillonM.h"
#include "support/FakeLinkedIn.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QJsonArray>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace quillon;

namespace {

class SocialWindows : public ::testing::Test {
protected:
    // SetUp writes the config before createAppWindows because the startup test expects the
    // configured default link and image to already be in the windows. Both base URLs come from
    // fake.baseUrl(), which works here because every fixture member is built before SetUp runs.
    void SetUp() override {
        QString ini;
        // Each service gets its own section with the same client key, callback_port=0 and the base
        // URL of the one shared fake server, so LinkedIn and Facebook calls both land on
        // 127.0.0.1.
        for (const char* s : {"linkedin", "facebook"})
            ini += QStringLiteral("[%1]\nkey=client-123\ncallback_port=0\nbase_url=%2\n").arg(s, fake.baseUrl().toString());
        // These default texts are the ones the startup test finds in the LinkedIn link and image
        // fields and the Facebook image field.
        ini += "[linkedin]\ndefault_link=https://example.invalid/quillon\ndefault_image=https://example.invalid/q.png\n";
        ini += "[facebook]\ndefault_image=https://example.invalid/fb.png\n";
        test::writeTestConfig(ini);
        createAppWindows();
    }
    // TearDown runs before the fixture's members are destroyed, so the windows go away while the
    // fake server and the scripted dialogs still exist.
    void TearDown() override { destroyAppWindows(); }

    // Gives the service the one token FakeLinkedIn accepts and calls the received-token handler
    // directly, with no login step. Because ASSERT_TRUE sits in a void helper, a failure only
    // returns from this helper; the calling test goes on and fails at its own checks.
    void connectLinkedIn() {
        Tokens t;
        t.accessToken = "AQV-good-token";
        PrmptLinkdIn1->LinkedIn1->setTokens(t);
        PrmptLinkdIn1->LinkedIn1ReceivedAccessToken();
        ASSERT_TRUE(PrmptLinkdIn1->Connected);
    }

    // Same pattern as connectLinkedIn, with the token that the graph's predicate accepts.
    void connectFacebook() {
        Tokens t;
        t.accessToken = "EAAB-good-token";
        PrmptFacebk1->Facebook1->setTokens(t);
        PrmptFacebk1->Facebook1ReceivedAccessToken();
        ASSERT_TRUE(PrmptFacebk1->Connected);
    }

    test::TempFolder folder;
    // Declared after folder, so the folder exists before the working directory switches into it.
    // Member destruction runs in reverse order, so the directory is restored before the folder is
    // removed.
    test::ScopedWorkingFolder cwd{folder.path()};
    ScopedScriptedDialogs dialogs;
    FakeHttpServer fake;
    // The fake answers only this exact token, so connectLinkedIn must hand over the same string.
    FakeLinkedIn linkedin{fake, "AQV-good-token"};
    // The predicate accepts a single token; any other token counts as unauthorized.
    FakeFacebookGraph graph{fake, [](const QString& t) { return t == "EAAB-good-token"; }};
};

}  // namespace

// This test checks the pure paging function and needs no fixture or windows. With page size 10,
// page 5 of 57 covers 50 to min(60, 57) = 57, so Next is off. With 10 results, page 0 fills
// exactly one page, so both buttons are off. With no results, the label reads 0 to 0.
TEST(LinkedInPaging, LabelAndButtonsFollowThePage) {
    const struct {
        int page, count;
        bool prev, next;
        const char* label;
    } cases[] = {
        {0, 57, false, true, "Results: 0 to 10 of 57"},  {1, 57, true, true, "Results: 10 to 20 of 57"},
        {5, 57, true, false, "Results: 50 to 57 of 57"}, {0, 10, false, false, "Results: 0 to 10 of 10"},
        {0, 0, false, false, "Results: 0 to 0 of 0"},
    };
    for (const auto& c : cases) {
        // The first argument, 10, is the page size that every expected label uses.
        const LinkedInPageState s = linkedInPageState(10, c.page, c.count);
        EXPECT_EQ(s.prevEnabled, c.prev) << c.label;
        EXPECT_EQ(s.nextEnabled, c.next) << c.label;
        // The label also serves as the failure message for the two button checks, so a failing
        // case names itself.
        EXPECT_EQ(s.label, c.label);
    }
}

TEST_F(SocialWindows, LinkedInStartsWithItsListsDefaultsAndControlsOff) {
    TPrmptLinkdIn1* w = PrmptLinkdIn1;
    // Each of the three country combos must hold the whole shared list, in the same order, with
    // item data equal to the row index. The last entry is "None".
    for (QComboBox* c : {w->cbCountries, w->cbCompanyCountries, w->cbJobCountries}) {
        ASSERT_EQ(c->count(), 192);
        for (int i = 0; i < 192; ++i) {
            EXPECT_EQ(c->itemText(i), linkedInCountries().at(i));
            EXPECT_EQ(c->itemData(i).toInt(), i);
        }
        EXPECT_EQ(c->itemText(191), "None");
    }
    // The industry combo starts with "Any", carrying data -1, and its last entry carries the data
    // value checked below.
    ASSERT_EQ(w->cbIndustryCode->count(), 13);
    EXPECT_EQ(w->cbIndustryCode->itemText(0), "Any");
    EXPECT_EQ(w->cbIndustryCode->itemData(0).toInt(), -1);
    EXPECT_EQ(w->cbIndustryCode->itemText(12), "Wireless");
    EXPECT_EQ(w->cbIndustryCode->itemData(12).toInt(), 119);
    EXPECT_EQ(w->pSearch->tabText(w->pSearch->currentIndex()), "Companies");
    EXPECT_EQ(w->Hyperlink->text(), "https://example.invalid/quillon");
    EXPECT_EQ(w->ImageLink->text(), "https://example.invalid/q.png");
    EXPECT_EQ(w->Title->text(), "Automated LinkedIn message");
    EXPECT_EQ(w->edActivity->text(), "Automated LinkedIn message");
    EXPECT_TRUE(w->btConnect->isEnabled());
    // Until a connection exists, only Connect is usable; the listed controls are all disabled.
    for (QWidget* c : std::initializer_list<QWidget*>{w->btRemove, w->DefProf, w->btShare, w->pSearch, w->Memo1})
        EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
}

TEST_F(SocialWindows, LinkedInFieldsShowTheStartOfTextsLongerThanThey) {
    TPrmptLinkdIn1* w = PrmptLinkdIn1;
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    // A width of 440 is small enough that at least one of the three texts overflows its field,
    // which anyLonger confirms below.
    w->resize(440, w->height());  // as narrow as a user may make it: the texts no longer fit
    QApplication::processEvents();
    bool anyLonger = false;
    for (QLineEdit* field : {w->edActivity, w->Title, w->Descr}) {
        SCOPED_TRACE(field->objectName().toStdString());
        // The first field whose text is wider than its contents area (less a small margin) sets
        // anyLonger; without one such field, the scroll checks below would prove nothing.
        anyLonger |= field->fontMetrics().horizontalAdvance(field->text()) > field->contentsRect().width() - 8;
        EXPECT_EQ(field->cursorPosition(), 0);
        // A cursor rectangle near the left edge means the field is not scrolled toward the end of
        // its text.
        EXPECT_LT(field->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(), 12) << "the text is shown from its first letter";
    }
    EXPECT_TRUE(anyLonger) << "the texts are longer than their fields";
    w->hide();
}

TEST_F(SocialWindows, LinkedInShowsTheMemberAndPostsShareAndActivity) {
    connectLinkedIn();
    TPrmptLinkdIn1* w = PrmptLinkdIn1;
    // A successful connection disables Connect, so the user cannot start a second login.
    EXPECT_FALSE(w->btConnect->isEnabled());
    w->DefProf->click();
    // Every profile field gets its own line, even when the fake leaves it empty.
    EXPECT_EQ(w->Memo1->toPlainText(),
              "FormattedName: Quill Tester\nHeadline: \nSummary: \nEmail: quill@example.invalid\n"
              "PublicProfileURL: \nLocation: \nCountryCode: US");
    EXPECT_EQ(w->CloudImage1->url(), QUrl("https://media.licdn.com/dms/image/quill.jpg"));

    // The share sends Title and Descr as the article's title and description. Its source comes
    // from the configured Hyperlink default, which this test never edits.
    w->Title->setText("Our new release");
    w->Descr->setText("What changed");
    w->btShare->click();
    w->edActivity->setText("Off to the sea");
    w->btPostActivity->click();
    // On failure, the streamed error dialog texts explain why fewer than two posts reached the
    // fake.
    ASSERT_EQ(linkedin.posts.size(), 2) << dialogs->texts("error").join("\n").toStdString();
    // posts[0] is the share and posts[1] the activity, because the buttons are clicked in that
    // order.
    const QJsonObject article = linkedin.posts[0].value("content").toObject().value("article").toObject();
    EXPECT_EQ(article.value("source").toString(), "https://example.invalid/quillon");
    EXPECT_EQ(article.value("title").toString(), "Our new release");
    EXPECT_EQ(article.value("description").toString(), "What changed");
    EXPECT_EQ(linkedin.posts[1].value("commentary").toString(), "Off to the sea");
    // No confirmation, and the edits keep their texts.
    EXPECT_TRUE(dialogs->shown().empty());
    EXPECT_EQ(w->edActivity->text(), "Off to the sea");
}

TEST_F(SocialWindows, LinkedInWithdrawnLookupsSaySoAndSendNothing) {
    connectLinkedIn();
    TPrmptLinkdIn1* w = PrmptLinkdIn1;
    w->pSearch->setCurrentIndex(1);
    const struct {
        QPushButton* button;
        Retired op;
    } cases[] = {
        {w->btPeopleSearch, Retired::LinkedInPeopleSearch},
        {w->btSearchCompanies, Retired::LinkedInCompanySearch},
        {w->btSearchJobs, Retired::LinkedInJobSearch},
        {w->btConnections, Retired::LinkedInConnections},
    };
    for (const auto& c : cases) {
        // Clearing before each click means each button's message is checked on its own.
        dialogs->clear();
        c.button->click();
        EXPECT_EQ(dialogs->texts("error"), QStringList{retiredMessage(c.op)}) << c.button->objectName().toStdString();
    }
    // Retired lookups must stop before any HTTP call, so the fake server logs no request at all.
    EXPECT_TRUE(fake.requests().isEmpty());
    for (QListWidget* l : {w->lbPeople, w->lbCompanies, w->lbJobs, w->lbConnections}) EXPECT_EQ(l->count(), 0);
    EXPECT_EQ(w->lbTotalPeople->text(), "");
    EXPECT_FALSE(w->btNextPeople->isEnabled());

    // A tab change resets the paging and empties every result list and label.
    w->lbTotalPeople->setText("Results: 0 to 10 of 57");
    w->btNextPeople->setEnabled(true);
    // The paging state is set by hand so the tab change below has something to reset. resultpage
    // goes back to 1.
    w->resultpage = 3;
    w->pSearch->setCurrentIndex(3);
    EXPECT_EQ(w->lbTotalPeople->text(), "");
    EXPECT_FALSE(w->btNextPeople->isEnabled());
    EXPECT_EQ(w->resultpage, 1);

    // Disconnecting turns the working controls off again.
    w->btRemove->click();
    // Remove clears Connected, disables Share and makes Connect usable again.
    EXPECT_FALSE(w->Connected);
    EXPECT_FALSE(w->btShare->isEnabled());
    EXPECT_TRUE(w->btConnect->isEnabled());
}

// --- Facebook -------------------------------------------------------------------------------------

TEST_F(SocialWindows, FacebookConnectLoadsProfileAlbumsPicturesAndFeed) {
    // The album's second photo has an empty description, which the photo list shows as "No
    // Description".
    graph.addAlbum("Summer", "2026-08-01T12:00:00+0000", {"Beach", ""});
    graph.addAlbum("Winter", "2026-02-01T12:00:00+0000", {"Snow"});
    // The graph holds 12 posts, yet the feed list shows only 10 after connecting.
    graph.addPosts(12);
    TPrmptFacebk1* w = PrmptFacebk1;
    EXPECT_FALSE(w->LoadFeedBtn->isEnabled());
    EXPECT_EQ(w->Edit3->text(), "https://example.invalid/fb.png");
    connectFacebook();

    EXPECT_EQ(w->lbName->text(), "Quill Tester");
    EXPECT_EQ(w->Label5->text(), "07/14/1990");
    EXPECT_EQ(w->Label6->text(), "Lisbon, Portugal");
    // A profile without gender leaves the label empty instead of falling back to a value.
    EXPECT_EQ(w->lbGender->text(), "");  // not given: not "Female"
    EXPECT_EQ(w->CloudImage1->url(), QUrl(graph.pictureUrl("me")));
    ASSERT_EQ(w->CloudListView2->count(), 2);
    // After connecting, the first album is selected and named in Label14, and its photos are
    // listed with no photo row selected.
    EXPECT_EQ(w->CloudListView2->currentRow(), 0);
    EXPECT_EQ(w->Label14->text(), "Summer");
    ASSERT_EQ(w->CloudListView3->count(), 2);
    EXPECT_EQ(w->CloudListView3->text(1, 0), "No Description");
    EXPECT_EQ(w->CloudListView3->currentRow(), -1);
    EXPECT_TRUE(w->btAdd->isEnabled());
    EXPECT_EQ(w->CloudListView1->count(), 10);
    EXPECT_EQ(w->CloudListView1->text(0, 2), "post 1");
    EXPECT_TRUE(dialogs->shown().empty()) << dialogs->texts("error").join("\n").toStdString();

    // The shown picture follows the chosen row; the cover first.
    EXPECT_FALSE(w->CloudImage2->url().isEmpty());
    // Choosing a photo row switches CloudImage2 to a URL ending in "_big".
    w->CloudListView3->setCurrentRow(1);
    EXPECT_TRUE(w->CloudImage2->url().toString().endsWith("_big"));
    // Selecting the second album reloads the photo list, which now holds that album's single
    // photo.
    w->CloudListView2->setCurrentRow(1);
    EXPECT_EQ(w->Label14->text(), "Winter");
    EXPECT_EQ(w->CloudListView3->count(), 1);

    // Gender is added only now, so the "Male" label after reconnecting proves the profile is read
    // again on each connection.
    graph.me.insert("gender", "male");
    // Remove calls DELETE on the permissions endpoint; this route gives it a successful reply.
    fake.route("DELETE", "/" + facebookGraphVersion() + "/me/permissions",
               [](const FakeRequest&) { return FakeResponse::json({{"success", true}}); });
    w->btRemove->click();
    EXPECT_FALSE(w->LoadFeedBtn->isEnabled());
    connectFacebook();
    EXPECT_EQ(w->lbGender->text(), "Male");
}

TEST_F(SocialWindows, FacebookListsStopAtACursorFacebookGaveBefore) {
    for (int i = 1; i <= 20; ++i) graph.addAlbum(QStringLiteral("Album %1").arg(i), "2026-08-01T12:00:00+0000", {});
    graph.addPosts(30);
    // With 20 albums and pages of 7, the first read returns 7. The second read returns 7 more plus
    // the first page's cursor again, so the reading stops at 14 entries after exactly 2 album
    // requests.
    graph.pageSize = 7;
    graph.repeatCursor = true;
    connectFacebook();
    TPrmptFacebk1* w = PrmptFacebk1;

    // Albums: the second page hands back the first page's cursor; the reading stops there.
    EXPECT_EQ(w->CloudListView2->count(), 14);
    EXPECT_EQ(fake.count("GET", "/" + facebookGraphVersion() + "/me/albums"), 2);
    EXPECT_TRUE(dialogs->texts("information").contains(
        "Facebook sent a page it had sent before: the list stops after 14 entries."))
        << dialogs->texts("information").join("\n").toStdString();

    // The feed: "Load More" past the repeated cursor reads nothing more.
    dialogs->clear();
    // Feed reads are counted before the clicks, so the check below shows that neither Load More
    // click sends a request.
    const int feedReads = fake.count("GET", "/" + facebookGraphVersion() + "/me/feed");
    w->LoadMoreBtn->click();
    w->LoadMoreBtn->click();
    EXPECT_EQ(fake.count("GET", "/" + facebookGraphVersion() + "/me/feed"), feedReads);
    // The list keeps the rows it loaded on connect, and no error is shown.
    EXPECT_EQ(w->CloudListView1->count(), 10);
    EXPECT_TRUE(dialogs->texts("error").isEmpty());
}

TEST_F(SocialWindows, FacebookFeedPagesLikesAndComments) {
    graph.addPosts(30);
    // The second post has a story but no message, and its text column shows the story.
    graph.feed[1].remove("message");
    graph.feed[1].insert("story", "Quill Tester shared a memory.");
    const QString post = graph.feed[0].value("id").toString();
    // The first post gets two reactions, which fill the likes list when that post is selected.
    graph.feed[0].insert("reactions", QJsonObject{{"data", QJsonArray{QJsonObject{{"id", "7"}, {"name", "Rui Costa"}},
                                                                          QJsonObject{{"id", "8"}, {"name", "Eva Mar"}}}}});
    // Two comments go on the first post; only the first one gets a reaction, through
    // graph.reactions.
    const QString liked = graph.addComment(post, "Rui Costa", "Lovely", "2026-07-02T09:00:00+0000");
    graph.addComment(post, "Eva Mar", "Where is this?", "2026-07-02T09:30:00+0000");
    graph.reactions[liked] = {QJsonObject{{"id", "1"}, {"name", "Ana Lima"}}};
    graph.pageSize = 7;
    connectFacebook();
    TPrmptFacebk1* w = PrmptFacebk1;

    // Load Feed and two Load More clicks step the offset 0, 10, 20 and add 10 rows each, giving 30
    // rows with FeedOffset left at 20.
    w->LoadFeedBtn->click();
    w->LoadMoreBtn->click();
    w->LoadMoreBtn->click();
    ASSERT_EQ(w->CloudListView1->count(), 30);
    EXPECT_EQ(w->FeedOffset, 20);
    EXPECT_EQ(w->CloudListView1->text(1, 2), "Quill Tester shared a memory.");
    EXPECT_EQ(w->CloudListView1->text(29, 2), "post 30");
    EXPECT_EQ(w->CloudListView1->text(0, 0), "2");
    EXPECT_EQ(w->CloudListView1->text(0, 1), "Quill Tester");
    // The UTC timestamp is converted to local time, so the expected text matches whatever the
    // machine's time zone is.
    EXPECT_EQ(w->CloudListView1->text(0, 3),
              QDateTime(QDate(2026, 7, 1), QTime(10, 20, 30), Qt::UTC).toLocalTime().toString("dd/MM/yyyy hh:mm"));

    // The comment "Post" checks, then loads the page at the current offset once more.
    w->btPostComment->click();
    // With no feed row selected, Post only shows this message.
    EXPECT_EQ(dialogs->texts("information"),
              QStringList{"Please make sure a feed item is selected and a Comment text has been entered."});
    // Selecting a row loads both its likes and its comments.
    w->CloudListView1->setCurrentRow(0);
    EXPECT_EQ(w->lvLikes->count(), 2);
    EXPECT_EQ(w->lvLikes->text(1), "Eva Mar");
    ASSERT_EQ(w->lvComments->count(), 2);
    EXPECT_EQ(w->lvComments->text(0, 0), "1");
    EXPECT_EQ(w->lvComments->text(1, 1), "Where is this?");
    // After Post, the page at FeedOffset 20 is read again and appended, so 30 rows become 40 and
    // the last row again reads "post 30".
    w->btPostComment->click();
    EXPECT_EQ(w->CloudListView1->count(), 40);
    EXPECT_EQ(w->CloudListView1->text(39, 2), "post 30");

    // "Show Likes": nothing without a comment; the likers, or the message that there are none.
    dialogs->clear();
    // Moving to another row and back leaves no comment selected, so the first Show Likes click
    // below shows nothing.
    w->CloudListView1->setCurrentRow(1);
    w->CloudListView1->setCurrentRow(0);
    w->btShowLikes->click();
    EXPECT_TRUE(dialogs->shown().empty());
    w->lvComments->setCurrentRow(0);
    w->btShowLikes->click();
    w->lvComments->setCurrentRow(1);
    w->btShowLikes->click();
    // The first comment lists its single liker; the second has none and gets the "No Likes"
    // message.
    EXPECT_EQ(dialogs->texts("information"), (QStringList{"Likes:\nAna Lima\n", "No Likes found for this Comment."}));

    // Selecting an item without comments empties the comment list.
    w->CloudListView1->setCurrentRow(2);
    // A row without comments or reactions empties both side lists.
    EXPECT_EQ(w->lvComments->count(), 0);
    EXPECT_EQ(w->lvLikes->count(), 0);

    // A new connection fetches the feed at the kept offset and appends its rows to the old ones.
    fake.route("DELETE", "/" + facebookGraphVersion() + "/me/permissions",
               [](const FakeRequest&) { return FakeResponse::json({{"success", true}}); });
    // Removing the connection keeps the 40 feed rows. Reconnecting reads the page at the kept
    // offset of 20 again and appends it, so row 40 is "post 21" and the count reaches 50.
    w->btRemove->click();
    EXPECT_EQ(w->CloudListView1->count(), 40);
    connectFacebook();
    EXPECT_EQ(w->FeedOffset, 20);
    EXPECT_EQ(w->CloudListView1->count(), 50);
    EXPECT_EQ(w->CloudListView1->text(40, 2), "post 21");
}

TEST_F(SocialWindows, FacebookWithdrawnPostAndUploadsSaySoBeforeAnyDialog) {
    graph.addAlbum("Summer", "2026-08-01T12:00:00+0000", {"Beach"});
    connectFacebook();
    TPrmptFacebk1* w = PrmptFacebk1;
    // The log is cleared so that requests made while connecting do not count against the
    // no-request check below.
    fake.clearLog();
    const struct {
        QPushButton* button;
        Retired op;
    } cases[] = {
        {w->PostMsgBtn, Retired::FacebookFeedPost},
        {w->UploadImageBtn, Retired::FacebookProfilePhotoUpload},
        {w->btAdd, Retired::FacebookAlbumPhotoUpload},
        {w->LumaretAlbBtn, Retired::FacebookAlbumPhotoUpload},
        {w->KestrovaAlbsBtn, Retired::FacebookAlbumPhotoUpload},
    };
    for (const auto& c : cases) {
        dialogs->clear();
        // A file is queued in case a file dialog opened. Exactly one shown dialog, of kind
        // "error", proves the retired message comes first and no file dialog appears.
        dialogs->chooseFile(QString("/nonexistent/x.jpg"));  // would be taken by a file dialog
        c.button->click();
        ASSERT_EQ(dialogs->shown().size(), 1u) << c.button->objectName().toStdString();
        EXPECT_EQ(dialogs->shown().front().kind, "error");
        EXPECT_EQ(dialogs->shown().front().text, retiredMessage(c.op));
        // Neither album chooser window may open for a retired upload.
        EXPECT_FALSE(SelAlbum1->isVisible());
        EXPECT_FALSE(SelAlbumF1->isVisible());
    }
    EXPECT_TRUE(fake.requests().isEmpty());
    // No row is added to Quillon1's ListBox1.
    EXPECT_EQ(Quillon1->ListBox1->count(), 0);
}

TEST_F(SocialWindows, FacebookDownloadSavesTheShownPictureIntoTheHistory) {
    graph.addAlbum("Summer", "2026-08-01T12:00:00+0000", {"Beach", ""});
    connectFacebook();
    TPrmptFacebk1* w = PrmptFacebk1;
    w->CloudListView3->setCurrentRow(0);
    // The picture loads asynchronously, so the test waits up to 5000 ms before trying to save it.
    ASSERT_TRUE(waitUntil([&] { return !w->CloudImage2->picture().isNull(); }, 5000));
    const int received = Quillon1->ListBox2->count();

    // A name without an extension is saved as JPEG under that name plus ".jpg".
    dialogs->chooseFile(folder.file("beach"));
    // "beach" has no extension, so the file is written as JPEG under "beach.jpg". The file request
    // proposes the photo's description "Beach" as the name, with filter index 3.
    w->SaveImgBtn->click();
    ASSERT_TRUE(dialogs->texts("error").isEmpty()) << dialogs->texts("error").join("\n").toStdString();
    const FileRequest asked = dialogs->shown().back().request;
    EXPECT_EQ(asked.title, "Get Photo from Google Photo");
    EXPECT_EQ(asked.filterIndex, 3);
    EXPECT_EQ(asked.fileName, "Beach");
    // QImageReader detects the format from the file's content, which confirms a real JPEG was
    // written.
    EXPECT_EQ(QImageReader(folder.file("beach.jpg")).format(), "jpeg");
    ASSERT_EQ(Quillon1->ListBox2->count(), received + 1);
    ClientDataSet& photos = *Quillon1->ClientDataSet1;
    // The new history record holds the saved name, description and path. It is marked received
    // ("R") from Facebook, carries the album, the user id and the user name, and has AlbFrApp "N".
    EXPECT_EQ(photos.fieldByName("PhotoName").asString(), "beach.jpg");
    EXPECT_EQ(photos.fieldByName("PhotoDesc").asString(), "Beach");
    EXPECT_EQ(photos.fieldByName("PhotoPath").asString(), folder.file("beach.jpg"));
    EXPECT_EQ(photos.fieldByName("SentRecv").asString(), "R");
    EXPECT_EQ(photos.fieldByName("SourceDst").asString(), "Facebook");
    EXPECT_EQ(photos.fieldByName("PhotoAlb").asString(), "Summer");
    EXPECT_EQ(photos.fieldByName("UserID").asString(), "10158000000000001");
    EXPECT_EQ(photos.fieldByName("UserName").asString(), "Quill Tester");
    EXPECT_EQ(photos.fieldByName("AlbFrApp").asString(), "N");

    // An extension that names no picture format, or a picture not loaded yet: a message, no row.
    const int records = photos.recordCount();
    // The record and row counts are taken first, so both failed saves below can be shown to add
    // nothing.
    dialogs->clear();
    dialogs->chooseFile(folder.file("beach.xyz"));
    w->SaveImgBtn->click();
    // Pointing CloudImage2 at a missing picture leaves it unloaded, so saving "later.png" must
    // fail.
    w->CloudImage2->setUrl(QUrl(graph.pictureUrl("missing")));
    dialogs->chooseFile(folder.file("later.png"));
    w->SaveImgBtn->click();
    // One error for the unknown extension and one for the unloaded picture. No record, list row or
    // file is created.
    EXPECT_EQ(dialogs->texts("error").size(), 2);
    EXPECT_EQ(photos.recordCount(), records);
    EXPECT_EQ(Quillon1->ListBox2->count(), received + 1);
    EXPECT_FALSE(QFileInfo::exists(folder.file("later.png")));
}
