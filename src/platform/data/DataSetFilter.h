#pragma once
// The filters data sets understand:  [Field] = 'text' AND Field2 = 'it''s'
// One or more equality conditions joined by AND (any case); brackets around a field name are
// optional; a quote inside a text is doubled. The conditions are matched in memory against the
// fields' text; nothing here ever reaches SQL.
#include <QList>
#include <QString>

namespace quillon::dsimpl {

struct FilterCondition {
    QString field;
    QString text;
    bool operator==(const FilterCondition&) const = default;
};

// Throws DataSetError naming the filter and the place it could not read. An empty or blank text
// gives no conditions.
QList<FilterCondition> parseFilter(const QString& text);

}  // namespace quillon::dsimpl
