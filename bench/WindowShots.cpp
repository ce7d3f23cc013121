// Pictures of every window of the program (not connected, no data) in the given styles, at each
// window's own size, for review of cut or unreadable texts.
//
// Usage: window_shots OUT_FOLDER [STYLE_FILE ...]   (under Xvfb; default: Air.Style Dark.style)
#include "app/AppWindows.h"
#include "platform/ui/StyleManager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_shots OUT_FOLDER [STYLE_FILE ...]\n");
        return 2;
    }
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(out);
    QTemporaryDir home;
    QFile ini(home.filePath("Quillon.ini"));
    ini.open(QIODevice::WriteOnly);
    ini.write("[tethering]\nscope=loopback\n");
    ini.close();
    qputenv("QUILLON_CONFIG", QFile::encodeName(ini.fileName()));
    qputenv("QUILLON_SECRETS", QFile::encodeName(home.filePath("secrets")));
    QDir::setCurrent(home.path());
    QApplication app(argc, argv);
    QStringList styles;
    for (int i = 2; i < argc; ++i) styles << QString::fromLocal8Bit(argv[i]);
    if (styles.isEmpty()) styles = {"Air.Style", "Dark.style"};
    createAppWindows();
    for (const QString& style : styles) {
        quillon::applyStyleFile(QString(QUILLON_STYLES_DIR) + "/" + style);
        for (QWidget* w : appWindows()) {
            if (w == appWindows().first()) continue;  // the main window has its own shots
            w->show();
            QTest::qWaitForWindowExposed(w);
            QTest::qWait(150);
            const QString path = out + "/" + style.section('.', 0, 0) + "-" + w->objectName() + ".png";
            if (w->grab().save(path)) std::printf("%s\n", qPrintable(path));
            w->hide();
        }
    }
    destroyAppWindows();
    return 0;
}
