#pragma once
// What the calendar clients share: the days of an event, the instants of a wall-clock time, and
// what a change sends.
#include <QDateTime>
#include <QJsonObject>
#include <QTimeZone>

#include <utility>

namespace quillon {

// An all-day event's day as the clients keep it: the date at 00:00 UTC, a time every date has (a
// local midnight may not exist where a clock change skips it). No day (an invalid date): no time.
inline QDateTime eventDay(const QDate& day) {
    return day.isValid() ? QDateTime(day, QTime(0, 0), QTimeZone::utc()) : QDateTime();
}

// The first instant of a day in local time: its midnight, or the first time after a midnight that
// a clock change skips.
inline QDateTime firstInstantOf(const QDate& day) { return day.startOfDay(); }

// The local instant of a wall-clock time. Where the time is named twice (the repeated hour when
// the clocks go back), the first of the two; where it is skipped, the time as the clock before
// the change would have named it.
inline QDateTime wallTime(const QDate& day, const QTime& time) {
    const QDateTime asUtc(day, time, QTimeZone::utc());
    QDateTime first;
    for (const QDate& near : {day.addDays(-1), day, day.addDays(1)}) {
        const QDateTime probe(near, time);
        if (!probe.isValid()) continue;
        const QDateTime at = asUtc.addSecs(-probe.offsetFromUtc()).toLocalTime();
        if (at.date() == day && at.time() == time && (!first.isValid() || at < first)) first = at;
    }
    if (first.isValid()) return first;
    const QDateTime before(day.addDays(-1), time);
    return before.isValid() ? asUtc.addSecs(-before.offsetFromUtc()).toLocalTime() : QDateTime(day, time);
}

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
