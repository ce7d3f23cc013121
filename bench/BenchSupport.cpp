/*
 * Implements the helpers the drivers share. writeLoopbackConfig only writes the file and sets
 * QUILLON_CONFIG and QUILLON_SECRETS in the process environment, so it affects only code that
 * reads those variables after the call. The capture helpers chain together: shoot lets events run,
 * then passes the window's grab to savePicture, which prints the path only when the save reports
 * success.
 */
#include "BenchSupport.h"

#include "platform/ui/StyleManager.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QTest>
#include <QWidget>

#include <cstdio>

namespace quillon::bench {

QString writeLoopbackConfig(const QString& folder, const QByteArray& extra) {
    QDir().mkpath(folder);
    QFile ini(QDir(folder).filePath("Quillon.ini"));
    ini.open(QIODevice::WriteOnly);
    // The fixed text ends with a newline, so `extra` always starts on a line of its own; nothing
    // is added after `extra`.
    ini.write("[tethering]\nscope=loopback\n" + extra);
    ini.close();
    qputenv("QUILLON_CONFIG", QFile::encodeName(ini.fileName()));
    qputenv("QUILLON_SECRETS", QFile::encodeName(QDir(folder).filePath("secrets")));
    return ini.fileName();
}

QString absoluteFolder(const char* arg) {
    const QString out = QDir(QString::fromLocal8Bit(arg)).absolutePath();
    QDir().mkpath(out);
    return out;
}

QByteArray encodedImage(const QImage& image, const char* format, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The buffer writes into `bytes`, so the encoded file ends up in the returned array.
    image.save(&buffer, format, quality);
    return bytes;
}

// QUILLON_STYLES_DIR is fixed at build time, so the styles folder does not depend on the current
// folder.
void applyStyle(const QString& file) { applyStyleFile(QString(QUILLON_STYLES_DIR) + "/" + file); }

void savePicture(const QPixmap& picture, const QString& path) {
    if (picture.save(path)) std::printf("%s\n", qPrintable(path));
}

void showOnScreen(QWidget& w) {
    w.show();
    if (!QTest::qWaitForWindowExposed(&w)) std::fprintf(stderr, "%s not exposed\n", qPrintable(w.objectName()));
}

void shoot(QWidget& w, const QString& path, int settleMs) {
    if (settleMs > 0) QTest::qWait(settleMs);
    savePicture(w.grab(), path);
}

}  // namespace quillon::bench
