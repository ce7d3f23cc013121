#pragma once
// For tests, benchmarks and the sample-data tool: data set files written in one go.
#include "platform/data/ClientDataSet.h"

#include <QColor>
#include <QImage>
#include <QMap>
#include <QSize>
#include <QVariant>
#include <functional>

namespace quillon {

// Writes a new data set file at `path` with the records that `fill` appends.
void writeNewDataSet(const QString& path, const QList<FieldDef>& defs,
                     const std::function<void(ClientDataSet&)>& fill);

// The same with records given field by position; positions left out stay null.
using FieldValues = QMap<int, QVariant>;
void writeNewDataSet(const QString& path, const QList<FieldDef>& defs, const QList<FieldValues>& records);

// Every record of the file at `path` as it reads back, field by field (null fields as null
// QVariants), in the file's index order.
QList<QVariantList> readDataSetRecords(const QString& path);

// A picture of one colour, as PNG bytes.
QByteArray solidPng(QColor colour, QSize size = {6, 4});

// A picture of one colour made of `pixels`, as the bytes of an image file in `format` ("PNG", "JPG").
QByteArray solidPicture(QColor colour, QSize size, const char* format,
                        QImage::Format pixels = QImage::Format_RGB32);

}  // namespace quillon
