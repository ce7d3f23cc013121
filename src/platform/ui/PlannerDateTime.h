#pragma once
// Reading the date-time texts that the calendar history stores and the planner is moved to:
// "MM/DD/YYYY", optionally followed by a time of day such as "09:15:00 AM", " 1:30:00 PM" or
// "14:30". The date order is fixed (month, day, year) because our writers always produce it; the
// locale never changes how these texts are read.
#include <QDateTime>
#include <QStringView>
#include <QTime>

#include <optional>

namespace quillon {

// A time of day: hours of one or two digits, ":" minutes, optional ":" seconds, with an optional
// AM/PM marker before or after (any case). With a marker the hour is 0 to 12 and 12 AM is
// midnight, 12 PM noon, 0 AM midnight; without one it is a 24-hour clock. Blanks around the parts
// are skipped and whatever follows a complete time ("AMM") is ignored. nullopt when it cannot be read.
std::optional<QTime> readTimeOfDay(QStringView text);

// "MM/DD/YYYY" (one or two digits for month and day), then optionally a time of day as above.
// Text after the date that does not start a time (the "M" of "01/05/2024 M") is ignored and gives
// midnight. A time that starts but cannot be completed ("01/05/2024 9:") is rejected.
// Returns local time, or nullopt when the text cannot be read.
std::optional<QDateTime> readPlannerDateTime(QStringView text);

}  // namespace quillon
