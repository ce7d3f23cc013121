// Flickr's OAuth 1.0a sign-in against a fake that checks every signature.
#include "support/FakeCloudServices.h"
#include "platform/cloud/FlickrService.h"
#include "platform/cloud/Geocoder.h"
#include "platform/core/BlockingWait.h"
#include "platform/net/Browser.h"
#include "platform/secrets/SecretStore.h"
#include "support/TestSupport.h"
#include "TestBrowser.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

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

namespace {

// A signed-in client over a fake account with two sets and a photostream.
class FlickrApi : public Flickr {
protected:
    void SetUp() override {
        Flickr::SetUp();
        provider.grantAccess("72157-access-x", "asecretx");
        Tokens t;
        t.accessToken = "72157-access-x";
        t.accessTokenSecret = "asecretx";
        t.extraData = "user_nsid=12345678%40N00&username=quill%20test";
        flickr.setTokens(t);
        FakeFlickr::Photo a{"101", "Harbour", "Boats at dawn", {"sea", "old town"}, true, 43.296482, 5.36978,
                            {{"ann", "Lovely light"}, {"bob", "Where is this?"}}, "ORIGINAL-101", {}};
        FakeFlickr::Photo b{"102", "Market", "", {}, false, 0, 0, {}, "ORIGINAL-102", {}};
        FakeFlickr::Photo c{"103", "Bridge", "Stone", {"a", "b"}, false, 0, 0, {}, "ORIGINAL-103", {}};
        provider.photos = {a, b, c};
        provider.sets = {{"721", "Trip", "Summer", "101", {"101", "102"}}, {"722", "Town", "", "103", {"103"}}};
    }
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QTemporaryDir dir;
};

}  // namespace

TEST_F(FlickrApi, ListsSetsStreamAndEveryDetailOfAPhotoAcrossPages) {
    provider.perPage = 2;
    ASSERT_TRUE(flickr.getSets());
    ASSERT_EQ(flickr.sets().size(), 2);
    EXPECT_EQ(flickr.sets().at(1)->title, "Town");
    EXPECT_EQ(flickr.sets().at(0)->description, "Summer");
    ASSERT_TRUE(flickr.getPhotoStream());
    ASSERT_EQ(flickr.photoStream().size(), 3);  // two pages
    EXPECT_EQ(flickr.photoStream().at(2)->title, "Bridge");
    ASSERT_TRUE(flickr.getPhotos(*flickr.sets().at(0)));
    ASSERT_EQ(flickr.sets().at(0)->photos.size(), 2);

    FlickrPhoto& harbour = *flickr.sets().at(0)->photos.at(0);
    provider.methods.clear();
    EXPECT_TRUE(flickr.getGeoLocation(harbour));
    EXPECT_TRUE(flickr.getInfo(harbour));
    EXPECT_TRUE(flickr.getTags(harbour));
    EXPECT_TRUE(flickr.getSizes(harbour));
    EXPECT_TRUE(flickr.getComments(harbour));
    EXPECT_EQ(provider.methods, QStringList({"flickr.photos.geo.getLocation", "flickr.photos.getInfo",
                                             "flickr.tags.getListPhoto", "flickr.photos.getSizes",
                                             "flickr.photos.comments.getList"}));
    EXPECT_DOUBLE_EQ(harbour.latitude, 43.296482);
    EXPECT_DOUBLE_EQ(harbour.longitude, 5.36978);
    EXPECT_EQ(harbour.description, "Boats at dawn");
    EXPECT_EQ(harbour.tags, QStringList({"sea", "old town"}));
    ASSERT_EQ(harbour.sizes.size(), 3);
    EXPECT_EQ(harbour.sizes.last().label, "Original");
    ASSERT_EQ(harbour.comments.size(), 2);
    EXPECT_EQ(harbour.comments.at(1).author, "bob");
    EXPECT_EQ(harbour.comments.at(1).text, "Where is this?");

    // No location: 0 0 and still a result; an unknown photo: false.
    FlickrPhoto& market = *flickr.sets().at(0)->photos.at(1);
    market.latitude = 9;
    EXPECT_TRUE(flickr.getGeoLocation(market));
    EXPECT_EQ(market.latitude, 0);
    EXPECT_EQ(market.longitude, 0);
    FlickrPhoto ghost{"999"};
    EXPECT_FALSE(flickr.getInfo(ghost));
    EXPECT_FALSE(flickr.getGeoLocation(ghost));
    FlickrSet noSet{"999"};
    EXPECT_FALSE(flickr.getPhotos(noSet));
    EXPECT_EQ(provider.badSignatures(), 0);
}

TEST_F(FlickrApi, SendsMetaTagsAndLocation) {
    FlickrPhoto p{"102", "Night market", "Lanterns"};
    p.tags = {"x", "two words", "y"};
    p.latitude = -33.8567844;
    p.longitude = 151.213108;
    EXPECT_TRUE(flickr.setMeta(p));
    EXPECT_TRUE(flickr.setTags(p));
    EXPECT_TRUE(flickr.setGeoLocation(p));
    const FakeFlickr::Photo* sent = provider.photo("102");
    EXPECT_EQ(sent->title, "Night market");
    EXPECT_EQ(sent->description, "Lanterns");
    EXPECT_EQ(sent->tags, QStringList({"x", "two words", "y"}));
    EXPECT_DOUBLE_EQ(sent->latitude, -33.8567844);
    EXPECT_DOUBLE_EQ(sent->longitude, 151.213108);
    FlickrPhoto ghost{"999"};
    EXPECT_FALSE(flickr.setMeta(ghost));
    EXPECT_EQ(provider.badSignatures(), 0);
}

TEST(FlickrTags, JoinsWithBlanksAndQuotesTagsThatHoldOne) {
    const QList<QPair<QStringList, QString>> cases{
        {{}, ""}, {{"a"}, "a"}, {{"a", "b"}, "a b"}, {{"old town", "sea"}, "\"old town\" sea"}, {{"say \"hi\""}, "\"say hi\""}};
    for (const auto& [tags, text] : cases) EXPECT_EQ(flickrTagList(tags), text) << tags.join('|').toStdString();
}

TEST_F(FlickrApi, CreatesDeletesSetsAndPhotos) {
    ASSERT_TRUE(flickr.getSets());
    ASSERT_TRUE(flickr.getPhotoStream());
    const FlickrSetPtr made = flickr.createSet("New", "Fresh", "102");
    ASSERT_TRUE(made);
    EXPECT_EQ(flickr.sets().last(), made);
    EXPECT_EQ(provider.sets.last().primary, "102");
    EXPECT_EQ(provider.sets.last().title, "New");
    provider.refuseCreateSet = true;
    EXPECT_FALSE(flickr.createSet("Other", "", "102"));
    EXPECT_EQ(flickr.sets().size(), 3);

    provider.refuseDeleteSet = true;
    EXPECT_FALSE(flickr.removeSet(made->id));
    provider.refuseDeleteSet = false;
    EXPECT_TRUE(flickr.removeSet(made->id));
    EXPECT_EQ(flickr.sets().size(), 2);

    ASSERT_TRUE(flickr.getPhotos(*flickr.sets().at(0)));
    EXPECT_TRUE(flickr.removePhoto("101"));
    EXPECT_EQ(flickr.photoStream().size(), 2);
    EXPECT_EQ(flickr.sets().at(0)->photos.size(), 1);
    EXPECT_EQ(provider.photo("101"), nullptr);
    EXPECT_FALSE(flickr.removePhoto("101"));

    EXPECT_TRUE(flickr.addPhoto(*flickr.sets().at(1), flickr.photoStream().at(0)));
    EXPECT_TRUE(provider.sets.at(1).photoIds.contains("102"));
    EXPECT_EQ(provider.badSignatures(), 0);
}

TEST_F(FlickrApi, UploadsSignedPicturesReadsTheXmlAnswerAndDownloadsTheLargestSize) {
    ASSERT_TRUE(flickr.getSets());
    const QString pic = writeFile("beach.jpg", QByteArray(70000, 'j'));
    const FlickrPhotoPtr up = flickr.uploadPhotoToStream(pic, "Beach & sun", "Sand + sea");
    ASSERT_TRUE(up);
    EXPECT_EQ(provider.badSignatures(), 0);
    EXPECT_EQ(provider.photos.last().title, "Beach & sun");
    EXPECT_EQ(provider.photos.last().description, "Sand + sea");
    EXPECT_EQ(provider.photos.last().picture.size(), 70000);
    EXPECT_EQ(flickr.photoStream().last(), up);

    // Unnamed: Flickr names it after the file.
    const FlickrPhotoPtr plain = flickr.uploadPhotoToStream(pic, {}, {});
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->title, "beach");

    provider.failingUploads = {"bad.png"};
    const int before = flickr.photoStream().size();
    EXPECT_FALSE(flickr.uploadPhotoToStream(writeFile("bad.png", "png"), {}, {}));
    EXPECT_EQ(flickr.photoStream().size(), before);

    const FlickrPhotoPtr inSet = flickr.addAndUploadPhoto(*flickr.sets().at(1), pic, "T", "D");
    ASSERT_TRUE(inSet);
    EXPECT_TRUE(provider.sets.at(1).photoIds.contains(inSet->id));
    EXPECT_EQ(flickr.sets().at(1)->photos.last(), inSet);

    // A tampered secret: the upload is refused, nothing is added.
    flickr.setSecret("wrong");
    EXPECT_FALSE(flickr.uploadPhotoToStream(pic, {}, {}));
    flickr.loadApplicationCredentials();

    FlickrPhoto harbour{"101"};
    const QString target = dir.filePath("out.jpg");
    flickr.downloadLargest(harbour, target);
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "ORIGINAL-101");
}

TEST_F(FlickrApi, FolderUploadFindsTheSetByTitleOrCreatesItWithTheFirstUploadedPhoto) {
    QDir(dir.path()).mkdir("f");
    writeFile("f/a.jpg", "A");
    writeFile("f/b.PNG", "B");
    writeFile("f/c.txt", "C");
    writeFile("f/d.gif", "D");
    provider.failingUploads = {"a.jpg"};
    EXPECT_EQ(flickr.addFolderToSet(dir.filePath("f") + "/", "Folder set", "From disk"), 2);
    ASSERT_EQ(provider.sets.size(), 3);
    const FakeFlickr::Set made = provider.sets.last();
    EXPECT_EQ(made.title, "Folder set");
    EXPECT_EQ(made.description, "From disk");
    ASSERT_EQ(made.photoIds.size(), 2);
    EXPECT_EQ(made.primary, made.photoIds.first());
    EXPECT_EQ(provider.photo(made.primary)->fileName, "b.PNG");

    // Again: into the same set (first exact title match), no new set.
    provider.failingUploads.clear();
    EXPECT_EQ(flickr.addFolderToSet(dir.filePath("f"), "Folder set", ""), 3);
    EXPECT_EQ(provider.sets.size(), 3);
    EXPECT_EQ(provider.sets.last().photoIds.size(), 5);
    EXPECT_EQ(provider.badSignatures(), 0);
}

TEST_F(FlickrApi, ACancelledFolderUploadStopsAfterThePictureBeingSent) {
    QDir(dir.path()).mkdir("f");
    for (const char* name : {"f/a.jpg", "f/b.jpg", "f/c.jpg"}) writeFile(name, name);
    // The user presses Cancel while the first picture is on its way.
    fake.setBodyObserver([](const FakeRequest& r, qint64, qint64) {
        if (r.path == "/services/upload/" && WaitTask::current()) WaitTask::current()->cancel();
    });
    EXPECT_THROW(flickr.addFolderToSet(dir.filePath("f"), "Cut short", ""), CancelledError);
    ASSERT_EQ(provider.photos.size(), 4) << "the picture in progress went through, no other";
    EXPECT_EQ(provider.photos.last().fileName, "a.jpg");
    ASSERT_EQ(provider.sets.size(), 3);
    EXPECT_EQ(provider.sets.last().photoIds, QStringList{provider.photos.last().id});
}

TEST(Geocoder, FindsAPlaceAndKeepsTheKeyOutOfTheLog) {
    FakeHttpServer fake;
    QTemporaryDir logs;
    test::writeTestConfig("[geocoding]\nbase_url=" + fake.baseUrl().toString() + "\n[net]\nlog_folder=" + logs.path() + "\n");
    SecretStore::instance().write("geocoding/secret", "AIzaTESTKEY");
    fake.route("GET", "/maps/api/geocode/json", [](const FakeRequest& r) {
        if (r.param("key") != "AIzaTESTKEY")
            return FakeResponse::json({{"results", QJsonArray()}, {"status", "REQUEST_DENIED"},
                                       {"error_message", "The provided API key is invalid."}});
        if (r.param("address") != "Sydney Opera House")
            return FakeResponse::json({{"results", QJsonArray()}, {"status", "ZERO_RESULTS"}});
        return FakeResponse::json(
            {{"results", QJsonArray{QJsonObject{{"formatted_address", "Bennelong Point, Sydney NSW 2000, Australia"},
                                                {"geometry", QJsonObject{{"location", QJsonObject{{"lat", -33.8567844},
                                                                                                  {"lng", 151.2152967}}}}}}}},
             {"status", "OK"}});
    });
    Geocoder geo;
    geo.http().setLogFile(logs.filePath("geo.log"));
    const GeoPoint p = geo.locate("Sydney Opera House");
    EXPECT_DOUBLE_EQ(p.latitude, -33.8567844);
    EXPECT_DOUBLE_EQ(p.longitude, 151.2152967);
    try {
        geo.locate("Nowhere at all");
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Location not found: Nowhere at all");
    }
    geo.setApiKey("other");
    try {
        geo.locate("Sydney Opera House");
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_TRUE(QString(e.what()).contains("The provided API key is invalid."));
    }
    QFile log(logs.filePath("geo.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_FALSE(text.isEmpty());
    EXPECT_FALSE(text.contains("AIzaTESTKEY"));
}
