#pragma once
// What the calendar clients share: the days of an event, and what a change sends.
#include <QDateTime>
#include <QJsonObject>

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

// The fields of `now` whose values differ from those in `before` (what a change has to send).
inline QJsonObject fieldsThatDiffer(QJsonObject now, const QJsonObject& before) {
    for (auto it = now.begin(); it != now.end();) {
        if (before.value(it.key()) == it.value()) it = now.erase(it);
        else ++it;
    }
    return now;
}

}  // namespace quillon
