#pragma once
// Editing windows show a service's values in widgets that cannot hold every value as read: a line
// edit cuts at its length limit, a plain-text edit rewrites CR LF, CR, U+2028 and non-breaking
// spaces, a date field shows no date before the year 100 and can show no "no date" of its own. So a
// window never decides that a value changed by comparing it with what the widget gives back.
// FilledFields remembers what each widget gave back right after the window filled it: a value
// counts as changed only when the widget now gives back something else, which only the user can
// have done. `take` then hands back the stored value untouched, or the user's value.
//
// Date fields: `prepareDateField` gives a QDateEdit the whole range a date field can show
// (0100-01-02 to 9999-12-31) and a blank for "no date", which stands on the lowest date the field
// takes (0100-01-01). A date outside that range (or 0100-01-01 itself) shows blank, like no date,
// and an untouched blank field hands back the stored date as it was.
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariant>

class QDateEdit;
class QDateTimeEdit;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace quillon {

// The lowest and highest dates a prepared date field shows.
QDate lowestShownDate();
QDate highestShownDate();
// Whether a prepared date field can show the date (an invalid date is "no date": false).
bool dateFieldCanShow(const QDate& date);
// Gives the field the whole range and the blank "no date"; it starts blank.
void prepareDateField(QDateEdit* field);
// Lifts the line edit's length limit: a value is never cut, typed or read.
void prepareTextField(QLineEdit* edit);
// Shows the date, or a blank for no date or a date the field cannot show.
void showDateField(QDateEdit* field, const QDate& date);
// The date the field shows; invalid when it is blank.
QDate dateFieldDate(const QDateEdit* field);

class FilledFields {
public:
    // Fill the widget with a value and remember what it gives back now. Line edits take the whole
    // text however long (their limit is raised as far as it goes).
    void fill(QLineEdit* edit, const QString& text);
    void fill(QPlainTextEdit* edit, const QString& text);
    void fill(QDateEdit* field, const QDate& date);  // a prepared date field (see above)
    // A date-time field: it takes every date a date field shows; a time it shows in another form
    // (a wall time named twice, seconds it does not show) is kept as it came while untouched.
    void fill(QDateTimeEdit* field, const QDateTime& dateTime);

    // Whether the widget gives back something other than right after it was filled (a widget never
    // filled counts as changed once it holds anything but an empty value).
    bool changed(const QWidget* widget) const;

    // The value to keep: `stored` when the widget is unchanged, else what the widget holds (for a
    // date field, an invalid date when the user blanked it).
    QString take(const QLineEdit* edit, const QString& stored) const;
    QString take(const QPlainTextEdit* edit, const QString& stored) const;
    QDate take(const QDateEdit* field, const QDate& stored) const;
    QDateTime take(const QDateTimeEdit* field, const QDateTime& stored) const;

    // Forgets every widget (their current values then count as changed unless empty).
    void clear();

private:
    static QVariant valueOf(const QWidget* widget);
    QHash<const QWidget*, QVariant> filled_;
};

}  // namespace quillon
