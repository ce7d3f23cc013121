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
