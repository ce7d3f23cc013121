#include "support/DataSetFiles.h"

#include <QBuffer>

namespace quillon {

void writeNewDataSet(const QString& path, const QList<FieldDef>& defs,
                     const std::function<void(ClientDataSet&)>& fill) {
    ClientDataSet ds;
    ds.setFileName(path);
    ds.setFieldDefs(defs);
    ds.createDataSet();
    fill(ds);
    ds.saveToFile();
    ds.close();
}

void writeNewDataSet(const QString& path, const QList<FieldDef>& defs, const QList<FieldValues>& records) {
    writeNewDataSet(path, defs, [&](ClientDataSet& ds) {
        for (const FieldValues& record : records) {
            ds.append();
            for (auto it = record.begin(); it != record.end(); ++it) ds.fields(it.key()).setValue(it.value());
            ds.post();
        }
    });
}

QList<QVariantList> readDataSetRecords(const QString& path) {
    ClientDataSet ds;
    ds.setFileName(path);
    ds.open();
    QList<QVariantList> out;
    for (ds.first(); !ds.eof(); ds.next()) {
        QVariantList r;
        for (int i = 0; i < ds.fieldCount(); ++i) r << (ds.fields(i).isNull() ? QVariant() : ds.fields(i).value());
        out << r;
    }
    return out;
}

QByteArray solidPng(QColor colour, QSize size) { return solidPicture(colour, size, "PNG"); }

QByteArray solidPicture(QColor colour, QSize size, const char* format, QImage::Format pixels) {
    QImage image(size, pixels);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

}  // namespace quillon
