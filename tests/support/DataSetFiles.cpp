#include "support/DataSetFiles.h"

#include <QBuffer>
#include <QImage>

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

QByteArray solidPng(QColor colour, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}  // namespace quillon
