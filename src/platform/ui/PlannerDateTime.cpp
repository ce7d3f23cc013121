#include "platform/ui/PlannerDateTime.h"

namespace quillon {
namespace {

// A small cursor over the text.
struct Scanner {
    QStringView s;
    qsizetype i = 0;

    bool atEnd() const { return i >= s.size(); }
    QChar peek(qsizetype ahead = 0) const { return i + ahead < s.size() ? s[i + ahead] : QChar(); }
    void skipBlanks() {
        while (!atEnd() && (s[i] == u' ' || s[i] == u'\t')) ++i;
    }
    // Reads minDigits..maxDigits decimal digits; -1 when fewer than minDigits are there.
    int number(int minDigits, int maxDigits) {
        int value = 0, n = 0;
        while (n < maxDigits && !atEnd() && s[i] >= u'0' && s[i] <= u'9') {
            value = value * 10 + (s[i].unicode() - u'0');
            ++i;
            ++n;
        }
        return n >= minDigits ? value : -1;
    }
    bool take(QChar c) {
        if (peek() != c) return false;
        ++i;
        return true;
    }
    // "AM" or "PM" in any case: 0 for AM, 1 for PM, -1 when there is none (nothing consumed).
    int marker() {
        const QChar a = peek().toUpper(), m = peek(1).toUpper();
        if ((a == u'A' || a == u'P') && m == u'M') {
            i += 2;
            return a == u'P' ? 1 : 0;
        }
        return -1;
    }
    bool digitNext() const { return !atEnd() && s[i] >= u'0' && s[i] <= u'9'; }
};

// Reads a time at the scanner's position. `started` tells whether any part of a time was seen, so
// the date reader can tell "no time" from "a broken time".
std::optional<QTime> readTime(Scanner& sc, bool& started) {
    started = false;
    sc.skipBlanks();
    const qsizetype save = sc.i;
    int mark = sc.marker();
    if (mark >= 0) sc.skipBlanks();
    if (!sc.digitNext()) {
        sc.i = save;  // a lone marker or other text: no time here
        return std::nullopt;
    }
    started = true;
    const int h = sc.number(1, 2);
    if (!sc.take(u':')) return std::nullopt;
    const int m = sc.number(2, 2);
    if (m < 0) return std::nullopt;
    int sec = 0;
    if (sc.peek() == u':') {
        ++sc.i;
        sec = sc.number(2, 2);
        if (sec < 0) return std::nullopt;
    }
    if (mark < 0) {
        const qsizetype beforeMarker = sc.i;
        sc.skipBlanks();
        mark = sc.marker();
        if (mark < 0) sc.i = beforeMarker;
    }
    int hour = h;
    if (mark >= 0) {
        if (h > 12) return std::nullopt;
        hour = h % 12 + (mark == 1 ? 12 : 0);
    } else if (h > 23) {
        return std::nullopt;
    }
    if (m > 59 || sec > 59) return std::nullopt;
    return QTime(hour, m, sec);
}

}  // namespace

std::optional<QTime> readTimeOfDay(QStringView text) {
    Scanner sc{text};
    bool started = false;
    return readTime(sc, started);
}

std::optional<QDateTime> readPlannerDateTime(QStringView text) {
    Scanner sc{text};
    sc.skipBlanks();
    const int month = sc.number(1, 2);
    if (month < 0 || !sc.take(u'/')) return std::nullopt;
    const int day = sc.number(1, 2);
    if (day < 0 || !sc.take(u'/')) return std::nullopt;
    const int year = sc.number(4, 4);
    if (year < 0 || sc.digitNext()) return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid()) return std::nullopt;

    bool started = false;
    const std::optional<QTime> time = readTime(sc, started);
    if (time) return QDateTime(date, *time);
    if (started) return std::nullopt;
    return QDateTime(date, QTime(0, 0));
}

}  // namespace quillon
