#include "platform/ui/PlannerDateTime.h"

#include <gtest/gtest.h>

#include <optional>

using namespace quillon;

namespace {

struct DateTimeCase {
    const char* text;
    std::optional<QDateTime> expected;
};

QDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi, s)); }

}  // namespace

TEST(PlannerDateTime, ReadsTheTextsTheHistoryStores) {
    const DateTimeCase cases[] = {
        // A row's tag: the begin date, the trimmed begin time and an "M" that is ignored.
        {"01/05/2024 09:15:00 AMM", at(2024, 1, 5, 9, 15)},
        {"01/05/2024 09:15:00 AM", at(2024, 1, 5, 9, 15)},
        {"01/05/2024 00:15:00 AM", at(2024, 1, 5, 0, 15)},   // hour 0 with AM: after midnight
        {"01/05/2024 12:15:00 AM", at(2024, 1, 5, 0, 15)},   // 12 AM is midnight
        {"01/05/2024 12:15:00 PM", at(2024, 1, 5, 12, 15)},  // 12 PM is noon
        {"01/05/2024  1:30:00 PM", at(2024, 1, 5, 13, 30)},  // a blank in place of the leading zero
        {"01/05/2024 1:30 pm", at(2024, 1, 5, 13, 30)},      // no seconds, any case
        {"01/05/2024 PM 1:30:00", at(2024, 1, 5, 13, 30)},   // marker before the time
        {"01/05/2024 23:59:59", at(2024, 1, 5, 23, 59, 59)}, // no marker: 24-hour clock
        {"01/05/2024 14:30:00 - rest", at(2024, 1, 5, 14, 30)},
        {"  12/31/2023 10:00:00 AM", at(2023, 12, 31, 10)},
        {"1/5/2024 09:15", at(2024, 1, 5, 9, 15)},
        // Date only: no time, or text after the date that is not a time.
        {"01/05/2024", at(2024, 1, 5)},
        {"01/05/2024 M", at(2024, 1, 5)},
        {"01/05/2024 AM", at(2024, 1, 5)},
        {"02/29/2024 12:00:00 AM", at(2024, 2, 29)},
        // The date order is month/day/year whatever the locale: 05/01 is the first of May.
        {"05/01/2024 14:30:00", at(2024, 5, 1, 14, 30)},
        // Rejected.
        {"", std::nullopt},
        {"M", std::nullopt},
        {"2024-01-05 09:15:00", std::nullopt},
        {"13/05/2024", std::nullopt},                 // no month 13
        {"02/30/2024", std::nullopt},
        {"01/05/24 09:15:00", std::nullopt},          // two-digit year
        {"01/05/20245", std::nullopt},
        {"01/05/2024 13:15:00 PM", std::nullopt},     // a marker needs an hour up to 12
        {"01/05/2024 24:00:00", std::nullopt},
        {"01/05/2024 09:60:00", std::nullopt},
        {"01/05/2024 09:15:61", std::nullopt},
        {"01/05/2024 9", std::nullopt},               // a time that starts but does not finish
        {"01/05/2024 09:", std::nullopt},
        {"01/05/2024 09:5", std::nullopt},
    };
    for (const DateTimeCase& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<QDateTime> got = readPlannerDateTime(QString::fromUtf8(c.text));
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_EQ(*got, *c.expected);
        }
    }
}

TEST(PlannerDateTime, ReadsATimeOfDayAlone) {
    const struct {
        const char* text;
        std::optional<QTime> expected;
    } cases[] = {
        {"09:15:00 AM", QTime(9, 15)},
        {"09:15:00 AMM", QTime(9, 15)},
        {" 10:00:00 PM", QTime(22, 0)},
        {"00:15:00 AM", QTime(0, 15)},
        {"16:45", QTime(16, 45)},
        {"", std::nullopt},
        {"AM", std::nullopt},
        {"25:00", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<QTime> got = readTimeOfDay(QString::fromUtf8(c.text));
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_EQ(*got, *c.expected);
        }
    }
}
