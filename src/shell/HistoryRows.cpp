#include "shell/HistoryRows.h"

#include "shell/TextFunctions.h"

#include <stdexcept>

namespace quillon {

QString photoRowLabel(const QString& source, const QString& name) { return source + " - " + name; }

QString mediaRowText(ClientDataSet& m) {
    return m.fields(1).asString() + " - " + m.fields(2).asString() + " - " + m.fields(3).asString() +
           " - " + m.fields(5).asString() + " - " + m.fields(6).asString();
}

QString calendarRowText(ClientDataSet& c) {
    return c.fields(1).asString() + " - " + unFlopDate(c.fields(2).asString()) + " - " +
           c.fields(4).asString() + " - " + c.fields(3).asString() + " - " + c.fields(5).asString();
}

QString calendarRowTag(ClientDataSet& c) {
    return unFlopDate(c.fields(2).asString()) + " " + c.fields(4).asString().trimmed() + "M";
}

QString contactRowTitle(ClientDataSet& c) {
    QString title = c.fields(1).asString();
    for (int pos : {5, 7, 9}) {
        Field f = c.fields(pos);
        if (!f.isNull() && !f.asString().trimmed().isEmpty()) title += " - " + f.asString();
    }
    return title;
}

qint64 contactRowId(const QString& rowText) {
    const int dash = rowText.lastIndexOf('-');
    const QString tail = (dash >= 0 ? rowText.mid(dash + 1) : rowText).trimmed();
    bool ok = false;
    const qint64 id = tail.toLongLong(&ok);
    if (!ok) throw std::runtime_error(("'" + tail + "' is not a valid integer value").toStdString());
    return id;
}

bool locateRowRecord(ClientDataSet& ds, const RowItem& item, const QString& keyFields,
                     const QVariantList& keys) {
    return item.recordId > 0 ? ds.locate("ID", item.recordId) : ds.locate(keyFields, keys);
}

QStringList rowPieces(const QString& text, int count) {
    QStringList pieces;
    int from = 0;
    for (int i = 0; i < count - 1; ++i) {
        const int at = text.indexOf(" - ", from);
        if (at < 0) break;
        pieces << text.mid(from, at - from);
        from = at + 3;
    }
    pieces << text.mid(from);
    while (pieces.size() < count) pieces << QString();
    return pieces;
}

}  // namespace quillon
