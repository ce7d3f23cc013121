// The calendar windows' time lists and schedule dates, and the calendar history record as the main
// window's calendar lists and details read it back.
#include "pim/CalendarTimes.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/RowList.h"
#include "shell/HistoryAdders.h"
#include "shell/QuillonM.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTextEdit>

using namespace quillon;

TEST(CalendarTimes, TheQuarterHourEntriesAndTheir24HourEquivalents) {
    const QStringList& t = quarterHourTexts();
    ASSERT_EQ(t.size(), 96);
    const struct { int i; const char* text; const char* h24; } cases[] = {
        {0, "00:00:00 AM", "00:00:00"}, {25, "06:15:00 AM", "06:15:00"}, {39, "09:45:00 AM", "09:45:00"},
        {40, "10:00:00 AM", "10:00:00"}, {48, "12:00:00 PM", "12:00:00"}, {51, "12:45:00 PM", "12:45:00"},
        {52, " 1:00:00 PM", "13:00:00"}, {53, " 1:15:00 PM", "13:15:00"}, {87, " 9:45:00 PM", "21:45:00"},
        {88, "10:00:00 PM", "22:00:00"}, {95, "11:45:00 PM", "23:45:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.i);
        EXPECT_EQ(t[c.i], c.text);
        EXPECT_EQ(quarterHour24(c.i), c.h24);
        EXPECT_EQ(quarterHourIndex(quarterHourTime(c.i)), c.i);
    }
    EXPECT_EQ(quarterHour24(99), "24:45:00");
}

TEST(CalendarTimes, LookupOfTimeTextsAndOfTimesOfDay) {
    const struct { const char* text; bool hasDate; int index; } texts[] = {
        {"1/5/2024 9:15:00 AM", true, 37}, {"1:30:00 PM", false, 54},  {"12:00:00 PM", false, 48},
        {"1:00:00 PM", false, 52},         {" 1:00:00 PM", false, 52}, {"09:15:00 AM", false, 37},
        {"9:10:00 AM", false, -1},         {"14:30:00", false, -1},    {"1/5/2024", true, -1},
        {"", false, -1},
    };
    for (const auto& c : texts) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(findTimeIndex(c.text, c.hasDate), c.index);
    }
    // An event's own time finds its entry whatever the locale's time format is.
    EXPECT_EQ(quarterHourIndex(QTime(14, 30)), 58);
    EXPECT_EQ(quarterHourIndex(QTime(15, 0)), 60);
    EXPECT_EQ(quarterHourIndex(QTime(0, 0)), 0);
    EXPECT_EQ(quarterHourIndex(QTime(9, 10)), -1);
    EXPECT_EQ(quarterHourIndex(QTime(9, 15, 30)), -1);
}

TEST(CalendarTimes, ScheduleDatesAndSlots) {
    EXPECT_EQ(dateToYMD(QDate(2024, 1, 5)), "20240105");
    EXPECT_EQ(dateToYMD(QDate(2031, 12, 31)), "20311231");
    for (const QDate d : {QDate(2024, 1, 5), QDate(1999, 12, 31), QDate(2087, 7, 14)}) {
        const QString text = scheduleDisplayDate(d);
        EXPECT_LE(text.size(), 10);
        EXPECT_EQ(readScheduleDate(text), d) << text.toStdString();
    }
    EXPECT_EQ(readScheduleDate("01/05/2024"), QDate(2024, 1, 5));
    EXPECT_EQ(readScheduleDate("not a date"), std::nullopt);
    EXPECT_EQ(readScheduleDate(""), std::nullopt);
    // A two-digit year in the system's own short pattern reads as 20xx.
    const QString shortPattern = QLocale::system().dateFormat(QLocale::ShortFormat);
    if (!shortPattern.contains("yyyy") && shortPattern.contains("yy"))
        EXPECT_EQ(readScheduleDate(QLocale::system().toString(QDate(2024, 1, 5), shortPattern)), QDate(2024, 1, 5));

    const ScheduleSlot s = splitScheduleSlot("01/05/2024 -  1:00:00 PM -  2:00:00 PM");
    EXPECT_EQ(s.date, "01/05/2024");
    EXPECT_EQ(s.begin, "1:00:00 PM");
    EXPECT_EQ(s.end, "2:00:00 PM");
    EXPECT_EQ(findTimeIndex(s.begin, false), 52);
    const ScheduleSlot empty = splitScheduleSlot("01/05/2024 -  - ");
    EXPECT_EQ(empty.begin, "");
    EXPECT_EQ(empty.end, "");
}

TEST(CalendarHistory, RecordsAreReadBackByTheMainWindowsCalendarLists) {
    test::TempFolder folder;
    test::ScopedWorkingFolder cwd{folder.path()};
    ScopedScriptedDialogs dialogs;
    TQuillon1 main;
    const QDateTime now(QDate(2024, 3, 9), QTime(7, 5, 4));
    CalendarHistoryEvent e;
    e.name = "Dentist";
    e.begDate = QDate(2024, 1, 5);
    e.endDate = QDate(2024, 1, 5);
    e.begTime = "09:15:00 AM";
    e.endTime = "10:00:00 AM";
    e.visibility = "Private";
    e.description = "Bring the card";
    e.attendeeLines = {"Ann", "ann@example.com", "Bo", "bo@example.com"};
    addToCalendarHistory(e, "R", now);
    e.name = "Lunch";
    e.attendeeLines.clear();
    addToCalendarHistory(e, "S", now);
    main.LoadCalListBoxes();
    ASSERT_EQ(main.ListBox5->count(), 1);  // deleted or handed over
    ASSERT_EQ(main.ListBox6->count(), 1);  // added

    ClientDataSet& ds = *main.ClientDataSet3;
    EXPECT_EQ(main.ListBox5->item(0).text, "Dentist - 01/05/2024 - 09:15:00 AM - 2024010500 - 10:00:00 AM");
    ASSERT_TRUE(ds.locate("EventName", "Dentist"));
    EXPECT_EQ(ds.fields(2).asString(), "2024010500");
    EXPECT_EQ(ds.fields(4).asString(), "09:15:00 AM");
    EXPECT_EQ(ds.fields(9).asString(), "Ann\nann@example.com\nBo\nbo@example.com");
    EXPECT_EQ(ds.fields(11).asString(), "20240309070504");

    main.ListBox5->setSelectedRow(0);
    EXPECT_EQ(main.Label16->text(), "Dentist");
    EXPECT_TRUE(main.Label14->text().contains("09:15:00 AM"));
    EXPECT_EQ(main.Memo2->toPlainText(), "Ann\nann@example.com\nBo\nbo@example.com");
}
