#include "platform/ui/FilledFields.h"
#include "support/ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <QDateEdit>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTest>

using namespace quillon;

namespace {

struct TextCase {
    const char* name;
    QString stored;
};

// Values a widget cannot hold as read: each is handed back untouched when the user changed nothing.
const std::vector<TextCase>& textCases() {
    static const std::vector<TextCase> cases = {
        {"plain", "Ada"},
        {"empty", ""},
        {"40,000 characters", QString(40000, QChar('x'))},
        {"CR LF line breaks", "one\r\ntwo\r\n"},
        {"CR line breaks", "one\rtwo"},
        {"line separator", QString("one") + QChar(0x2028) + "two"},
        {"paragraph separator", QString("one") + QChar(0x2029) + "two"},
        {"non-breaking space", QString("10") + QChar(0x00A0) + "km"},
        {"HTML", "<html><body><p>Hi&nbsp;there</p></body></html>"},
        {"tab and trailing spaces", "a\tb   "},
    };
    return cases;
}

}  // namespace

TEST(FilledFields, UntouchedTextsAreHandedBackAsStoredWhateverTheWidgetMadeOfThem) {
    QLineEdit line;
    QPlainTextEdit memo;
    for (const TextCase& c : textCases()) {
        SCOPED_TRACE(c.name);
        FilledFields filled;
        filled.fill(&line, c.stored);
        filled.fill(&memo, c.stored);
        EXPECT_FALSE(filled.changed(&line));
        EXPECT_FALSE(filled.changed(&memo));
        EXPECT_EQ(filled.take(&line, c.stored), c.stored);
        EXPECT_EQ(filled.take(&memo, c.stored), c.stored);
    }
}

TEST(FilledFields, ALineEditHoldsTheWholeTextItIsFilledWith) {
    QLineEdit line;
    FilledFields filled;
    const QString long40k(40000, QChar('y'));
    filled.fill(&line, long40k);
    EXPECT_EQ(line.text().size(), 40000);
    // Typing at the end still works past the old 32,767 limit.
    line.setFocus();
    line.end(false);
    QTest::keyClicks(&line, "z");
    EXPECT_TRUE(filled.changed(&line));
    EXPECT_EQ(filled.take(&line, long40k), long40k + "z");
}

TEST(FilledFields, WhatTheUserTypedIsTaken) {
    QLineEdit line;
    QPlainTextEdit memo;
    FilledFields filled;
    filled.fill(&line, "one\r\ntwo");  // a line edit shows line breaks its own way
    filled.fill(&memo, "one\r\ntwo");
    QTest::keyClicks(&line, "!");
    memo.moveCursor(QTextCursor::End);
    QTest::keyClicks(&memo, "!");
    EXPECT_EQ(filled.take(&memo, "one\r\ntwo"), "one\ntwo!");
    EXPECT_TRUE(filled.changed(&line));
    // Typing back what was shown counts as no change.
    memo.setPlainText(memo.toPlainText().chopped(1));
    EXPECT_FALSE(filled.changed(&memo));
    EXPECT_EQ(filled.take(&memo, "one\r\ntwo"), "one\r\ntwo");
}

TEST(FilledFields, AWidgetNeverFilledCountsAsChangedOnceItHoldsSomething) {
    QLineEdit line;
    QDateEdit day;
    prepareDateField(&day);
    FilledFields filled;
    EXPECT_FALSE(filled.changed(&line));
    EXPECT_FALSE(filled.changed(&day));
    EXPECT_EQ(filled.take(&day, QDate()), QDate());
    line.setText("x");
    day.setDate(QDate(1990, 5, 17));
    EXPECT_TRUE(filled.changed(&line));
    EXPECT_EQ(filled.take(&day, QDate()), QDate(1990, 5, 17));
}

TEST(FilledFields, DateFieldsShowTheirWholeRangeAndBlankForEverythingElse) {
    struct Case {
        QDate stored;
        bool shown;
    };
    const std::vector<Case> cases = {
        {QDate(1990, 5, 17), true},   {QDate(1604, 3, 15), true},  {QDate(1700, 1, 1), true},
        {QDate(1752, 9, 13), true},   {QDate(1899, 12, 30), true}, {QDate(100, 1, 2), true},
        {QDate(9999, 12, 31), true},  {QDate(1, 1, 1), false},     {QDate(99, 12, 31), false},
        {QDate(100, 1, 1), false},    {QDate(-44, 3, 15), false},  {QDate(), false},
    };
    for (const QLocale& locale : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Germany)}) {
        QDateEdit day;
        day.setLocale(locale);
        prepareDateField(&day);
        EXPECT_EQ(dateFieldDate(&day), QDate()) << "a prepared field starts blank";
        for (const Case& c : cases) {
            SCOPED_TRACE(c.stored.toString(Qt::ISODate).toStdString() + " " + locale.name().toStdString());
            FilledFields filled;
            filled.fill(&day, c.stored);
            EXPECT_EQ(dateFieldDate(&day), c.shown ? c.stored : QDate());
            EXPECT_EQ(day.text().trimmed().isEmpty(), !c.shown);
            if (c.shown) {
                EXPECT_TRUE(day.text().contains(QString::number(c.stored.year()))) << day.text().toStdString();
            }
            EXPECT_FALSE(filled.changed(&day));
            EXPECT_EQ(filled.take(&day, c.stored), c.stored);
        }
    }
}

TEST(FilledFields, ADateTheUserSetsOrBlanksIsTaken) {
    QDateEdit day;
    prepareDateField(&day);
    FilledFields filled;
    filled.fill(&day, QDate(1, 1, 1));  // shown blank
    day.setDate(QDate(2001, 2, 3));
    EXPECT_EQ(filled.take(&day, QDate(1, 1, 1)), QDate(2001, 2, 3));
    filled.fill(&day, QDate(1990, 5, 17));
    showDateField(&day, QDate());  // the user blanks it
    EXPECT_TRUE(filled.changed(&day));
    EXPECT_EQ(filled.take(&day, QDate(1990, 5, 17)), QDate());
}

TEST(FilledFields, AnUntouchedDateTimeFieldHandsBackTheInstantItWasFilledWith) {
    // Instants a date-time field may show in another form: the second of two 02:30s of the night
    // the clocks go back, seconds the field does not show, a year before any the field takes.
    test::ScopedTimeZone zone("Europe/Berlin");
    const QDateTime cases[] = {
        QDateTime::fromString("2027-10-31T02:30:00+01:00", Qt::ISODate).toLocalTime(),
        QDateTime::fromString("2027-10-31T02:30:00+02:00", Qt::ISODate).toLocalTime(),
        QDateTime(QDate(2024, 1, 5), QTime(9, 10, 42, 500)),
        QDateTime(QDate(50, 1, 5), QTime(9, 0)),
        QDateTime(QDate(1604, 3, 15), QTime(12, 0)),
    };
    for (const QDateTime& stored : cases) {
        SCOPED_TRACE(stored.toString(Qt::ISODateWithMs).toStdString());
        QDateTimeEdit field;
        FilledFields filled;
        filled.fill(&field, stored);
        EXPECT_FALSE(filled.changed(&field));
        EXPECT_EQ(filled.take(&field, stored), stored);
        EXPECT_EQ(filled.take(&field, stored).offsetFromUtc(), stored.offsetFromUtc());
    }
    // What the user sets is taken; the field takes every year from 100 on.
    QDateTimeEdit field;
    FilledFields filled;
    filled.fill(&field, QDateTime(QDate(2024, 1, 5), QTime(9, 10, 42)));
    EXPECT_EQ(field.minimumDate(), lowestShownDate());
    field.setDateTime(QDateTime(QDate(1604, 3, 15), QTime(11, 0)));
    EXPECT_TRUE(filled.changed(&field));
    EXPECT_EQ(filled.take(&field, QDateTime()), QDateTime(QDate(1604, 3, 15), QTime(11, 0)));
}
