#pragma once
// How a data set keeps a field's value in memory and converts it to and from what callers hand in.
#include "platform/data/ClientDataSet.h"

#include <variant>

namespace quillon::dsimpl {

// Integers, Booleans (0/1) and date-times (milliseconds since the epoch) are held as qint64,
// String and Memo as QString, Blob as QByteArray; monostate is null.
using Value = std::variant<std::monostate, qint64, QString, QByteArray>;

enum class Kind { Int, Text, Bytes };
Kind kindOf(FieldType t);

inline bool isNull(const Value& v) { return std::holds_alternative<std::monostate>(v); }

// Null first; integers by value; text by UTF-16 code units (case-sensitive); bytes bytewise.
int compareValues(const Value& a, const Value& b);

// Converts a caller's value to the field's type (String cut to its size). A null or invalid
// QVariant gives null. Throws DataSetError when the value cannot be converted.
Value toValue(const FieldDef& def, const QVariant& v);
QVariant toVariant(const FieldDef& def, const Value& v);
// The field's text: "" for null, "True"/"False", "yyyy-MM-dd HH:mm:ss" for date-times.
QString toText(const FieldDef& def, const Value& v);

// At most n UTF-16 code units, never ending in the first half of a surrogate pair.
QString cutString(const QString& s, int n);

QString typeName(FieldType t);

}  // namespace quillon::dsimpl
