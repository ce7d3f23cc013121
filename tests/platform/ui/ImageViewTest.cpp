// The picture view: pictures are decoded at the size they are shown, never larger than themselves.
#include "platform/core/BlockingWait.h"
#include "platform/ui/ImageView.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>

using namespace quillon;

namespace {

QImage gradient(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, Qt::red);
    g.setColorAt(1, Qt::blue);
    p.fillRect(img.rect(), g);
    return img;
}

QByteArray encoded(const QImage& img, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, format);
    return bytes;
}

}  // namespace

TEST(ImageView, DecodesAtTheSizeItShowsAgainWhenItGrowsAndNeverAboveItsOwn) {
    test::TempFolder dir;
    const QString path = dir.file("wide.jpg");
    ASSERT_TRUE(gradient(2400, 1200).save(path, "JPEG"));

    ImageView view;
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(view.loadFromFile(path));
    EXPECT_EQ(view.image().size(), QSize(300, 150));

    view.resize(900, 700);  // grown: decoded again once the size settles
    EXPECT_TRUE(waitUntil([&] { return view.image().width() > 300; }, 3000));
    EXPECT_EQ(view.image().size(), QSize(900, 450));
    view.resize(200, 100);  // shrunk: what is there is enough
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(view.image().size(), QSize(900, 450));
    // Sending takes the whole picture, not what the view shows.
    EXPECT_EQ(QImage::fromData(view.toPng()).size(), QSize(2400, 1200));

    // A picture smaller than the view keeps its own size and pixels, from bytes as from a file.
    const QImage small = gradient(64, 48);
    ASSERT_TRUE(view.loadFromData(encoded(small, "PNG")));
    EXPECT_EQ(view.image().convertToFormat(QImage::Format_RGB32), small);
    view.resize(1200, 900);
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(view.image().size(), QSize(64, 48));

    // What cannot be read leaves the picture as it was.
    EXPECT_FALSE(view.loadFromData("not a picture"));
    EXPECT_FALSE(view.loadFromFile(dir.write("broken.jpg", "not a picture either")));
    EXPECT_FALSE(view.loadFromFile(dir.file("missing.jpg")));
    EXPECT_EQ(view.image().size(), QSize(64, 48));
}

TEST(ImageView, DecodesBytesInTheBackgroundAndTheLatestPictureWins) {
    ImageView view;
    view.resize(300, 150);
    view.show();
    QList<bool> finished;
    QObject::connect(&view, &ImageView::backgroundLoadFinished,
                     [&](bool shown) { finished << shown; });
    auto loadAndWait = [&](const QByteArray& bytes) {
        const qsizetype before = finished.size();
        view.loadFromDataInBackground(bytes);
        return waitUntil([&] { return finished.size() == before + 1; }, 5000) && finished.last();
    };

    // Shown once decoded, at the size the view shows it, and decoded again when it grows.
    ASSERT_TRUE(loadAndWait(encoded(gradient(2400, 1200), "PNG")));
    EXPECT_EQ(view.image().size(), QSize(300, 150));
    view.resize(900, 450);
    ASSERT_TRUE(waitUntil([&] { return view.image().width() == 900; }, 3000));

    // What cannot be decoded leaves the picture as it was.
    EXPECT_FALSE(loadAndWait("not a picture"));
    EXPECT_FALSE(loadAndWait({}));
    EXPECT_EQ(view.image().size(), QSize(900, 450));

    // A picture set while another is still decoding stays: the later one wins.
    const QImage small = gradient(64, 48);
    view.loadFromDataInBackground(encoded(gradient(2400, 1200), "PNG"));
    view.setImage(small);
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 4; }, 5000));
    EXPECT_FALSE(finished.last());
    EXPECT_EQ(view.image(), small);
    // Of two background loads, the second.
    view.loadFromDataInBackground(encoded(gradient(2400, 1200), "PNG"));
    view.loadFromDataInBackground(encoded(small, "PNG"));
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 6; }, 5000));
    EXPECT_EQ(finished.mid(4).count(true), 1);  // whichever is done first
    EXPECT_EQ(view.image().convertToFormat(QImage::Format_RGB32), small);

    // A view that goes away while its picture decodes is simply not told.
    auto gone = std::make_unique<ImageView>();
    gone->loadFromDataInBackground(encoded(gradient(2400, 1200), "PNG"));
    gone.reset();
    waitUntil([] { return false; }, 300);
}
