#include "pim/CalendarTimes.h"

#include <QLocale>
#include <QRegularExpression>

namespace quillon {

namespace {
const char* const kQuarter[] = {"00:00", "15:00", "30:00", "45:00"};

}  // namespace

QString fourDigitYearDatePattern() {
    QString p = QLocale::system().dateFormat(QLocale::ShortFormat);
    static const QRegularExpression years("y+");
    p.replace(years, "yyyy");
    return p;
}

const QStringList& quarterHourTexts() {
    static const QStringList texts = [] {
        QStringList out;
        for (int i = 0; i < 96; ++i) {
            const int h = i / 4;
            const QString suffix = QString(kQuarter[i % 4]) + (h < 12 ? " AM" : " PM");
            QString hour;
            if (h < 10) hour = "0" + QString::number(h);
            else if (h < 12) hour = QString::number(h);
            else if (h == 12) hour = "12";
            else if (h < 22) hour = " " + QString::number(h - 12);
            else hour = QString::number(h - 12);
            out.append(hour + ":" + suffix);
        }
        return out;
    }();
    return texts;
}

QString quarterHour24(int index) {
    return QString("%1:%2").arg(index / 4, 2, 10, QChar('0')).arg(kQuarter[index % 4]);
}

QTime quarterHourTime(int index) {
    if (index < 0 || index >= 96) return QTime(0, 0);
    return QTime(index / 4, (index % 4) * 15);
}

int quarterHourIndex(const QTime& time) {
    if (!time.isValid() || time.minute() % 15 != 0 || time.second() != 0) return -1;
    return time.hour() * 4 + time.minute() / 15;
}

int findTimeIndex(const QString& text, bool hasDate) {
    QString t = text;
    if (hasDate) {
        const int blank = text.indexOf(' ');
        t = (blank < 0 ? text : text.mid(blank)).trimmed();
    }
    if (t.indexOf(':') == 1) t = " " + t;
    if (t.trimmed().size() < 11 && !t.endsWith("PM")) t = "0" + t.trimmed();
    return int(quarterHourTexts().indexOf(t));
}

QString dateToYMD(const QDate& date) {
    return QString("%1%2%3").arg(date.year()).arg(date.month(), 2, 10, QChar('0')).arg(date.day(), 2, 10, QChar('0'));
}

QString scheduleDisplayDate(const QDate& date) {
    const QString s = QLocale::system().toString(date, fourDigitYearDatePattern());
    if (s.size() <= 10) return s;
    return date.toString("MM/dd/yyyy");
}

std::optional<QDate> readScheduleDate(const QString& text) {
    const QString t = text.trimmed();
    const QLocale sys = QLocale::system();
    QDate d = sys.toDate(t, fourDigitYearDatePattern());
    if (d.isValid()) return d;
    const QString shortPattern = sys.dateFormat(QLocale::ShortFormat);
    d = sys.toDate(t, shortPattern);
    if (d.isValid()) {
        if (!shortPattern.contains("yyyy") && d.year() < 2000) d = d.addYears(100 * ((2000 - d.year() + 99) / 100));
        return d;
    }
    d = QDate::fromString(t, "MM/dd/yyyy");
    if (d.isValid()) return d;
    return std::nullopt;
}

ScheduleSlot splitScheduleSlot(const QString& tagString) {
    ScheduleSlot s;
    const int first = tagString.indexOf(" - ");
    if (first < 0) {
        s.date = tagString;
        return s;
    }
    s.date = tagString.left(first);
    const QString rest = tagString.mid(first + 3);
    const int second = rest.indexOf(" - ");
    s.begin = (second < 0 ? rest : rest.left(second)).trimmed();
    s.end = (second < 0 ? QString() : rest.mid(second + 3)).trimmed();
    return s;
}

}  // namespace quillon
