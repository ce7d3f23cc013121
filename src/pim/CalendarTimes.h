#pragma once
// The time lists of the calendar windows (Google Calendar, Live Calendar) and the dates of the
// personal organiser's schedule files. The 96 quarter-hour texts are what the schedule batch file
// and the calendar history store as begin and end times, so their form never follows the locale.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillon {

// The 96 entries, one per quarter of an hour: "00:00:00 AM" ... "11:45:00 AM", "12:00:00 PM" ...
// "12:45:00 PM", " 1:00:00 PM" (a leading blank) ... " 9:45:00 PM", "10:00:00 PM" ... "11:45:00 PM".
const QStringList& quarterHourTexts();
// The 24-hour equivalent of entry i (0 to 99; 96 to 99 stand for hour 24): "06:15:00".
QString quarterHour24(int index);
// The hour and minute of entry i.
QTime quarterHourTime(int index);
// The entry of a time of day: -1 when it is off the quarter-hour grid.
int quarterHourIndex(const QTime& time);
// The entry whose text a time text names: `hasDate` takes the part after the first blank; a
// one-digit hour gets its leading blank back, a morning time its leading "0". -1 when none matches.
int findTimeIndex(const QString& text, bool hasDate);

// Year, month and day as eight digits (20240105).
QString dateToYMD(const QDate& date);
// The system's short date pattern with a four-digit year ("M/d/yyyy" for en_US).
QString fourDigitYearDatePattern();
// The date written into a schedule record's display field: the system's short date pattern with a
// four-digit year, or MM/DD/YYYY when that would not fit the field's 10 characters.
QString scheduleDisplayDate(const QDate& date);
// Reads a display date: the written pattern, then the system's short date pattern (a two-digit year
// as 2000-2099), then MM/DD/YYYY; none when no form reads it.
std::optional<QDate> readScheduleDate(const QString& text);

// A schedule row's "date - begin - end" text split at its separators; times trimmed.
struct ScheduleSlot {
    QString date;
    QString begin;
    QString end;
};
ScheduleSlot splitScheduleSlot(const QString& tagString);

}  // namespace quillon
