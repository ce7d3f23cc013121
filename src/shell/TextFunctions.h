#pragma once
// The date key and the small text functions that the whole program shares.
#include <QDateTime>
#include <QString>

namespace quillon {

// YYYYMMDDHHNNSS; milliseconds are dropped.
QString flopDate(const QDateTime& when);
// MM/DD/YYYY, plus " HH:NN" when at least four characters follow the date part of the key.
QString unFlopDate(const QString& key);
// 1-based position of the last `c` in `s` (case-sensitive), -1 when there is none.
int inStrRev(const QString& s, QChar c);
// The batch file that belongs to a data file: the text before the last dot + "2.cds", or the path
// + "2" when it has no dot.
QString batchFileName(const QString& path);
// The user's home folder taken from the working folder's path: up to and including the folder that
// follows the first "/Users/" or "/home/", ending in "/"; the path itself + "/" when it has neither.
QString homeFolderOf(const QString& rootPath);
// The folder of the tile icons, ending in "/": "Bmps" in the working folder when it holds the icons
// (PhotoAlbum and Arrow-up with the extension `iconType`), else "Bmps" beside the program.
QString tileIconFolder(const QString& rootPath, const QString& programFolder, const QString& iconType);

}  // namespace quillon
