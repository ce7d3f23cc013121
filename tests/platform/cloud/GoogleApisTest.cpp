// The Google Photos and YouTube clients against fakes of the two APIs.
#include "platform/cloud/GooglePhotosClient.h"
#include "platform/cloud/GoogleService.h"
#include "platform/cloud/YouTubeClient.h"
#include "support/FakeGoogleApis.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace quillon;

namespace {

class GoogleApis : public ::testing::Test {
protected:
    void SetUp() override {
        test::writeTestConfig("[google]\nkey=client-id\nbase_url=" + fake.baseUrl().toString() + "\n");
        Tokens t;
        t.accessToken = "ya29.good-token";
        service.setTokens(t);
    }
    FakeHttpServer fake;
    FakeGooglePhotos photosApi{fake, "ya29.good-token"};
    FakeYouTube youtubeApi{fake, "ya29.good-token"};
    GoogleService service;
    GooglePhotosClient photos{service};
    YouTubeClient youtube{service};
    test::TempFolder dir;
};

}  // namespace

TEST_F(GoogleApis, PhotosListsEveryPageAndUploadsIntoTheAlbum) {
    photosApi.pageSize = 2;
    for (int i = 0; i < 5; ++i) photosApi.addAlbum(QStringLiteral("Album %1").arg(i));
    const QString first = photosApi.albums.first().first;
    for (int i = 0; i < 3; ++i) photosApi.addItem(first, QStringLiteral("p%1.jpg").arg(i), i ? "desc" : "", "jpeg");

    photos.getAlbums();
    ASSERT_EQ(photos.albums().size(), 5);
    EXPECT_EQ(photos.albums()[4]->title, "Album 4");
    EXPECT_EQ(photos.albums()[4]->displayName(), "Item 4");
    EXPECT_FALSE(photos.albums()[0]->coverPhotoBaseUrl.isEmpty());
    EXPECT_EQ(fake.count("GET", "/v1/albums"), 3);

    photos.getPhotos(*photos.albums()[0]);
    ASSERT_EQ(photos.albums()[0]->photos.size(), 3);
    EXPECT_EQ(photos.albums()[0]->photos[0]->displayName(), "Item 0");
    EXPECT_EQ(photos.albums()[0]->photos[1]->displayName(), "desc");
    EXPECT_EQ(fake.count("POST", "/v1/mediaItems:search"), 2);

    const QString file = dir.write("holiday.jpg", "JPEGDATA");
    const GooglePhotoPtr added = photos.uploadPhoto(*photos.albums()[1], file, "At the sea");
    EXPECT_EQ(added->fileName, "holiday.jpg");
    const FakeGoogleItem& stored = photosApi.items.last();
    EXPECT_EQ(stored.albumId, photos.albums()[1]->id);
    EXPECT_EQ(stored.bytes, "JPEGDATA");
    EXPECT_EQ(stored.description, "At the sea");

    const GoogleAlbumPtr made = photos.createAlbum("Album 0");  // a second album of that title
    EXPECT_EQ(photos.albums().size(), 6);
    EXPECT_NE(made->id, first);
    EXPECT_EQ(GooglePhotosClient::sizedUrl("http://x/b", 49, 48), "http://x/b=w49-h48");

    const GoogleProfile me = photos.profile();
    EXPECT_EQ(me.id, photosApi.userId);
    EXPECT_EQ(me.name, "Quill Tester");
    EXPECT_EQ(photosApi.tokenInUrl, 0);
    for (const FakeRequest& r : fake.requests())
        if (!r.path.startsWith("/media/")) {
            EXPECT_EQ(r.bearerToken(), "ya29.good-token") << r.path.toStdString();
        }
}

TEST_F(GoogleApis, PhotosDownloadReReadsAnOldAddressAndLeavesNoFileOnFailure) {
    const QString album = photosApi.addAlbum("A");
    photosApi.addItem(album, "sun.jpg", "", "SUNBYTES");
    photos.getAlbums();
    photos.getPhotos(*photos.albums()[0]);
    GooglePhoto& p = *photos.albums()[0]->photos[0];

    const QString target = dir.file("out.jpg");
    photos.downloadPhoto(target, p);
    EXPECT_EQ(test::readFile(target), "SUNBYTES");
    EXPECT_EQ(photosApi.itemReads, 0);
    EXPECT_EQ(fake.requests().last().path, "/media/" + p.id + "=d");
    EXPECT_TRUE(fake.requests().last().bearerToken().isEmpty());

    p.readAt = QDateTime::currentDateTimeUtc().addSecs(-56 * 60);
    photos.downloadPhoto(target, p);
    EXPECT_EQ(photosApi.itemReads, 1);

    photosApi.items.clear();  // the picture is gone: 404
    QFile::remove(target);
    EXPECT_FALSE(test::messageOf([&] { photos.downloadPhoto(target, p); }).isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
}

TEST_F(GoogleApis, PhotosFolderUploadBatchesIntoTheFirstAlbumOfThatTitle) {
    const QString older = photosApi.addAlbum("Trip");
    photosApi.addAlbum("Trip");
    for (int i = 0; i < 53; ++i) dir.write(QStringLiteral("f/p%1.jpg").arg(i, 2, 10, QChar('0')), "x");
    dir.write("f/notes.txt", "not a picture");
    EXPECT_EQ(photos.addFolderToAlbum(dir.file("f/"), "Trip"), 53);
    EXPECT_EQ(photosApi.batchSizes, (QList<int>{50, 3}));
    for (const FakeGoogleItem& i : photosApi.items) EXPECT_EQ(i.albumId, older);

    // No album of that title: one is made.
    photosApi.items.clear();
    photosApi.batchSizes.clear();
    EXPECT_EQ(photos.addFolderToAlbum(dir.file("f/"), "New"), 53);
    EXPECT_EQ(photosApi.albums.last().second, "New");
    EXPECT_EQ(photosApi.items.first().albumId, photosApi.albums.last().first);
}

TEST_F(GoogleApis, AWrongTokenIsRefused) {
    Tokens t;
    t.accessToken = "stale";
    service.setTokens(t);
    try {
        photos.getAlbums();
        FAIL();
    } catch (const HttpError& e) {
        EXPECT_EQ(e.status(), 401);
        EXPECT_EQ(e.serviceMessage(), "Request had invalid authentication credentials.");
    }
}

TEST_F(GoogleApis, YouTubePagesRatesUpdatesAndDeletes) {
    for (int i = 0; i < 7; ++i) {
        FakeVideo v;
        v.id = QStringLiteral("v%1").arg(i);
        v.title = QStringLiteral("Video %1").arg(i);
        v.tags = {"cats"};
        youtubeApi.videos.append(v);
    }
    youtube.getFirstVideos(5);
    ASSERT_EQ(youtube.videos().size(), 5);
    EXPECT_EQ(youtube.videos()[0]->publishedAt, QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC));
    EXPECT_TRUE(youtube.videos()[0]->imageUrl.endsWith("/vi/v0/default.jpg"));
    EXPECT_EQ(youtube.videos()[0]->link(), "https://www.youtube.com/watch?v=v0");
    youtube.getNextVideos(5);
    ASSERT_EQ(youtube.videos().size(), 2);
    EXPECT_EQ(youtube.videos()[1]->id, "v6");
    youtube.getNextVideos(5);  // past the last page
    EXPECT_TRUE(youtube.videos().isEmpty());
    EXPECT_EQ(fake.count("GET", "/youtube/v3/channels"), 1);

    youtube.getFirstVideos(10);
    ASSERT_EQ(youtube.videos().size(), 7);
    YouTubeVideo& v = *youtube.videos()[2];
    youtube.getRating(v);
    EXPECT_EQ(v.rating, YouTubeVideo::None);
    // The window's order Dislike, Like, None, Unspecified; Unspecified goes out as "none".
    const struct { int rating; const char* word; } table[] = {{0, "dislike"}, {1, "like"}, {2, "none"}, {3, "none"}};
    for (const auto& row : table) {
        youtube.setRating(v, row.rating);
        EXPECT_EQ(fake.requests().last().param("rating"), row.word);
        EXPECT_EQ(youtubeApi.videos[2].rating, row.word);
    }
    youtubeApi.videos[2].rating = "like";
    youtube.getRating(v);
    EXPECT_EQ(v.rating, YouTubeVideo::Like);

    v.title = "New title";
    v.description = "New text";
    youtube.updateVideo(v);
    EXPECT_EQ(youtubeApi.videos[2].title, "New title");
    EXPECT_EQ(youtubeApi.videos[2].tags, QStringList{"cats"});
    EXPECT_EQ(youtubeApi.videos[2].categoryId, "22");

    youtube.deleteVideo(v);
    EXPECT_EQ(youtube.videos().size(), 6);
    EXPECT_EQ(youtubeApi.videos.size(), 6);
    EXPECT_EQ(youtubeApi.tokenInUrl, 0);
}

TEST_F(GoogleApis, YouTubeUploadResumesAfterAFailureOnce) {
    QByteArray data(300000, 'v');
    const QString file = dir.write("clip.mp4", data);
    struct Case {
        const char* name;
        int failStatus;  // 0: the answer is cut
        qint64 keep;
        bool fails;      // a 4xx: no resume
    } cases[] = {{"5xx", 503, 100000, false}, {"cut", 0, 123456, false}, {"4xx", 400, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        youtubeApi.failNextUpload = true;
        youtubeApi.failStatus = c.failStatus;
        youtubeApi.keepBytes = c.keep;
        const int queries = youtubeApi.statusQueries;
        fake.clearLog();
        const YouTubeVideoPtr v = youtube.uploadVideo(file, "My clip", "About it");
        if (c.fails) {
            EXPECT_EQ(v, nullptr);
            EXPECT_EQ(youtubeApi.statusQueries, queries);
            continue;
        }
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->title, "My clip");
        EXPECT_EQ(youtubeApi.statusQueries, queries + 1);
        const FakeRequest& last = fake.requests().last();
        EXPECT_EQ(last.header("Content-Range"), QStringLiteral("bytes %1-299999/300000").arg(c.keep).toUtf8());
        EXPECT_EQ(last.bodySize, 300000 - c.keep);
        EXPECT_EQ(last.bearerToken(), "ya29.good-token");
    }
    // A session on another host never gets the token.
    youtubeApi.sessionHost = "http://localhost:" + QString::number(fake.port());
    fake.clearLog();
    ASSERT_NE(youtube.uploadVideo(file, "t", "d"), nullptr);
    EXPECT_TRUE(fake.requests().last().bearerToken().isEmpty());
    EXPECT_EQ(youtubeApi.tokenInUrl, 0);
}
