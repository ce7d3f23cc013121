// The calendar editors' shared rules: the description memo's lines and the start and end an
// editor describes.
#include "pim/CalendarEditor.h"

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
        {true, 52, 54, QDateTime(d, QTime(0, 0)), QDateTime(e, QTime(0, 0))},
        // No entry shows 9:10 or 9:40:30: the event keeps them; a picked entry wins.
        {false, -1, -1, QDateTime(d, QTime(9, 10)), QDateTime(e, QTime(9, 40, 30)), QTime(9, 10), QTime(9, 40, 30)},
        {false, 40, -1, QDateTime(d, QTime(10, 0)), QDateTime(e, QTime(9, 40)), QTime(9, 10), QTime(9, 40)},
        {true, -1, -1, QDateTime(d, QTime(0, 0)), QDateTime(e, QTime(0, 0)), QTime(9, 10), QTime(9, 40)},
    };
    for (const auto& c : cases) {
        const EditorTimes t = editorTimes(c.allDay, d, c.startEntry, e, c.endEntry, c.ownStart, c.ownEnd);
        EXPECT_EQ(t.start, c.start);
        EXPECT_EQ(t.end, c.end);
    }
}
