#pragma once
// For tests, benchmarks and the sample-data tool: data set files written in one go.
#include "platform/data/ClientDataSet.h"

#include <QMap>
#include <QVariant>
#include <functional>

namespace quillon {

// Writes a new data set file at `path` with the records that `fill` appends.
void writeNewDataSet(const QString& path, const QList<FieldDef>& defs,
                     const std::function<void(ClientDataSet&)>& fill);

// The same with records given field by position; positions left out stay null.
using FieldValues = QMap<int, QVariant>;
void writeNewDataSet(const QString& path, const QList<FieldDef>& defs, const QList<FieldValues>& records);

}  // namespace quillon
