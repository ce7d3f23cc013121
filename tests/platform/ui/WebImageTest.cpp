// The picture-from-an-address control against a loopback server: shown without waiting, no token
// sent, redirects limited, size capped, silent on failure; saving what it shows.
#include "support/FakeHttpServer.h"
#include "platform/ui/WebImage.h"
#include "support/DataSetFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImageReader>
#include <QSignalSpy>
#include <QtEndian>

using namespace quillon;

namespace {

// Encodes a solid picture as PNG bytes, 4 by 3 pixels unless told otherwise; the tests check both
// that size and the colour of pixel (0, 0) after a load.
QByteArray png(QColor colour, QSize size = QSize(4, 3)) {
    return solidPicture(colour, size, "PNG", QImage::Format_ARGB32);
}

// Bitwise CRC-32 in the reflected form that PNG chunks carry: the register starts at all ones and
// is inverted at the end.
quint32 crc32(const QByteArray& data) {
    quint32 crc = 0xFFFFFFFFu;
    for (char ch : data) {
        crc ^= quint8(ch);
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is folded in only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG whose header claims `w` x `h` pixels and that holds no picture data at all.
QByteArray pngHeaderOnly(quint32 w, quint32 h) {
    // Builds one chunk: a big-endian length that counts the data alone, then type and data, then a
    // CRC that covers type plus data.
    auto chunk = [](const QByteArray& type, const QByteArray& data) {
        QByteArray out(4, '\0');
        qToBigEndian<quint32>(quint32(data.size()), out.data());
        const QByteArray body = type + data;
        out += body;
        QByteArray crc(4, '\0');
        qToBigEndian<quint32>(crc32(body), crc.data());
        return out + crc;
    };
    // The 13 header bytes hold width and height big-endian, then bit depth and colour type, and
    // the last three bytes stay zero; no data chunk follows, so the file claims a size but carries
    // no pixels.
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(w, ihdr.data());
    qToBigEndian<quint32>(h, ihdr.data() + 4);
    ihdr[8] = 8;  // bit depth
    ihdr[9] = 6;  // RGBA
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IEND", {});
}

// Members are built in order: the server, the control, then the spy hooked to the control's
// loadFinished, which records each emission with its arguments.
struct WebImageFixture : ::testing::Test {
    FakeHttpServer server;
    WebImage image;
    QSignalSpy finished{&image, &WebImage::loadFinished};

    // Joins the server's base address and the path as text, so a path may carry its own query
    // string.
    QUrl at(const QString& path) const { return QUrl(server.baseUrl().toString() + path); }
    // Loads `url` and waits for the end of the load; true when the picture shows.
    bool load(const QUrl& url) {
        finished.clear();
        image.setUrl(url);
        // A load that ends before setUrl returns, such as a refused or empty address, has already
        // filled the spy, so waiting is skipped; otherwise it waits up to 5 s, and a timeout
        // counts as failure.
        if (finished.isEmpty() && !finished.wait(5000)) return false;
        // Argument 0 of the last loadFinished is the success flag, and success also needs a
        // non-null picture.
        return finished.last().at(0).toBool() && !image.picture().isNull();
    }
};

TEST_F(WebImageFixture, ShowsThePictureWithoutATokenAndWithoutWaiting) {
    server.route("GET", "/pic.png", [](const FakeRequest&) { return FakeResponse::text(png(Qt::red), 200, "image/png"); });
    // The query carries a token parameter next to an ordinary one, and only the ordinary one may
    // reach the server, as checked below.
    image.setUrl(at("/pic.png?size=2&access_token=ya29.secret"));
    EXPECT_TRUE(image.isLoading());  // returned at once
    EXPECT_TRUE(image.picture().isNull());
    ASSERT_TRUE(finished.wait(5000));
    ASSERT_TRUE(finished.last().at(0).toBool());
    EXPECT_EQ(image.picture().size(), QSize(4, 3));
    EXPECT_EQ(image.picture().pixelColor(0, 0), QColor(Qt::red));

    // Exactly one request reached the server, so the control neither retried nor sent a second
    // request.
    ASSERT_EQ(server.requests().size(), 1);
    const FakeRequest& r = server.requests().at(0);
    EXPECT_TRUE(r.header("Authorization").isEmpty());
    EXPECT_TRUE(r.header("Cookie").isEmpty());
    EXPECT_EQ(r.param("size"), "2");
    EXPECT_FALSE(r.query.hasQueryItem("access_token"));
}

TEST_F(WebImageFixture, ANewAddressClearsAtOnceAndTheOldLoadNeverShows) {
    server.route("GET", "/red.png", [](const FakeRequest&) { return FakeResponse::text(png(Qt::red), 200, "image/png"); });
    server.route("GET", "/slow.png", [](const FakeRequest&) { return FakeResponse::silent(); });
    server.route("GET", "/blue.png", [](const FakeRequest&) { return FakeResponse::text(png(Qt::blue), 200, "image/png"); });
    ASSERT_TRUE(load(at("/red.png")));

    // The slow route never answers, so this load is still pending when the next address replaces
    // it.
    image.setUrl(at("/slow.png"));
    EXPECT_TRUE(image.picture().isNull());  // cleared before anything arrived
    ASSERT_TRUE(load(at("/blue.png")));
    EXPECT_EQ(image.picture().pixelColor(0, 0), QColor(Qt::blue));

    // An empty address ends any load without starting another.
    image.setUrl({});
    EXPECT_TRUE(image.picture().isNull());
    EXPECT_FALSE(image.isLoading());
}

TEST_F(WebImageFixture, FailuresLeaveItEmptyAndSilent) {
    QByteArray big = png(Qt::green);
    // The appended zeros push the body past the cap even though a whole picture starts it, so the
    // cap applies to the bytes received and not to the decoded picture.
    big.append(QByteArray(WebImage::kMaxBytes, '\0'));  // a picture followed by too much
    server.route("GET", "/big.png", [&](const FakeRequest&) { return FakeResponse::text(big, 200, "image/png"); });
    server.route("GET", "/huge.png", [](const FakeRequest&) {
        return FakeResponse::text(pngHeaderOnly(40000, 40000), 200, "image/png");
    });
    server.route("GET", "/text", [](const FakeRequest&) { return FakeResponse::text("not a picture"); });
    server.route("GET", "/gone.png", [](const FakeRequest&) { return FakeResponse::text("", 404); });
    // 40000 × 40000 × 4 bytes is 6,400,000,000, which is above the reader's allocation limit (in
    // megabytes) × 1024 × 1024; this checks the premise that the /huge.png case rests on.
    ASSERT_GT(40000LL * 40000 * 4, qint64(QImageReader::allocationLimit()) * 1024 * 1024);

    for (const char* path : {"/big.png", "/huge.png", "/text", "/gone.png"}) {
        SCOPED_TRACE(path);
        // Each failure must still end the load with a false flag and leave no picture.
        EXPECT_FALSE(load(at(path)));
        ASSERT_FALSE(finished.isEmpty());
        EXPECT_FALSE(finished.last().at(0).toBool());
        EXPECT_TRUE(image.picture().isNull());
    }
    // Addresses it may not use fail without a request.
    const int asked = server.requests().size();
    // These are plain http to a non-loopback host, a non-http scheme, a local file, and text that
    // is no address.
    for (const char* url : {"http://192.0.2.1/a.png", "ftp://127.0.0.1/a.png", "file:///etc/passwd", "not an address"}) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(load(QUrl(url)));
    }
    // The request count is unchanged, so none of these reached the server.
    EXPECT_EQ(server.requests().size(), asked);
}

TEST_F(WebImageFixture, RedirectsAreFollowedUpToFiveHopsAndOnlyToSafeAddresses) {
    server.route("GET", "/pic.png", [](const FakeRequest&) { return FakeResponse::text(png(Qt::red), 200, "image/png"); });
    // /hop/N redirects to /hop/N-1; /hop/0 to the picture. The first hop goes to "localhost", another
    // host name for the same server.
    for (int n = 0; n <= 6; ++n)
        server.route("GET", QStringLiteral("/hop/%1").arg(n), [this, n](const FakeRequest&) {
            // /hop/n points at /hop/n-1 and /hop/0 at the picture, so starting at /hop/n costs n +
            // 1 redirects: /hop/4 makes five and /hop/5 makes six.
            return FakeResponse::redirect(n == 0 ? at("/pic.png") : at(QStringLiteral("/hop/%1").arg(n - 1)));
        });
    server.route("GET", "/away", [](const FakeRequest&) {
        return FakeResponse::redirect(QUrl("http://example.invalid/pic.png"));  // plain http elsewhere
    });
    QUrl viaLocalhost = at("/hop/4");
    // Only the first request goes to localhost; every redirect target is built from the base
    // address.
    viaLocalhost.setHost("localhost");
    EXPECT_TRUE(load(viaLocalhost));  // five redirects
    EXPECT_FALSE(load(at("/hop/5")));  // six
    EXPECT_FALSE(load(at("/away")));
    // The picture is fetched once, through /hop/4; the six-hop chain fails before reaching it, and
    // /away is never followed.
    EXPECT_EQ(server.count("GET", "/pic.png"), 1);
}

TEST_F(WebImageFixture, APictureSetDirectlyIsShownHandedOutAndSaved) {
    test::TempFolder folder;
    EXPECT_THROW(
        try { image.savePicture(folder.file("none.png")); } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "There is no picture to save.");
            throw;
        },
        std::runtime_error);

    QImage picture(6, 5, QImage::Format_RGB32);
    picture.fill(Qt::yellow);
    image.setPicture(picture);
    EXPECT_EQ(image.picture(), picture);

    // An unknown extension and a missing extension both throw, and nothing is written.
    EXPECT_THROW(image.savePicture(folder.file("photo.xyz")), std::runtime_error);
    EXPECT_THROW(image.savePicture(folder.file("photo")), std::runtime_error);
    EXPECT_FALSE(QFileInfo::exists(folder.file("photo.xyz")));
    // The save format comes from the extension, in any letter case.
    for (const char* name : {"photo.png", "photo.JPG", "photo.bmp"}) {
        SCOPED_TRACE(name);
        image.savePicture(folder.file(name));
        EXPECT_EQ(QImage(folder.file(name)).size(), QSize(6, 5));
    }
}

TEST(WebImageAddress, UserInfoAndTokensNeverLeave) {
    // User info and the token parameters are dropped, while other parameters stay.
    EXPECT_EQ(webImageRequestUrl(QUrl("https://user:pw@lh3.example.com/a.jpg?sz=50&access_token=x&oauth_token=y")),
              QUrl("https://lh3.example.com/a.jpg?sz=50"));
    EXPECT_EQ(webImageRequestUrl(QUrl("https://lh3.example.com/a.jpg?token=t")), QUrl("https://lh3.example.com/a.jpg"));
    // Plain http is kept for a loopback address with a port, but for any other host the result is
    // empty.
    EXPECT_EQ(webImageRequestUrl(QUrl("http://127.0.0.1:8080/a.png")), QUrl("http://127.0.0.1:8080/a.png"));
    EXPECT_TRUE(webImageRequestUrl(QUrl("http://lh3.example.com/a.jpg")).isEmpty());
}

}  // namespace
