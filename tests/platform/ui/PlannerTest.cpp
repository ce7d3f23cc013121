#include "platform/ui/Planner.h"
#include "platform/ui/PlannerDateTime.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <stdexcept>

using namespace quillon;

namespace {

QDateTime at(int h, int m) { return QDateTime(QDate(2024, 1, 5), QTime(h, m)); }

PlannerItem event(const QString& title, QDateTime start, QDateTime end, int tag) {
    PlannerItem it;
    it.title = title;
    it.text = title + " text";
    it.start = start;
    it.end = end;
    it.tag = tag;
    it.titleColor = QColor(0xFF112233);
    it.titleFontColor = QColor(0xFF445566);
    it.color = QColor(0xFF778899);
    it.fontColor = QColor(0xFFAABBCC);
    return it;
}

}  // namespace

TEST(Planner, ItemModelHoldsEveryProperty) {
    Planner planner;
    PlannerItemModel& items = planner.items();
    QSignalSpy reset(&items, &QAbstractItemModel::modelReset);

    const int i = items.add(event("Dentist", at(9, 15), at(10, 0), 7));
    EXPECT_EQ(i, 0);
    ASSERT_EQ(items.count(), 1);
    const QModelIndex idx = items.index(0);
    EXPECT_EQ(items.data(idx, PlannerItemModel::TitleRole).toString(), "Dentist");
    EXPECT_EQ(items.data(idx, PlannerItemModel::TextRole).toString(), "Dentist text");
    EXPECT_EQ(items.data(idx, PlannerItemModel::StartRole).toDateTime(), at(9, 15));
    EXPECT_EQ(items.data(idx, PlannerItemModel::EndRole).toDateTime(), at(10, 0));
    EXPECT_EQ(items.data(idx, PlannerItemModel::TagRole).toInt(), 7);
    EXPECT_EQ(items.data(idx, PlannerItemModel::TitleColorRole).value<QColor>().rgba(), 0xFF112233u);
    EXPECT_EQ(items.data(idx, PlannerItemModel::TitleFontColorRole).value<QColor>().rgba(), 0xFF445566u);
    EXPECT_EQ(items.data(idx, PlannerItemModel::ColorRole).value<QColor>().rgba(), 0xFF778899u);
    EXPECT_EQ(items.data(idx, PlannerItemModel::FontColorRole).value<QColor>().rgba(), 0xFFAABBCCu);

    PlannerItem changed = items.at(0);
    changed.hint = "ADD";
    items.set(0, changed);
    EXPECT_EQ(items.at(0).hint, "ADD");

    items.add(PlannerItem{});  // nothing set: stays unplaced
    EXPECT_FALSE(items.at(1).start.isValid());
    EXPECT_TRUE(planner.itemRect(1).isEmpty());

    items.clear();
    EXPECT_EQ(items.count(), 0);
    EXPECT_EQ(reset.count(), 1);
}

TEST(Planner, UpdateBracketEndsEvenWhenTheFillFails) {
    Planner planner;
    try {
        PlannerUpdateGuard guard(planner);
        EXPECT_TRUE(planner.isUpdating());
        {
            PlannerUpdateGuard inner(planner);
            planner.items().add(event("A", at(8, 0), at(9, 0), 1));
        }
        EXPECT_TRUE(planner.isUpdating());
        throw std::runtime_error("bad record");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(planner.isUpdating());
    EXPECT_EQ(planner.items().count(), 1) << "items added before the failure stay";
    planner.endUpdate();  // unmatched: ignored
    EXPECT_FALSE(planner.isUpdating());
}

TEST(Planner, InteractionSettingsAreKept) {
    Planner planner;
    planner.setReadOnly(true);
    planner.setKeyboardInsertMode(Planner::KeyboardInsertMode::Selection);
    planner.setMouseInsertMode(Planner::MouseInsertMode::DialogAfterSelection);
    planner.setUpdateMode(Planner::UpdateMode::Dialog);
    EXPECT_TRUE(planner.isReadOnly());
    EXPECT_EQ(planner.keyboardInsertMode(), Planner::KeyboardInsertMode::Selection);
    EXPECT_EQ(planner.mouseInsertMode(), Planner::MouseInsertMode::DialogAfterSelection);
    EXPECT_EQ(planner.updateMode(), Planner::UpdateMode::Dialog);
}

TEST(Planner, ViewMovesToAGivenTimeAndRow) {
    Planner planner;
    planner.setDisplayUnitSize(25);
    planner.resize(426, 400);
    planner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&planner));

    const QDateTime t = *readPlannerDateTime(u"01/05/2024 09:15:00 AMM");
    planner.setModeStartTime(t);
    planner.setViewStart(t);
    EXPECT_EQ(planner.modeStartDate(), QDate(2024, 1, 5));
    EXPECT_EQ(planner.viewRow(), 9 * 4 + 1);  // quarter-hour rows
    EXPECT_EQ(planner.firstVisibleTime(), QTime(9, 15));

    planner.setViewRow(40);
    EXPECT_EQ(planner.viewRow(), 40);
    EXPECT_EQ(planner.firstVisibleTime(), QTime(10, 0));

    // Near the end of the day the view shows as far as it can scroll.
    planner.setViewRow(1000);
    EXPECT_EQ(planner.viewRow(), planner.rowCount() - 1);
    EXPECT_LT(planner.firstVisibleTime(), QTime(23, 45));
    EXPECT_GT(planner.firstVisibleTime(), QTime(18, 0));

    // A coarser unit keeps the row and shows a later time.
    planner.setViewRow(20);
    planner.setDisplayUnitMinutes(30);
    EXPECT_EQ(planner.rowCount(), 48);
    EXPECT_EQ(planner.firstVisibleTime(), QTime(10, 0));
    planner.setDisplayUnitMinutes(7);  // does not divide a day: kept as it was
    EXPECT_EQ(planner.displayUnitMinutes(), 30);
}

TEST(Planner, ItemsArePlacedByTheirTimesAndSelectedByClicks) {
    Planner planner;
    planner.resize(426, 500);
    planner.setModeStartTime(at(0, 0));
    planner.setDayCount(2);
    planner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&planner));
    planner.setViewStart(at(9, 0));

    PlannerItemModel& items = planner.items();
    items.add(event("Dentist", at(9, 15), at(10, 0), 1));       // 3 quarter-hour rows
    items.add(event("Overlap", at(9, 30), at(10, 30), 2));      // beside it
    items.add(event("NoEnd", at(11, 0), QDateTime(), 3));       // one unit long
    items.add(event("Tomorrow", at(9, 0).addDays(1), at(10, 0).addDays(1), 4));
    items.add(event("Elsewhere", at(9, 0).addDays(5), at(10, 0).addDays(5), 5));

    const QRect dentist = planner.itemRect(0), overlap = planner.itemRect(1);
    const QRect noEnd = planner.itemRect(2), tomorrow = planner.itemRect(3);
    EXPECT_NEAR(dentist.height(), 3 * 25, 2);
    EXPECT_NEAR(overlap.top() - dentist.top(), 25, 1);
    EXPECT_FALSE(dentist.intersects(overlap)) << "overlapping items stand side by side";
    EXPECT_NEAR(noEnd.height(), 25, 2);
    EXPECT_GT(tomorrow.left(), dentist.right()) << "the next day is the next column";
    EXPECT_TRUE(planner.itemRect(4).isEmpty()) << "a day that is not shown places nothing";

    QSignalSpy selected(&planner, &Planner::itemSelected);
    QTest::mouseClick(planner.viewport(), Qt::LeftButton, {}, noEnd.center());
    EXPECT_EQ(planner.selectedItem(), 2);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(0).toInt(), 2);
    EXPECT_EQ(planner.itemAt(noEnd.center()), 2);

    // Removing an earlier item keeps the selection on the same item; clearing drops it.
    items.remove(0);
    EXPECT_EQ(planner.selectedItem(), 1);
    items.clear();
    EXPECT_EQ(planner.selectedItem(), -1);

    // Painting an empty or a full planner does not need anything else set up.
    planner.grab();
}
