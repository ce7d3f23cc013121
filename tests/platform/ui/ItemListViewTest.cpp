// The service windows' multi-column list: header and widths, rows that keep their own items across
// a refill, plain texts, and the current row followed by mouse and keyboard alike.
#include "platform/ui/ItemListView.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>

using namespace quillon;

namespace {

struct Album {
    QString title;
    int photos = 0;
};
struct Photo {
    QString fileName;
};

std::vector<std::shared_ptr<Album>> albums(std::initializer_list<const char*> titles) {
    std::vector<std::shared_ptr<Album>> out;
    for (const char* t : titles) out.push_back(std::make_shared<Album>(Album{t}));
    return out;
}

QStringList albumTexts(const Album& a) { return {a.title, "Item " + QString::number(a.photos)}; }

TEST(ItemListView, HeaderTitlesAndTheGivenColumnWidths) {
    ItemListView list;
    list.setColumns({{"Title", 130}, {"Description", 180}});
    list.resize(400, 200);
    EXPECT_EQ(list.columnCount(), 2);
    EXPECT_EQ(list.model()->headerData(0, Qt::Horizontal).toString(), "Title");
    EXPECT_EQ(list.model()->headerData(1, Qt::Horizontal).toString(), "Description");
    EXPECT_EQ(list.header()->sectionSize(0), 130);
    EXPECT_FALSE(list.rootIsDecorated());
}

TEST(ItemListView, ARowKeepsItsItemAfterARefillAndNeverReachesTheNewOnes) {
    ItemListView list;
    list.setColumns({{"Title", 130}, {"Description", 180}});
    list.fill<Album>(albums({"Beach", "Alps"}), albumTexts);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.text(1, 0), "Alps");
    EXPECT_EQ(list.text(1, 1), "Item 0");
    list.setCurrentRow(1);
    const std::shared_ptr<Album> held = list.currentItem<Album>();
    ASSERT_TRUE(held);
    EXPECT_EQ(held->title, "Alps");

    // A new fetch replaces the items: the old one stays whole for whoever holds it, the row shows
    // the new one, and no row is current any more.
    std::weak_ptr<Album> old = list.item<Album>(0);
    list.fill<Album>(albums({"City"}), albumTexts);
    EXPECT_EQ(held->title, "Alps");
    EXPECT_TRUE(old.expired());  // nobody held it: freed with its row
    EXPECT_EQ(list.currentRow(), -1);
    EXPECT_EQ(list.currentItem<Album>(), nullptr);
    EXPECT_EQ(list.item<Album>(0)->title, "City");
    EXPECT_EQ(list.item<Album>(1), nullptr);   // out of range
    EXPECT_EQ(list.item<Photo>(0), nullptr);   // another type
    EXPECT_EQ(list.item<Album>(-1), nullptr);

    const int r = list.addRow(std::make_shared<Photo>(Photo{"x.jpg"}), {"x.jpg"});
    EXPECT_EQ(list.item<Photo>(r)->fileName, "x.jpg");
    EXPECT_EQ(list.text(r, 1), "");  // missing texts are empty
    list.setText(r, 1, "now described");
    EXPECT_EQ(list.text(r, 1), "now described");
    list.removeRow(0);
    EXPECT_EQ(list.count(), 1);
    list.removeRow(7);  // nothing
    list.clear();
    EXPECT_EQ(list.count(), 0);
}

TEST(ItemListView, TextsAreShownAsTheyAre) {
    ItemListView list;
    list.setColumns({{"Title", 100}});
    list.addRow(std::make_shared<Album>(), {"<b>bold</b> & <img src=x>"});
    EXPECT_EQ(list.model()->index(0, 0).data().toString(), "<b>bold</b> & <img src=x>");
}

TEST(ItemListView, KeyboardAndMouseMoveTheCurrentRowAlike) {
    ItemListView list;
    list.setColumns({{"Title", 130}, {"Description", 180}});
    list.fill<Album>(albums({"A", "B", "C", "D"}), albumTexts);
    list.resize(400, 300);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QSignalSpy current(&list, &ItemListView::currentRowChanged);
    QSignalSpy clicked(&list, &ItemListView::rowClicked);

    auto clickRow = [&](int row) {
        const QRect rect = list.visualRect(list.model()->index(row, 0));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, rect.center());
    };
    clickRow(1);
    EXPECT_EQ(list.currentRow(), 1);
    ASSERT_EQ(current.size(), 1);
    EXPECT_EQ(current.last().at(0).toInt(), 1);
    EXPECT_EQ(clicked.size(), 1);

    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(list.currentRow(), 2);
    EXPECT_EQ(list.currentItem<Album>()->title, "C");
    EXPECT_EQ(current.last().at(0).toInt(), 2);
    QTest::keyClick(&list, Qt::Key_End);
    EXPECT_EQ(list.currentRow(), 3);
    QTest::keyClick(&list, Qt::Key_Home);
    EXPECT_EQ(list.currentRow(), 0);
    EXPECT_EQ(clicked.size(), 1);  // keys are no clicks

    clickRow(0);  // the row already current: a click all the same, no change
    EXPECT_EQ(clicked.size(), 2);
    const int changes = current.size();
    list.setCurrentRow(2);
    EXPECT_EQ(current.size(), changes + 1);
    list.setCurrentRow(-1);
    EXPECT_EQ(list.currentRow(), -1);
    EXPECT_EQ(current.last().at(0).toInt(), -1);
}

}  // namespace
