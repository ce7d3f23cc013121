#include "platform/data/DataSetValues.h"

#include <QDate>
#include <QTimeZone>

namespace quillon::dsimpl {

namespace {

[[noreturn]] void cannotConvert(const FieldDef& def, const QVariant& v) {
    throw DataSetError(QStringLiteral("'%1' is not a valid %2 value for field %3")
                           .arg(v.toString(), typeName(def.type), def.name)
                           .toStdString());
}

Value integerFrom(const FieldDef& def, const QVariant& v, qint64 lo, qint64 hi) {
    qint64 n = 0;
    switch (v.typeId()) {
    case QMetaType::Bool: n = v.toBool() ? 1 : 0; break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar: n = v.toLongLong(); break;
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const quint64 u = v.toULongLong();
        if (u > quint64(hi)) cannotConvert(def, v);
        n = qint64(u);
        break;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double dv = v.toDouble();
        if (dv != double(qint64(dv))) cannotConvert(def, v);
        n = qint64(dv);
        break;
    }
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        const QString s = v.toString().trimmed();
        if (s.isEmpty()) return {};
        bool ok = false;
        n = s.toLongLong(&ok);
        if (!ok) cannotConvert(def, v);
        break;
    }
    default: cannotConvert(def, v);
    }
    if (n < lo || n > hi) cannotConvert(def, v);
    return n;
}

Value booleanFrom(const FieldDef& def, const QVariant& v) {
    if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray) {
        const QString s = v.toString().trimmed().toLower();
        if (s.isEmpty()) return {};
        if (s == u"true" || s == u"t" || s == u"1" || s == u"yes" || s == u"y") return qint64(1);
        if (s == u"false" || s == u"f" || s == u"0" || s == u"no" || s == u"n") return qint64(0);
        cannotConvert(def, v);
    }
    const Value n = integerFrom(def, v, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
    if (isNull(n)) return {};
    return qint64(std::get<qint64>(n) != 0 ? 1 : 0);
}

Value dateTimeFrom(const FieldDef& def, const QVariant& v) {
    QDateTime dt;
    switch (v.typeId()) {
    case QMetaType::QDateTime: dt = v.toDateTime(); break;
    case QMetaType::QDate: dt = v.toDate().startOfDay(); break;
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        const QString s = v.toString().trimmed();
        if (s.isEmpty()) return {};
        dt = QDateTime::fromString(s, Qt::ISODateWithMs);
        if (!dt.isValid()) dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!dt.isValid()) cannotConvert(def, v);
        break;
    }
    default: cannotConvert(def, v);
    }
    if (!dt.isValid()) return {};
    return dt.toMSecsSinceEpoch();
}

}  // namespace

QString typeName(FieldType t) {
    switch (t) {
    case FieldType::AutoInc: return QStringLiteral("auto-increment");
    case FieldType::String: return QStringLiteral("string");
    case FieldType::Memo: return QStringLiteral("memo");
    case FieldType::Boolean: return QStringLiteral("Boolean");
    case FieldType::DateTime: return QStringLiteral("date-time");
    case FieldType::Blob: return QStringLiteral("blob");
    case FieldType::Integer: return QStringLiteral("integer");
    case FieldType::LargeInt: return QStringLiteral("large integer");
    }
    return {};
}

Kind kindOf(FieldType t) {
    switch (t) {
    case FieldType::String:
    case FieldType::Memo: return Kind::Text;
    case FieldType::Blob: return Kind::Bytes;
    default: return Kind::Int;
    }
}

int compareValues(const Value& a, const Value& b) {
    const bool an = isNull(a), bn = isNull(b);
    if (an || bn) return an == bn ? 0 : (an ? -1 : 1);
    if (const auto* x = std::get_if<qint64>(&a)) {
        const qint64 y = std::get<qint64>(b);
        return *x < y ? -1 : (*x > y ? 1 : 0);
    }
    if (const auto* x = std::get_if<QString>(&a)) {
        const int c = QString::compare(*x, std::get<QString>(b), Qt::CaseSensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    const int c = std::get<QByteArray>(a).compare(std::get<QByteArray>(b));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

QString cutString(const QString& s, int n) {
    if (s.size() <= n) return s;
    if (n > 0 && s.at(n - 1).isHighSurrogate()) --n;
    return s.left(n);
}

Value toValue(const FieldDef& def, const QVariant& v) {
    if (!v.isValid() || v.isNull()) return {};
    switch (def.type) {
    case FieldType::String: return cutString(v.toString(), def.size);
    case FieldType::Memo: return v.toString();
    case FieldType::Blob:
        return v.typeId() == QMetaType::QString ? v.toString().toUtf8() : v.toByteArray();
    case FieldType::Boolean: return booleanFrom(def, v);
    case FieldType::DateTime: return dateTimeFrom(def, v);
    case FieldType::AutoInc:
    case FieldType::Integer:
        return integerFrom(def, v, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
    case FieldType::LargeInt:
        return integerFrom(def, v, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
    }
    return {};
}

QVariant toVariant(const FieldDef& def, const Value& v) {
    if (isNull(v)) return {};
    switch (def.type) {
    case FieldType::String:
    case FieldType::Memo: return std::get<QString>(v);
    case FieldType::Blob: return std::get<QByteArray>(v);
    case FieldType::Boolean: return std::get<qint64>(v) != 0;
    case FieldType::DateTime: return QDateTime::fromMSecsSinceEpoch(std::get<qint64>(v));
    case FieldType::AutoInc:
    case FieldType::Integer: return int(std::get<qint64>(v));
    case FieldType::LargeInt: return std::get<qint64>(v);
    }
    return {};
}

QString toText(const FieldDef& def, const Value& v) {
    if (isNull(v)) return {};
    switch (def.type) {
    case FieldType::String:
    case FieldType::Memo: return std::get<QString>(v);
    case FieldType::Blob: return QString::fromUtf8(std::get<QByteArray>(v));
    case FieldType::Boolean: return std::get<qint64>(v) != 0 ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::DateTime:
        return QDateTime::fromMSecsSinceEpoch(std::get<qint64>(v)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case FieldType::AutoInc:
    case FieldType::Integer:
    case FieldType::LargeInt: return QString::number(std::get<qint64>(v));
    }
    return {};
}

}  // namespace quillon::dsimpl
