#pragma once
// What the calendar clients share about the days of an event.
#include <QDateTime>

#include <utility>

namespace quillon {

// The first day of an all-day event and the day after its last, as the calendar services keep
// them (their end is exclusive): an end that is missing or not after the start makes it one day.
inline std::pair<QDate, QDate> allDayRange(const QDateTime& start, const QDateTime& end) {
    const QDate first = start.date();
    QDate last = end.date();
    if (!last.isValid() || last <= first) last = first.addDays(1);
    return {first, last};
}

}  // namespace quillon
