// The calendar editors' shared rules: the description memo's lines and the start and end an
// editor describes.
#include "pim/CalendarEditor.h"
#include "platform/cloud/CalendarDays.h"
#include "support/ScopedTimeZone.h"

#include <gtest/gtest.h>

using namespace quillon;

TEST(CalendarEditor, TheMemoLineRuleMakesNoLineOfATrailingBreakAndIsStable) {
    const struct {
        const char* text;
        QStringList lines;
    } cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"one\n", {"one"}},
        {"one\r\ntwo\r\n", {"one", "two"}},
        {"one\n\ntwo", {"one", "", "two"}},
        {"one\n\n", {"one", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(memoLines(c.text), c.lines);
        // A memo shows the lines and gives them back as they were, so a description sent again
        // unchanged neither grows nor loses a blank line.
        EXPECT_EQ(memoShownLines(memoShown(c.text)), c.lines);
        const QString sent = memoText(c.lines);
        EXPECT_EQ(memoText(memoShownLines(memoShown(sent))), sent);
    }
    EXPECT_EQ(memoText({"one", "two"}), "one\ntwo\n");
}

TEST(CalendarEditor, TheEditorsDaysAndEntriesGiveTheEventsStartAndEnd) {
    const QDate d(2024, 3, 3), e(2024, 3, 4);
    const struct {
        bool allDay;
        int startEntry, endEntry;
        QDateTime start, end;
        QTime ownStart = {}, ownEnd = {};  // the event's own times (none for a new event)
    } cases[] = {
        {false, 52, 54, QDateTime(d, QTime(13, 0)), QDateTime(e, QTime(13, 30))},
        {false, -1, 95, QDateTime(d, QTime(0, 0)), QDateTime(e, QTime(23, 45))},
        {true, 52, 54, eventDay(d), eventDay(e)},
        // No entry shows 9:10 or 9:40:30: the event keeps them; a picked entry wins.
        {false, -1, -1, QDateTime(d, QTime(9, 10)), QDateTime(e, QTime(9, 40, 30)), QTime(9, 10), QTime(9, 40, 30)},
        {false, 40, -1, QDateTime(d, QTime(10, 0)), QDateTime(e, QTime(9, 40)), QTime(9, 10), QTime(9, 40)},
        {true, -1, -1, eventDay(d), eventDay(e), QTime(9, 10), QTime(9, 40)},
    };
    for (const auto& c : cases) {
        const EditorTimes t = editorTimes(c.allDay, d, c.startEntry, e, c.endEntry, c.ownStart, c.ownEnd);
        EXPECT_EQ(t.start, c.start);
        EXPECT_EQ(t.end, c.end);
    }
}

TEST(CalendarEditor, AWallTimeNamedTwiceIsItsFirstInstantAndASkippedOneMovesOn) {
    const struct {
        const char* zone;
        QDate day;
        QTime time;
        const char* instant;
    } cases[] = {
        // The clocks go back: the first of the two.
        {"Europe/Berlin", QDate(2027, 10, 31), QTime(2, 30), "2027-10-31T02:30:00+02:00"},
        {"America/New_York", QDate(2027, 11, 7), QTime(1, 45), "2027-11-07T01:45:00-04:00"},
        // Ordinary times on those days.
        {"Europe/Berlin", QDate(2027, 10, 31), QTime(3, 0), "2027-10-31T03:00:00+01:00"},
        {"Europe/Berlin", QDate(2027, 10, 31), QTime(1, 59), "2027-10-31T01:59:00+02:00"},
        // The clocks go forward: a skipped time as the clock before the change names it.
        {"Europe/Berlin", QDate(2027, 3, 28), QTime(2, 30), "2027-03-28T03:30:00+02:00"},
        {"America/Santiago", QDate(2027, 9, 5), QTime(0, 0), "2027-09-05T01:00:00-03:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.instant);
        test::ScopedTimeZone zone(c.zone);
        const QDateTime t = wallTime(c.day, c.time);
        EXPECT_EQ(t, QDateTime::fromString(c.instant, Qt::ISODate));
        EXPECT_EQ(t.offsetFromUtc(), QDateTime::fromString(c.instant, Qt::ISODate).offsetFromUtc());
    }
    // A day's first instant where its midnight is skipped, and an all-day event's day, which
    // every date has.
    test::ScopedTimeZone zone("America/Santiago");
    EXPECT_EQ(firstInstantOf(QDate(2027, 9, 5)), QDateTime::fromString("2027-09-05T01:00:00-03:00", Qt::ISODate));
    EXPECT_TRUE(eventDay(QDate(2027, 9, 5)).isValid());
    EXPECT_EQ(eventDay(QDate(2027, 9, 5)).date(), QDate(2027, 9, 5));
}
