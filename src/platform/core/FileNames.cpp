#include "platform/core/FileNames.h"

#include <QDir>
#include <QFileInfo>

namespace quillon {

QString resolveCaseInsensitive(const QString& path) {
    const QFileInfo info(path);
    if (info.exists()) return path;
    const QDir dir = info.dir();
    if (!dir.exists()) return path;
    const QString name = info.fileName();
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0) {
            const int cut = path.size() - name.size();
            return path.left(cut) + entry;
        }
    }
    return path;
}

}  // namespace quillon
