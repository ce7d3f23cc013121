#include "platform/ui/ThumbnailCache.h"
#include "platform/ui/TileList.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QSignalSpy>
#include <QTest>

using namespace quillon;

namespace {

QString writePicture(const test::TempFolder& dir, const QString& name, QSize size = {400, 300}) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(QColor(40, 90, 160));
    const QString path = dir.file(name);
    EXPECT_TRUE(img.save(path));
    return path;
}

QStringList captionsOnPage(const TileList& list) {
    QStringList out;
    for (int row : list.tilesOnPage()) out << list.tile(row).caption;
    return out;
}

// Waits until the pictures of the page are painted (or the time is up).
bool picturesPainted(TileList& list, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (list.picturesPaintedOnPage() == list.picturesOnPage()) return true;
        list.viewport()->repaint();
        QTest::qWait(10);
    }
    return false;
}

struct ShownList : ::testing::Test {
    void SetUp() override {
        list.resize(640, 420);
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    }
    void addNumbered(int n) {
        list.beginUpdate();
        for (int i = 0; i < n; ++i) list.addTile({QString("Tile %1").arg(i), QString("notes %1").arg(i), {}, {}, {}});
        list.endUpdate();
    }
    void click(int row) {
        const QRect r = list.visualRect(list.tiles()->index(row));
        ASSERT_TRUE(r.isValid()) << "tile " << row << " is not on the page";
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, r.center());
    }
    test::TempFolder dir;
    TileList list;
};

}  // namespace

TEST_F(ShownList, ShowsSixteenTilesAPageInFourRowsOfFour) {
    addNumbered(37);
    EXPECT_EQ(list.pageCount(), 3);
    EXPECT_EQ(list.tilesOnPage().size(), 16);
    EXPECT_EQ(captionsOnPage(list).first(), "Tile 0");
    // Row-major: the fifth tile starts the second row, below the first.
    const QRect first = list.visualRect(list.tiles()->index(0));
    const QRect fifth = list.visualRect(list.tiles()->index(4));
    const QRect fourth = list.visualRect(list.tiles()->index(3));
    EXPECT_EQ(fifth.left(), first.left());
    EXPECT_GT(fifth.top(), first.top());
    EXPECT_EQ(fourth.top(), first.top());
    EXPECT_FALSE(list.visualRect(list.tiles()->index(16)).isValid()) << "the next page is not shown";

    QSignalSpy pages(&list, &TileList::pageChanged);
    QTest::keyClick(&list, Qt::Key_PageDown);
    QTest::keyClick(&list, Qt::Key_PageDown);
    QTest::keyClick(&list, Qt::Key_PageDown);  // past the last page: stays
    EXPECT_EQ(list.currentPage(), 2);
    EXPECT_EQ(captionsOnPage(list), (QStringList{"Tile 32", "Tile 33", "Tile 34", "Tile 35", "Tile 36"}));
    EXPECT_EQ(pages.count(), 2);
    list.setCurrentPage(-5);
    EXPECT_EQ(list.currentPage(), 0);
}

TEST_F(ShownList, TypedTextHidesTilesWithoutRemovingThem) {
    for (const char* c : {"Summer", "Winter", "Old Summer House", "summit", "Rock 'n' Roll"})
        list.addTile({c, {}, {}, QString("data-") + c, {}});
    list.setFocus();
    QTest::keyClicks(&list, "SUM");
    EXPECT_EQ(list.filterText(), "SUM");
    EXPECT_EQ(captionsOnPage(list), (QStringList{"Summer", "Old Summer House", "summit"}));
    EXPECT_EQ(list.count(), 5) << "hidden, not removed";
    EXPECT_EQ(list.tile(1).dataString, "data-Winter");
    EXPECT_TRUE(list.isTileHidden(1));
    QTest::keyClicks(&list, "mer h");
    EXPECT_EQ(captionsOnPage(list), (QStringList{"Old Summer House"}));
    QTest::keyClick(&list, Qt::Key_Backspace);
    QTest::keyClick(&list, Qt::Key_Backspace);
    EXPECT_EQ(list.filterText(), "SUMmer");
    EXPECT_EQ(captionsOnPage(list), (QStringList{"Summer", "Old Summer House"}));
    // A click on a filtered list reports the tile's own position.
    QSignalSpy clicked(&list, &TileList::tileClicked);
    click(2);
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked[0][0].toInt(), 2);
    QTest::keyClick(&list, Qt::Key_Escape);
    EXPECT_EQ(list.filterText(), "");
    EXPECT_EQ(list.shownCount(), 5);
    QTest::keyClicks(&list, "'n'");
    EXPECT_EQ(captionsOnPage(list), (QStringList{"Rock 'n' Roll"}));
    // New tiles follow the filter; clearing the list clears it.
    list.addTile({"Rock 'n' Roll 2", {}, {}, {}, {}});
    list.addTile({"Jazz", {}, {}, {}, {}});
    EXPECT_EQ(list.shownCount(), 2);
    list.clear();
    EXPECT_EQ(list.filterText(), "");
    EXPECT_EQ(list.count(), 0);
}

TEST_F(ShownList, ClicksToggleASelectionOfSeveralTilesAndReportTheTile) {
    addNumbered(20);
    QSignalSpy clicked(&list, &TileList::tileClicked);
    click(1);
    click(5);
    click(15);
    EXPECT_EQ(list.selectedTiles(), (QList<int>{1, 5, 15}));
    click(5);
    EXPECT_EQ(list.selectedTiles(), (QList<int>{1, 15}));
    ASSERT_EQ(clicked.count(), 4);
    EXPECT_EQ(clicked[3][0].toInt(), 5);
    // The keyboard: arrows move, Return clicks the current tile; moving past the page turns it.
    list.setCurrentIndex(list.tiles()->index(15));
    QTest::keyClick(&list, Qt::Key_Right);
    EXPECT_EQ(list.currentPage(), 1);
    QTest::keyClick(&list, Qt::Key_Return);
    EXPECT_EQ(clicked.last()[0].toInt(), 16);
    // A click on the empty part of a page reports nothing.
    const int before = int(clicked.count());
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(list.viewport()->width() - 5, list.viewport()->height() - 5));
    EXPECT_EQ(clicked.count(), before);
}

TEST_F(ShownList, PositionsOutOfRangeRaiseAClearError) {
    addNumbered(3);
    for (int bad : {-1, 3, 1000}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(test::messageOf([&] { list.tile(bad); }),
                  QString("There is no tile at position %1: the list has 3 tile(s).").arg(bad));
        EXPECT_FALSE(test::messageOf([&] { list.setBadge(bad, "x"); }).isEmpty());
        EXPECT_FALSE(test::messageOf([&] { list.setTileSelected(bad, true); }).isEmpty());
        EXPECT_FALSE(test::messageOf([&] { list.isTileHidden(bad); }).isEmpty());
    }
}

TEST_F(ShownList, PicturesAreDecodedAtTheTileSizeOnlyForThePageShown) {
    QStringList paths;
    for (int i = 0; i < 5; ++i) paths << writePicture(dir, QString("p%1.jpg").arg(i));
    list.beginUpdate();
    for (int i = 0; i < 40; ++i) {
        // Distinct paths (links), so every tile is a decode of its own.
        const QString link = dir.file(QString("l%1.jpg").arg(i));
        ASSERT_TRUE(QFile::link(paths[i % 5], link));
        list.addTile({QString("P%1").arg(i), {}, "JPG", link, link});
    }
    list.addTile({"no picture", {}, {}, {}, {}});
    list.endUpdate();
    ASSERT_TRUE(picturesPainted(list));
    ThumbnailCache* cache = list.thumbnailCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->decodesStarted(), 16);
    const QSize box = list.pictureSize();
    EXPECT_EQ(cache->size(), box);
    QImage decoded;
    ASSERT_EQ(cache->lookup(list.tile(0).picturePath, &decoded), ThumbnailCache::State::Ready);
    EXPECT_TRUE(decoded.width() == box.width() || decoded.height() == box.height()) << "fitted into the picture box";
    EXPECT_LE(decoded.width(), box.width());
    EXPECT_LE(decoded.height(), box.height());

    list.setCurrentPage(1);
    ASSERT_TRUE(picturesPainted(list));
    EXPECT_EQ(cache->decodesStarted(), 32);
    list.setCurrentPage(2);
    ASSERT_TRUE(picturesPainted(list));
    EXPECT_EQ(list.picturesOnPage(), 8);
    EXPECT_EQ(cache->decodesStarted(), 40);
}

TEST(TileList, CustomiseHooksDecideTheLook) {
    TileList list;
    list.addTile({"album", {}, {}, {}, {}});
    list.addTile({"photo", {}, "JPG", {}, {}});
    const TileLook plain = list.lookOf(0);
    EXPECT_TRUE(plain.detail);
    list.customizeTile = [](const Tile& t, TileLook& look) {
        if (t.badge.isEmpty()) look.fill = QColor(1, 2, 3);
        look.detail = false;
    };
    list.customizeTileBadge = [](const Tile&, TileLook& look) { look.badgeFill = Qt::white; };
    EXPECT_EQ(list.lookOf(0).fill, QColor(1, 2, 3));
    EXPECT_EQ(list.lookOf(1).fill, plain.fill);
    EXPECT_FALSE(list.lookOf(1).detail);
    EXPECT_EQ(list.lookOf(1).badgeFill, QColor(Qt::white));
}
