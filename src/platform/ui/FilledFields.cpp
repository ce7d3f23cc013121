#include "platform/ui/FilledFields.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <limits>

namespace quillon {

namespace {
// The lowest date a date field takes; it stands for "no date" and shows as a blank.
QDate noDateMark() { return QDate(100, 1, 1); }
}  // namespace

QDate lowestShownDate() { return noDateMark().addDays(1); }
QDate highestShownDate() { return QDate(9999, 12, 31); }

bool dateFieldCanShow(const QDate& date) {
    return date.isValid() && date >= lowestShownDate() && date <= highestShownDate();
}

void prepareDateField(QDateEdit* field) {
    field->setDateRange(noDateMark(), highestShownDate());
    field->setSpecialValueText(QStringLiteral(" "));
    // The locale's short format may write the year in two digits, which would read 1604 as 2004.
    QString format = field->displayFormat();
    if (!format.contains(QLatin1String("yyyy"))) format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    field->setDisplayFormat(format);
    field->setDate(noDateMark());
}

void showDateField(QDateEdit* field, const QDate& date) {
    field->setDate(dateFieldCanShow(date) ? date : noDateMark());
}

QDate dateFieldDate(const QDateEdit* field) {
    const QDate shown = field->date();
    return shown == noDateMark() ? QDate() : shown;
}

QVariant FilledFields::valueOf(const QWidget* widget) {
    if (auto* e = qobject_cast<const QLineEdit*>(widget)) return e->text();
    if (auto* e = qobject_cast<const QPlainTextEdit*>(widget)) return e->toPlainText();
    if (auto* e = qobject_cast<const QDateEdit*>(widget)) return dateFieldDate(e);
    if (auto* e = qobject_cast<const QDateTimeEdit*>(widget)) return e->dateTime();
    return {};
}

void prepareTextField(QLineEdit* edit) { edit->setMaxLength(std::numeric_limits<int>::max()); }

void FilledFields::fill(QLineEdit* edit, const QString& text) {
    prepareTextField(edit);
    edit->setText(text);
    filled_.insert(edit, valueOf(edit));
}

void FilledFields::fill(QPlainTextEdit* edit, const QString& text) {
    edit->setPlainText(text);
    filled_.insert(edit, valueOf(edit));
}

void FilledFields::fill(QDateEdit* field, const QDate& date) {
    showDateField(field, date);
    filled_.insert(field, valueOf(field));
}

void FilledFields::fill(QDateTimeEdit* field, const QDateTime& dateTime) {
    field->setDateTimeRange(lowestShownDate().startOfDay(), highestShownDate().endOfDay());
    field->setDateTime(dateTime);
    filled_.insert(field, valueOf(field));
}

bool FilledFields::changed(const QWidget* widget) const {
    const QVariant now = valueOf(widget);
    const auto it = filled_.constFind(widget);
    if (it != filled_.constEnd()) return now != *it;
    if (now.typeId() == QMetaType::QDate) return now.toDate().isValid();
    if (now.typeId() == QMetaType::QDateTime) return now.toDateTime().isValid();
    return !now.toString().isEmpty();
}

QString FilledFields::take(const QLineEdit* edit, const QString& stored) const {
    return changed(edit) ? edit->text() : stored;
}

QString FilledFields::take(const QPlainTextEdit* edit, const QString& stored) const {
    return changed(edit) ? edit->toPlainText() : stored;
}

QDate FilledFields::take(const QDateEdit* field, const QDate& stored) const {
    return changed(field) ? dateFieldDate(field) : stored;
}

QDateTime FilledFields::take(const QDateTimeEdit* field, const QDateTime& stored) const {
    return changed(field) ? field->dateTime() : stored;
}

void FilledFields::clear() { filled_.clear(); }

}  // namespace quillon
