#include "platform/ui/RowList.h"
#include "platform/ui/ThumbnailCache.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFocusEvent>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace quillon;

namespace {

QString writePicture(const test::TempFolder& dir, const QString& name, const QColor& colour, QSize size = {80, 60}) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(colour);
    const QString path = dir.file(name);
    EXPECT_TRUE(img.save(path));
    return path;
}

// Lets the decodes finish and their results arrive.
void settle(ThumbnailCache& cache) {
    for (int i = 0; i < 3; ++i) {
        cache.waitForIdle();
        QCoreApplication::processEvents();
    }
}

RowItem photoRow(const QString& path, const QString& label, qint64 id = 0) {
    RowItem r;
    r.tag = path;
    r.styleName = label;
    r.label = label;
    r.thumbnailPath = path;
    r.recordId = id;
    return r;
}

}  // namespace

TEST(RowList, TenThousandRowsDecodeOnlyWhatIsShown) {
    test::TempFolder dir;
    ThumbnailCache cache;
    RowList list;
    list.setThumbnailCache(&cache);
    QStringList paths;
    for (int i = 0; i < 200; ++i) paths << writePicture(dir, QString("p%1.png").arg(i), Qt::red);

    for (int i = 0; i < 10000; ++i) list.addRow(photoRow(paths[i % paths.size()], QString("Google - %1").arg(i), i + 1));
    ASSERT_EQ(list.count(), 10000);
    EXPECT_EQ(list.item(9999).label, "Google - 9999");
    EXPECT_EQ(list.item(9999).recordId, 10000);
    EXPECT_TRUE(list.item(0).text.isEmpty());
    EXPECT_EQ(cache.decodesStarted(), 0) << "nothing is decoded before the list is painted";

    list.resize(300, 250);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    settle(cache);
    const int shown = cache.decodesStarted();
    EXPECT_GT(shown, 0);
    EXPECT_LE(shown, 250 / 25 + 2) << "only the rows on screen are decoded";

    // The thumbnail is painted at x 3 of its row once decoded.
    list.viewport()->repaint();
    const QImage screen = list.viewport()->grab().toImage();
    const QRect row0 = list.visualRect(list.rows()->index(0));
    EXPECT_EQ(screen.pixelColor(row0.left() + 3 + 12, row0.top() + 12), QColor(Qt::red));

    // Scrolling to the end decodes the rows that come into view, not those passed over.
    list.scrollToBottom();
    QTest::qWait(RowList::kScrollSettleMs * 3);
    settle(cache);
    EXPECT_LE(cache.decodesStarted(), 2 * shown + 2);
}

TEST(RowList, AFastScrollDecodesWhereItStopsNotWhatItPassed) {
    test::TempFolder dir;
    ThumbnailCache cache;
    RowList list;
    list.setThumbnailCache(&cache);
    // Every row its own picture, so nothing is shared between the screens passed over.
    for (int i = 0; i < 400; ++i)
        list.addRow(photoRow(writePicture(dir, QString("p%1.png").arg(i), Qt::green, {40, 30}), QString::number(i)));
    list.resize(300, 250);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    const int perScreen = 250 / 25 + 2;

    // Page after page without a pause: each screen asks for its rows, and leaving it withdraws them.
    for (int page = 0; page < 40; ++page) {
        list.verticalScrollBar()->setValue(page * 250);
        list.viewport()->repaint();
        EXPECT_LE(cache.queued(), perScreen) << "queued work of screens left behind is dropped";
    }
    EXPECT_LE(cache.decodesStarted(), perScreen) << "rows passing by ask for nothing";
    list.scrollToBottom();
    QTest::qWait(RowList::kScrollSettleMs * 3);  // the list stands still: the last screen asks
    settle(cache);
    EXPECT_LE(cache.decodesStarted(), 2 * perScreen) << "400 rows passed, only the first and last screens decoded";
    EXPECT_EQ(cache.lookup(list.item(399).thumbnailPath), ThumbnailCache::State::Ready);
    EXPECT_EQ(cache.lookup(list.item(200).thumbnailPath, nullptr, &list), ThumbnailCache::State::Pending);

    // A list that leaves the screen (its tab is left) waits for nothing.
    list.hide();
    EXPECT_EQ(cache.queued(), 0);
}

TEST(ThumbnailCache, QueuedRequestsLastWhileSomeoneStillWaits) {
    test::TempFolder dir;
    ThumbnailCache cache;
    int a = 0, b = 0;
    QStringList paths;
    for (int i = 0; i < 30; ++i) paths << writePicture(dir, QString("q%1.png").arg(i), Qt::blue, {20, 20});
    for (const QString& p : paths) cache.lookup(p, nullptr, &a);
    cache.lookup(paths[29], nullptr, &b);  // a second list shows the last one too
    cache.lookup(paths[28]);               // and someone who never withdraws asks for another
    const int started = cache.decodesStarted();
    EXPECT_GE(cache.queued(), 30 - started - 2);

    cache.retain(&a, {paths[27]});
    EXPECT_LE(cache.queued(), 3) << "left: what a still shows, what b shows, the anonymous request";
    settle(cache);
    for (int i : {27, 28, 29}) EXPECT_EQ(cache.lookup(paths[i]), ThumbnailCache::State::Ready) << i;
    EXPECT_LE(cache.decodesStarted(), started + 3);
}

TEST(ThumbnailCache, MissingOrBrokenFilesHaveNoThumbnail) {
    test::TempFolder dir;
    ThumbnailCache cache;
    const QString broken = dir.write("broken.jpg", "this is not a picture");
    const QString empty = dir.write("empty.png", "");

    QImage img;
    EXPECT_EQ(cache.lookup(dir.file("missing.jpg"), &img), ThumbnailCache::State::None);
    EXPECT_EQ(cache.lookup(QString(), &img), ThumbnailCache::State::None);
    EXPECT_EQ(cache.decodesStarted(), 0);

    for (const QString& path : {broken, empty}) {
        SCOPED_TRACE(path.toStdString());
        QSignalSpy ready(&cache, &ThumbnailCache::thumbnailReady);
        EXPECT_EQ(cache.lookup(path, &img), ThumbnailCache::State::Pending);
        settle(cache);
        EXPECT_EQ(ready.count(), 1);
        EXPECT_EQ(cache.lookup(path, &img), ThumbnailCache::State::None);
        EXPECT_TRUE(img.isNull());
    }
    EXPECT_EQ(cache.decodesStarted(), 2) << "a failed decode is remembered, not retried";

    // A list row over such files paints without a thumbnail and without complaint.
    RowList list;
    list.setThumbnailCache(&cache);
    list.addRow(photoRow(broken, "Google - Broken"));
    list.addRow(photoRow(dir.file("missing.jpg"), "Google - Gone"));
    list.resize(200, 100);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    settle(cache);
    const QImage screen = list.viewport()->grab().toImage();
    const QRect row0 = list.visualRect(list.rows()->index(0));
    EXPECT_NE(screen.pixelColor(row0.left() + 15, row0.top() + 12), QColor(Qt::red));
}

TEST(ThumbnailCache, KeyedByPathAndModificationTime) {
    test::TempFolder dir;
    ThumbnailCache cache;
    const QString path = writePicture(dir, "a.png", Qt::red, {100, 50});

    QImage img;
    EXPECT_EQ(cache.lookup(path, &img), ThumbnailCache::State::Pending);
    EXPECT_EQ(cache.lookup(path, &img), ThumbnailCache::State::Pending);  // one decode in flight
    settle(cache);
    ASSERT_EQ(cache.lookup(path, &img), ThumbnailCache::State::Ready);
    EXPECT_EQ(img.size(), QSize(25, 12)) << "decoded to fit 25x25, proportions kept";
    EXPECT_EQ(img.pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(cache.decodesStarted(), 1);

    // Same file, same time: taken from the cache.
    EXPECT_EQ(cache.lookup(path, &img), ThumbnailCache::State::Ready);
    EXPECT_EQ(cache.decodesStarted(), 1);

    // The file is replaced: a new decode gives the new picture.
    writePicture(dir, "a.png", Qt::blue, {100, 50});
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    f.close();
    EXPECT_EQ(cache.lookup(path, &img), ThumbnailCache::State::Pending);
    settle(cache);
    ASSERT_EQ(cache.lookup(path, &img), ThumbnailCache::State::Ready);
    EXPECT_EQ(img.pixelColor(5, 5), QColor(Qt::blue));
    EXPECT_EQ(cache.decodesStarted(), 2);
}

TEST(RowList, RowOperations) {
    RowList list;
    RowItem a;
    a.text = "Dentist - 01/05/2024";
    a.tag = "01/05/2024 09:15:00 AMM";
    a.recordId = 7;
    RowItem b = a;
    b.text = "Dentist - 02/05/2024";
    b.recordId = 9;
    list.addRow(a);
    list.addRow(b);
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list.rows()->data(list.rows()->index(0), RowModel::TagRole).toString(), a.tag);
    EXPECT_EQ(list.rows()->data(list.rows()->index(1), RowModel::RecordIdRole).toLongLong(), 9);
    EXPECT_EQ(list.rows()->data(list.rows()->index(0), Qt::SizeHintRole).toSize().height(), 25);

    // Duplicate texts: the record ID tells the rows apart.
    EXPECT_EQ(list.findRecord(9), 1);
    EXPECT_EQ(list.findRecord(8), -1);
    EXPECT_EQ(list.findRecord(0), -1);
    list.removeRow(list.findRecord(9));
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.item(0).recordId, 7);
    list.removeRow(5);  // out of range: nothing
    EXPECT_EQ(list.count(), 1);

    // A group header is shown but cannot be selected.
    const int h = list.addHeader("MultiMedia Received");
    EXPECT_TRUE(list.item(h).header);
    list.setSelectedRow(h);
    EXPECT_EQ(list.selectedRow(), -1);

    list.setRowHidden(0, true);
    EXPECT_TRUE(list.isRowHidden(0));
}

TEST(RowList, UpdateBracketAnnouncesTheRowsOnce) {
    RowList list;
    QSignalSpy inserted(list.rows(), &QAbstractItemModel::rowsInserted);
    list.beginUpdate();
    list.beginUpdate();
    for (int i = 0; i < 100; ++i) {
        RowItem r;
        r.text = QString::number(i);
        EXPECT_EQ(list.addRow(r), i);
    }
    EXPECT_EQ(list.count(), 100);
    EXPECT_EQ(list.item(99).text, "99");
    list.endUpdate();
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(list.rows()->rowCount(), 0);
    list.endUpdate();
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(list.rows()->rowCount(), 100);
    list.endUpdate();  // unmatched: ignored
    EXPECT_EQ(list.count(), 100);
}

TEST(RowList, ClicksSelectionAndFocusAreReported) {
    RowList list;
    for (const char* t : {"one", "two", "three"}) {
        RowItem r;
        r.text = t;
        list.addRow(r);
    }
    list.resize(200, 120);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));

    QSignalSpy clicked(&list, &RowList::itemClicked);
    QSignalSpy listClicked(&list, &RowList::listClicked);
    QSignalSpy changed(&list, &RowList::rowSelectionChanged);
    QSignalSpy entered(&list, &RowList::focusEntered);

    const QPoint row1 = list.visualRect(list.rows()->index(1)).center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, row1);
    EXPECT_EQ(list.selectedRow(), 1);
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toInt(), 1);
    EXPECT_EQ(changed.count(), 1);

    // A click on the row that is already selected is still a click, but no selection change.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, row1);
    EXPECT_EQ(clicked.count(), 2);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(listClicked.count(), 2);

    // A click below the rows is a click on the list, not on an item; the selection stays.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(10, 110));
    EXPECT_EQ(clicked.count(), 2);
    EXPECT_EQ(listClicked.count(), 3);
    EXPECT_EQ(list.selectedRow(), 1);
    EXPECT_EQ(changed.count(), 1);

    // Selection by code is reported as a change too.
    list.setSelectedRow(2);
    EXPECT_EQ(list.selectedRow(), 2);
    EXPECT_EQ(changed.count(), 2);

    QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(&list, &focusIn);
    EXPECT_EQ(entered.count(), 1);

    // Removing the selected row removes the selection and says so.
    list.removeRow(2);
    EXPECT_EQ(list.selectedRow(), -1);
    EXPECT_EQ(changed.count(), 3);
    list.setSelectedRow(0);
    EXPECT_EQ(changed.count(), 4);

    // So does emptying the list.
    list.clear();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.selectedRow(), -1);
    EXPECT_EQ(changed.count(), 5);
}
