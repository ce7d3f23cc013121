#include "platform/ui/Planner.h"
#include "platform/ui/PlannerDateTime.h"
#include "support/TestSupport.h"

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

namespace {

// A shown one-day planner on 5 Jan 2024 from 9:00, quarter-hour rows of 25 pixels, editable in every
// way; every signal is recorded as "<signal> <index> <title as listed at that moment>".
struct EditablePlanner {
    Planner planner;
    QStringList log;

    EditablePlanner() {
        planner.resize(426, 500);
        planner.setModeStartTime(at(0, 0));
        planner.setKeyboardInsertMode(Planner::KeyboardInsertMode::Selection);
        planner.setMouseInsertMode(Planner::MouseInsertMode::DialogAfterSelection);
        planner.setUpdateMode(Planner::UpdateMode::Dialog);
        planner.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&planner));
        planner.setViewStart(at(9, 0));
        auto record = [this](const char* what) {
            return [this, what](int i) {
                const QString title = i < planner.items().count() ? planner.items().at(i).title : "<none>";
                log << QString("%1 %2 %3").arg(what).arg(i).arg(title);
            };
        };
        QObject::connect(&planner, &Planner::itemInserted, record("inserted"));
        QObject::connect(&planner, &Planner::itemUpdated, record("updated"));
        QObject::connect(&planner, &Planner::itemAboutToBeDeleted, record("deleting"));
        planner.setInsertDialog([](QWidget*, PlannerItem&) -> bool {
            ADD_FAILURE() << "insert dialog not expected";
            return false;
        });
        planner.setEditDialog([](QWidget*, PlannerItem&) -> bool {
            ADD_FAILURE() << "edit dialog not expected";
            return false;
        });
        planner.items().add(event("Dentist", at(9, 15), at(10, 0), 1));
        planner.items().add(event("Lunch", at(12, 0), at(13, 0), 2));
    }
    QWidget* vp() { return planner.viewport(); }
    // The viewport point at the given time of the shown day, in the middle of its column.
    QPoint pointAt(int h, int m) {
        const QRect dentist = planner.itemRect(0);  // 9:15 is at its top
        const int y = dentist.top() - 1 + ((h * 60 + m) - (9 * 60 + 15)) * 25 / 15;
        return QPoint(dentist.center().x(), y + 3);
    }
};

}  // namespace

TEST(PlannerEditing, ProgrammaticEditsRaiseTheSignalsAroundTheChange) {
    EditablePlanner t;
    PlannerItem added = event("Added", at(15, 0), at(16, 0), 0);
    EXPECT_EQ(t.planner.insertItem(added), 2);
    PlannerItem moved = t.planner.items().at(0);
    moved.start = at(11, 0);
    moved.end = at(11, 30);
    EXPECT_TRUE(t.planner.updateItem(0, moved));
    EXPECT_TRUE(t.planner.deleteItem(1));
    EXPECT_FALSE(t.planner.updateItem(7, moved)) << "no such item";
    EXPECT_FALSE(t.planner.deleteItem(-1));

    EXPECT_EQ(t.log, (QStringList{"inserted 2 Added", "updated 0 Dentist", "deleting 1 Lunch"}))
        << "inserted after listing, deleting before removal";
    ASSERT_EQ(t.planner.items().count(), 2);
    EXPECT_EQ(t.planner.items().at(0).start, at(11, 0));
    EXPECT_EQ(t.planner.items().at(1).title, "Added");
}

TEST(PlannerEditing, MouseMovesAndResizesInWholeUnits) {
    EditablePlanner t;
    const QRect dentist = t.planner.itemRect(0);
    // Down by a little more than two rows: starts two quarters later, keeps its length.
    test::drag(t.vp(), dentist.center(), dentist.center() + QPoint(0, 2 * 25 + 8));
    EXPECT_EQ(t.planner.items().at(0).start, at(9, 45));
    EXPECT_EQ(t.planner.items().at(0).end, at(10, 30));
    EXPECT_EQ(t.planner.selectedItem(), 0);

    // Its lower edge pulled down by one row and a bit.
    const QRect moved = t.planner.itemRect(0);
    const QPoint edge(moved.center().x(), moved.bottom() - 1);
    test::drag(t.vp(), edge, edge + QPoint(0, 25 + 6));
    EXPECT_EQ(t.planner.items().at(0).start, at(9, 45));
    EXPECT_EQ(t.planner.items().at(0).end, at(10, 45));

    // Pushed up past its start: stays one unit long.
    const QRect longer = t.planner.itemRect(0);
    const QPoint edge2(longer.center().x(), longer.bottom() - 1);
    test::drag(t.vp(), edge2, edge2 - QPoint(0, 10 * 25));
    EXPECT_EQ(t.planner.items().at(0).end, at(10, 0));

    // A click without a move changes nothing.
    const QPoint c = t.planner.itemRect(1).center();
    test::drag(t.vp(), c, c + QPoint(0, 5));
    EXPECT_EQ(t.planner.items().at(1).start, at(12, 0));

    EXPECT_EQ(t.log, (QStringList{"updated 0 Dentist", "updated 0 Dentist", "updated 0 Dentist"}));
}

TEST(PlannerEditing, DraggedRangeInsertsThroughTheInsertDialog) {
    EditablePlanner t;
    QStringList seen;
    bool accept = false;
    t.planner.setInsertDialog([&](QWidget*, PlannerItem& item) {
        seen << QString("%1 %2-%3").arg(item.title, item.start.time().toString("HH:mm"),
                                         item.end.time().toString("HH:mm"));
        item.title = "Call";
        item.text = "about the invoice";
        return accept;
    });
    test::drag(t.vp(), t.pointAt(10, 30), t.pointAt(11, 0));  // cancelled: nothing added
    EXPECT_EQ(t.planner.items().count(), 2);
    EXPECT_TRUE(t.log.isEmpty());

    accept = true;
    test::drag(t.vp(), t.pointAt(11, 0), t.pointAt(10, 30));  // dragged upwards
    EXPECT_EQ(seen, (QStringList{" 10:30-11:15", " 10:30-11:15"}));
    ASSERT_EQ(t.planner.items().count(), 3);
    const PlannerItem& it = t.planner.items().at(2);
    EXPECT_EQ(it.title, "Call");
    EXPECT_EQ(it.text, "about the invoice");
    EXPECT_EQ(it.start, at(10, 30));
    EXPECT_EQ(it.end, at(11, 15));
    EXPECT_EQ(t.planner.selectedItem(), 2);
    EXPECT_FALSE(t.planner.rangeStart().isValid()) << "the range is used up";
    EXPECT_EQ(t.log, (QStringList{"inserted 2 Call"}));

    // Without a mouse insert mode a drag only selects.
    t.planner.setMouseInsertMode(Planner::MouseInsertMode::None);
    test::drag(t.vp(), t.pointAt(14, 0), t.pointAt(14, 20));
    EXPECT_EQ(t.planner.rangeStart(), at(14, 0));
    EXPECT_EQ(t.planner.rangeEnd(), at(14, 30));
    EXPECT_EQ(t.planner.items().count(), 3);
}

TEST(PlannerEditing, KeyboardSelectsARangeAndTypingInsertsOnIt) {
    EditablePlanner t;
    t.planner.setFocus();
    QTest::keyClick(&t.planner, Qt::Key_Down);  // first: a one-unit range at the top of the view
    EXPECT_EQ(t.planner.rangeStart(), at(9, 0));
    QTest::keyClick(&t.planner, Qt::Key_Down);
    QTest::keyClick(&t.planner, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(&t.planner, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(t.planner.rangeStart(), at(9, 15));
    EXPECT_EQ(t.planner.rangeEnd(), at(10, 0));
    QTest::keyClick(&t.planner, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(t.planner.rangeEnd(), at(9, 45));

    QTest::keyClick(&t.planner, Qt::Key_M);  // insert on selection: the typed text is the title
    ASSERT_EQ(t.planner.items().count(), 3);
    EXPECT_EQ(t.planner.items().at(2).title, "m");
    EXPECT_EQ(t.planner.items().at(2).start, at(9, 15));
    EXPECT_EQ(t.planner.items().at(2).end, at(9, 45));

    // With the dialog mode the typed text starts the dialog's title.
    t.planner.setKeyboardInsertMode(Planner::KeyboardInsertMode::SelectionDialog);
    QString typed;
    t.planner.setInsertDialog([&](QWidget*, PlannerItem& item) {
        typed = item.title;
        item.title = "Meeting";
        return true;
    });
    t.planner.setSelectedRange(at(16, 0), at(17, 0));
    QTest::keyClick(&t.planner, Qt::Key_X);
    EXPECT_EQ(typed, "x");
    ASSERT_EQ(t.planner.items().count(), 4);
    EXPECT_EQ(t.planner.items().at(3).title, "Meeting");

    // The Delete key removes the selected item (the one just inserted).
    EXPECT_EQ(t.planner.selectedItem(), 3);
    QTest::keyClick(&t.planner, Qt::Key_Delete);
    EXPECT_EQ(t.planner.items().count(), 3);
    EXPECT_EQ(t.log, (QStringList{"inserted 2 m", "inserted 3 Meeting", "deleting 3 Meeting"}));
}

TEST(PlannerEditing, DoubleClickOpensTheEditDialog) {
    EditablePlanner t;
    t.planner.setEditDialog([](QWidget*, PlannerItem& item) {
        EXPECT_EQ(item.title, "Lunch");
        item.title = "Late lunch";
        item.text = "with Ana";
        item.start = at(13, 0);
        item.end = at(14, 0);
        return true;
    });
    QTest::mouseDClick(t.vp(), Qt::LeftButton, {}, t.planner.itemRect(1).center());
    const PlannerItem& it = t.planner.items().at(1);
    EXPECT_EQ(it.title, "Late lunch");
    EXPECT_EQ(it.text, "with Ana");
    EXPECT_EQ(it.start, at(13, 0));
    EXPECT_EQ(it.end, at(14, 0));
    EXPECT_EQ(t.log, (QStringList{"updated 1 Late lunch"}));

    // With direct updates there is no dialog (the edit dialog would fail the test).
    t.planner.setUpdateMode(Planner::UpdateMode::Direct);
    QTest::mouseDClick(t.vp(), Qt::LeftButton, {}, t.planner.itemRect(0).center());
    EXPECT_EQ(t.log.size(), 1);
}

TEST(PlannerEditing, ReadOnlyRefusesEveryEdit) {
    EditablePlanner t;
    t.planner.setReadOnly(true);
    t.planner.setFocus();
    const PlannerItem dentist = t.planner.items().at(0);

    EXPECT_EQ(t.planner.insertItem(event("X", at(15, 0), at(16, 0), 0)), -1);
    EXPECT_FALSE(t.planner.updateItem(0, event("X", at(15, 0), at(16, 0), 0)));
    EXPECT_FALSE(t.planner.deleteItem(0));
    const QRect r = t.planner.itemRect(0);
    test::drag(t.vp(), r.center(), r.center() + QPoint(0, 75));                                   // move
    test::drag(t.vp(), QPoint(r.center().x(), r.bottom() - 1), QPoint(r.center().x(), r.bottom() + 60));  // resize
    test::drag(t.vp(), t.pointAt(14, 0), t.pointAt(15, 0));  // range + insert dialog (would fail the test)
    QTest::keyClick(&t.planner, Qt::Key_Z);                 // typing on the range
    QTest::mouseDClick(t.vp(), Qt::LeftButton, {}, t.planner.itemRect(1).center());  // edit dialog
    t.planner.setSelectedItem(0);
    QTest::keyClick(&t.planner, Qt::Key_Delete);

    EXPECT_TRUE(t.log.isEmpty()) << t.log.join("; ").toStdString();
    ASSERT_EQ(t.planner.items().count(), 2);
    EXPECT_EQ(t.planner.items().at(0).start, dentist.start);
    EXPECT_EQ(t.planner.items().at(0).end, dentist.end);
    EXPECT_EQ(t.planner.items().at(0).title, dentist.title);
}
