// Pictures of every window of the program (not connected, no data) in the given styles, at each
// window's own size, for review of cut or unreadable texts.
//
// Usage: window_shots OUT_FOLDER [STYLE_FILE ...]   (under Xvfb; default: Air.Style Dark.style)
#include "BenchSupport.h"

#include "app/AppWindows.h"
#include "platform/ui/MediaPlayer.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

int main(int argc, char** argv) {
    quillon::chooseMediaBackend();
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_shots OUT_FOLDER [STYLE_FILE ...]\n");
        return 2;
    }
    const QString out = quillon::bench::absoluteFolder(argv[1]);
    QTemporaryDir home;
    quillon::bench::writeLoopbackConfig(home.path());
    QDir::setCurrent(home.path());
    QApplication app(argc, argv);
    QStringList styles;
    for (int i = 2; i < argc; ++i) styles << QString::fromLocal8Bit(argv[i]);
    if (styles.isEmpty()) styles = {"Air.Style", "Dark.style"};
    createAppWindows();
    for (const QString& style : styles) {
        quillon::bench::applyStyle(style);
        for (QWidget* w : appWindows()) {
            if (w == appWindows().first()) continue;  // the main window has its own shots
            quillon::bench::showOnScreen(*w);
            quillon::bench::shoot(*w, out + "/" + style.section('.', 0, 0) + "-" + w->objectName() + ".png");
            w->hide();
        }
    }
    destroyAppWindows();
    return 0;
}
