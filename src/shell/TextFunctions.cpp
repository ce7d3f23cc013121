#include "shell/TextFunctions.h"

#include <QFileInfo>

namespace quillon {

QString flopDate(const QDateTime& when) {
    const QDate d = when.date();
    const QTime t = when.time();
    auto two = [](int v) { return QString::number(v).rightJustified(2, '0'); };
    return QString::number(d.year()) + two(d.month()) + two(d.day()) + two(t.hour()) +
           two(t.minute()) + two(t.second());
}

QString unFlopDate(const QString& key) {
    const QString year = key.mid(0, 4);
    const QString month = key.mid(4, 2);
    const QString day = key.mid(6, 2);
    const QString rest = key.mid(8);
    QString out = month + "/" + day + "/" + year;
    if (rest.size() >= 4) out += " " + rest.mid(0, 2) + ":" + rest.mid(2, 2);
    return out;
}

int inStrRev(const QString& s, QChar c) {
    const int i = s.lastIndexOf(c);
    return i < 0 ? -1 : i + 1;
}

QString batchFileName(const QString& path) {
    const int d = inStrRev(path, '.');
    if (d >= 1) return path.left(d - 1) + "2.cds";
    return path + "2";
}

QString homeFolderOf(const QString& rootPath) {
    int at = -1;
    int markerLen = 0;
    for (const QString& marker : {QStringLiteral("/Users/"), QStringLiteral("/home/")}) {
        const int i = rootPath.indexOf(marker);
        if (i >= 0 && (at < 0 || i < at)) {
            at = i;
            markerLen = marker.size();
        }
    }
    if (at < 0) return rootPath.endsWith('/') ? rootPath : rootPath + "/";
    const QString head = rootPath.left(at + markerLen);
    const QString rest = rootPath.mid(at + markerLen);
    const int slash = rest.indexOf('/');
    return head + (slash >= 0 ? rest.left(slash) : rest) + "/";
}

QString tileIconFolder(const QString& rootPath, const QString& programFolder, const QString& iconType) {
    const QString own = rootPath + "/Bmps/";
    for (const QString& icon : {QStringLiteral("PhotoAlbum"), QStringLiteral("Arrow-up")}) {
        if (!QFileInfo::exists(own + icon + iconType)) return programFolder + "/Bmps/";
    }
    return own;
}

}  // namespace quillon
