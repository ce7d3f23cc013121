#pragma once
// Packs files into one zip archive (deflate), each under its bare file name.
#include <QString>
#include <QStringList>

namespace quillon {

// Creates `zipPath` (an existing file there is replaced) holding every file of `files` (at least
// one), in order, deflated and stored under its file name without folders. Throws std::runtime_error with a clear
// text when a source is missing or unreadable or when the archive cannot be written; the file at
// `zipPath` is then left as it was. A file whose name is already taken by an earlier one is stored
// with " (2)" (" (3)", ...) before its extension.
void writeZip(const QString& zipPath, const QStringList& files);

}  // namespace quillon
