// The Facebook client against a fake of today's Graph API.
#include "platform/cloud/FacebookClient.h"
#include "platform/cloud/FacebookService.h"
#include "platform/cloud/RetiredOperations.h"
#include "support/FakeFacebookGraph.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace quillon;

namespace {

// Fixture members are built in the order declared: the server, then the fake Graph on it, the
// service, and the client over the service.
class Facebook : public ::testing::Test {
protected:
    void SetUp() override {
        // The facebook section sends the client to the fake server.
        test::writeTestConfig("[facebook]\nkey=client-id\nbase_url=" + fake.baseUrl().toString() + "\n");
        Tokens t;
        t.accessToken = "EAAB-good-token";
        service.setTokens(t);
    }
    QStringList feedTexts() const {
        QStringList t;
        for (const auto& f : client.feed()) t << f->message;
        return t;
    }

    FakeHttpServer fake;
    // The fake's validator accepts only this exact token string.
    FakeFacebookGraph graph{fake, [](const QString& t) { return t == "EAAB-good-token"; }};
    FacebookService service;
    FacebookClient client{service};
};

// Gives "post from" through "post to", both ends included: posts(1, 3) is post 1, post 2, post 3.
QStringList posts(int from, int to) {
    QStringList t;
    for (int i = from; i <= to; ++i) t << QStringLiteral("post %1").arg(i);
    return t;
}

}  // namespace

TEST_F(Facebook, ProfileAsksOnlyForFieldsGraphStillHas) {
    client.getUserInfo();
    const FacebookProfile& p = client.profile();
    EXPECT_EQ(p.id, "10158000000000001");
    EXPECT_EQ(p.name, "Quill Tester");
    EXPECT_EQ(p.firstName + " " + p.lastName, "Quill Tester");
    EXPECT_EQ(p.birthday, "07/14/1990");
    EXPECT_EQ(p.location, "Lisbon, Portugal");
    // Gender is empty until the fake's profile carries a gender.
    EXPECT_EQ(p.gender, "");  // not granted: not given
    EXPECT_EQ(p.pictureUrl, graph.pictureUrl("me"));
    graph.me.insert("gender", "male");
    client.getUserInfo();
    EXPECT_EQ(client.profile().gender, "male");
    // The token never went into a URL.
    EXPECT_EQ(graph.tokenInUrl, 0);
}

TEST_F(Facebook, FeedOffsetsFollowGraphCursors) {
    graph.addPosts(25);
    graph.pageSize = 4;  // Graph may give less than asked: the client goes on to ten
    client.getFeed(10, 0);
    // The feed accumulates: offset 10 adds posts 11 to 20, and offset 20 adds only 21 to 25, since
    // 25 exist.
    EXPECT_EQ(feedTexts(), posts(1, 10));
    client.getFeed(10, 10);
    EXPECT_EQ(feedTexts(), posts(1, 20));
    client.getFeed(10, 20);
    EXPECT_EQ(feedTexts(), posts(1, 25));
    // Past the end: nothing to fetch, nothing asked.
    const int asked = fake.count("GET", "/" + facebookGraphVersion() + "/me/feed");
    client.getFeed(10, 30);
    EXPECT_EQ(feedTexts(), posts(1, 25));
    EXPECT_EQ(fake.count("GET", "/" + facebookGraphVersion() + "/me/feed"), asked);
    // The page at an offset fetched again replaces what stood from there on.
    client.getFeed(10, 10);
    EXPECT_EQ(feedTexts(), posts(1, 20));
    // Offset 0 starts anew.
    client.getFeed(10, 0);
    EXPECT_EQ(feedTexts(), posts(1, 10));
}

TEST_F(Facebook, FeedItemsCarryStoryLikersCommentsAndCommentLikes) {
    // The post has an empty message, a story and two likers.
    const QString post = graph.addPost("Ana Lima", "", "Ana Lima updated her cover photo.", "2026-07-02T08:05:00+0000",
                                       {"Rui Costa", "Eva Mar"});
    const QString c1 = graph.addComment(post, "Rui Costa", "Lovely", "2026-07-02T09:00:00+0000");
    graph.addComment(post, "Eva Mar", "Where is this?", "2026-07-02T09:30:00+0000");
    // Only the first comment has a reaction.
    graph.reactions[c1] = {QJsonObject{{"id", "1"}, {"name", "Ana Lima"}}};
    // With a page size of 1, likers and comments span several pages that the client must gather.
    graph.pageSize = 1;

    client.getFeed(10, 0);
    ASSERT_EQ(client.feed().size(), 1u);
    FacebookFeedItem& item = *client.feed()[0];
    EXPECT_EQ(item.message, "");
    EXPECT_EQ(item.story, "Ana Lima updated her cover photo.");
    EXPECT_EQ(item.author, "Ana Lima");
    // "+0000" is read as UTC.
    EXPECT_EQ(item.created, QDateTime(QDate(2026, 7, 2), QTime(8, 5), Qt::UTC));
    ASSERT_EQ(item.likers.size(), 2u);
    EXPECT_EQ(item.likers[1]->name, "Eva Mar");

    client.getComments(item);
    ASSERT_EQ(item.comments.size(), 2u);
    EXPECT_EQ(item.comments[0]->text, "Lovely");
    EXPECT_EQ(item.comments[1]->author, "Eva Mar");
    client.getLikes(*item.comments[0]);
    ASSERT_EQ(item.comments[0]->likers.size(), 1u);
    EXPECT_EQ(item.comments[0]->likers[0]->name, "Ana Lima");
    client.getLikes(*item.comments[1]);
    EXPECT_TRUE(item.comments[1]->likers.empty());
}

TEST_F(Facebook, AlbumsPicturesAndImageAddresses) {
    // The Summer album has three pictures, one without a caption; the Empty album has none.
    graph.addAlbum("Summer", "2026-08-01T12:00:00+0000", {"Beach", "", "Dunes"});
    graph.addAlbum("Empty", "2026-01-01T12:00:00+0000", {});
    graph.pageSize = 2;
    client.getAlbums();
    ASSERT_EQ(client.albums().size(), 2u);
    FacebookAlbum& summer = *client.albums()[0];
    EXPECT_EQ(summer.title, "Summer");
    EXPECT_EQ(summer.updated.date(), QDate(2026, 8, 1));
    client.getPictures(summer);
    ASSERT_EQ(summer.pictures.size(), 3u);
    EXPECT_EQ(summer.pictures[0]->caption, "Beach");
    EXPECT_EQ(summer.pictures[1]->caption, "");
    EXPECT_TRUE(summer.pictures[2]->imageUrl.endsWith("_big"));  // the largest size
    // The cover is the first picture, and imageUrl maps its id to that picture's address; an empty
    // id gives an empty address.
    EXPECT_EQ(summer.coverPhotoId, summer.pictures[0]->id);
    EXPECT_EQ(client.imageUrl(summer.coverPhotoId), summer.pictures[0]->imageUrl);
    EXPECT_EQ(client.imageUrl(""), "");
    client.getPictures(*client.albums()[1]);
    EXPECT_TRUE(client.albums()[1]->pictures.empty());
}

TEST_F(Facebook, FriendsWhoUseTheAppAndTheirProfiles) {
    // Rui has only a name, while Eva also has first and last names; with a page size of 1, the two
    // friends come in two pages.
    graph.friends = {QJsonObject{{"id", "201"}, {"name", "Rui Costa"}},
                     QJsonObject{{"id", "202"}, {"name", "Eva Mar"}, {"first_name", "Eva"}, {"last_name", "Mar"}}};
    graph.pageSize = 1;
    client.getFriends();
    ASSERT_EQ(client.friends().size(), 2u);
    const FacebookProfilePtr eva = client.findFriend("202");
    ASSERT_TRUE(eva);
    EXPECT_EQ(eva->name, "Eva Mar");
    // An unknown id gives a null pointer.
    EXPECT_FALSE(client.findFriend("999"));
    client.getProfileInfo("202", *eva);
    EXPECT_EQ(eva->firstName + " " + eva->lastName, "Eva Mar");
}

TEST_F(Facebook, FailuresAndWithdrawnOperations) {
    // With empty tokens the fake refuses, and the thrown message carries Graph's error text.
    service.setTokens(Tokens{});
    const QString message = test::messageOf([&] { client.getAlbums(); });
    EXPECT_TRUE(message.contains("Invalid OAuth access token")) << message.toStdString();

    fake.clearLog();
    const FacebookAlbum album;
    const struct {
        std::function<void()> call;
        Retired op;
    } cases[] = {
        {[&] { client.post("m", "l", "i"); }, Retired::FacebookFeedPost},
        {[&] { client.postImage("c", "/tmp/x.jpg"); }, Retired::FacebookProfilePhotoUpload},
        {[&] { client.postImage("c", "/tmp/x.jpg", album); }, Retired::FacebookAlbumPhotoUpload},
    };
    // Each retired operation fails with its own fixed message.
    for (const auto& c : cases) EXPECT_EQ(test::messageOf(c.call), retiredMessage(c.op));
    EXPECT_TRUE(fake.requests().isEmpty());
}
