#include "platform/ui/StyleManager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace quillon {

namespace {
QString& currentPath() {
    static QString p;
    return p;
}
}  // namespace

QString styleSheetFromFolder(const QString& sheet, const QString& folder) {
    static const QRegularExpression url(R"re(url\(\s*(["']?)([^"')]+)\1\s*\))re");
    QString out;
    qsizetype done = 0;
    for (auto it = url.globalMatch(sheet); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString name = m.captured(2).trimmed();
        if (name.startsWith(':') || QFileInfo(name).isAbsolute()) continue;
        out += sheet.mid(done, m.capturedStart() - done);
        out += "url(\"" + QDir(folder).absoluteFilePath(name) + "\")";
        done = m.capturedEnd();
    }
    return out + sheet.mid(done);
}

bool applyStyleFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QString sheet = styleSheetFromFolder(QString::fromUtf8(f.readAll()), QFileInfo(path).absolutePath());
    if (currentPath() == path && qApp->styleSheet() == sheet) return true;
    qApp->setStyleSheet(sheet);
    currentPath() = path;
    return true;
}

QString appliedStyleFile() { return currentPath(); }

}  // namespace quillon
