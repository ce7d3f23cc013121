#include "platform/ui/StyleManager.h"

#include <QApplication>
#include <QFile>

namespace quillon {

namespace {
QString& currentPath() {
    static QString p;
    return p;
}
}  // namespace

bool applyStyleFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QString sheet = QString::fromUtf8(f.readAll());
    if (currentPath() == path && qApp->styleSheet() == sheet) return true;
    qApp->setStyleSheet(sheet);
    currentPath() = path;
    return true;
}

QString appliedStyleFile() { return currentPath(); }

}  // namespace quillon
