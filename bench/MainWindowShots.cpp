// Pictures of every tab of the main window at the default and a large size in the given styles,
// with a row selected on each history tab, for looking at layout and readability by hand.
//
// Usage: main_window_shots DATA_FOLDER OUT_FOLDER [STYLE_FILE ...]   (default: Air.Style Dark.style)
// Run it under a display (Xvfb) with a QUILLON_CONFIG whose [tethering] scope is loopback.
#include "app/AppWindows.h"
#include "platform/tether/TetherManager.h"
#include "platform/ui/ErrorGuard.h"
#include "platform/ui/MediaPlayer.h"
#include "platform/ui/RowList.h"
#include "platform/ui/StyleManager.h"
#include "shell/QuillonM.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QTabWidget>

#include <cstdio>

using namespace quillon;

namespace {

void settle(int ms = 150) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// A user's click on the first row of a list.
void clickFirstRow(RowList* list) {
    if (list->count() == 0) return;
    const QPoint at = list->visualRect(list->model()->index(0, 0)).center();
    QWidget* vp = list->viewport();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, at, vp->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &e);
    }
}

}  // namespace

int main(int argc, char** argv) {
    chooseMediaBackend();
    GuardedApplication app(argc, argv);
    QApplication::setApplicationName("Quillon");
    if (argc < 3) {
        std::fprintf(stderr, "usage: main_window_shots DATA_FOLDER OUT_FOLDER [STYLE_FILE ...]\n");
        return 2;
    }
    QDir::setCurrent(argv[1]);
    const QString out = QDir(argv[2]).absolutePath();
    QDir().mkpath(out);
    QStringList styles;
    for (int i = 3; i < argc; ++i) styles << argv[i];
    if (styles.isEmpty()) styles = {"Air.Style", "Dark.style"};

    createAppWindows();
    TQuillon1* w = Quillon1;
    if (!QFileInfo::exists(w->STYLE_PATH)) w->STYLE_PATH = QString(QUILLON_STYLES_DIR) + "/";
    w->show();
    settle(500);

    const QList<QPair<QWidget*, QString>> tabs = {{w->TabPhotos, "photos"},
                                                  {w->TabMedia, "media"},
                                                  {w->TabCalendar, "calendar"},
                                                  {w->TabContacts, "contacts"},
                                                  {w->TabOptions, "options"}};
    const QList<QSize> sizes = {{1000, 670}, {1600, 1000}};
    for (const QString& style : styles) {
        // As the Options tab's Save would leave it: switching tabs brings back this style.
        w->STYLE_NAME = style;
        applyStyleFile(w->STYLE_PATH + style);
        const auto inList = w->ListBox7->findItems(style, Qt::MatchExactly);
        if (!inList.isEmpty()) w->ListBox7->setCurrentItem(inList.first());
        for (const QSize& size : sizes) {
            // Resized while another tab is in front, as a user may do.
            w->TabControl1->setCurrentWidget(w->TabOptions);
            settle();
            w->resize(size);
            settle(300);
            for (const auto& [tab, name] : tabs) {
                w->TabControl1->setCurrentWidget(tab);
                settle();
                if (tab == w->TabPhotos) clickFirstRow(w->ListBox1);
                if (tab == w->TabMedia) w->ListBox3->setSelectedRow(0);  // selected, not played
                if (tab == w->TabCalendar) clickFirstRow(w->ListBox6);
                if (tab == w->TabContacts) {
                    clickFirstRow(w->ListBox8);
                    clickFirstRow(w->ListBox9);
                }
                settle(400);
                const QString file = QString("%1/%2-%3x%4-%5.png")
                                         .arg(out, QFileInfo(style).baseName())
                                         .arg(size.width())
                                         .arg(size.height())
                                         .arg(name);
                w->grab().save(file);
                std::printf("%s\n", qPrintable(file));
            }
            // The status line after a photo the other copy did not acknowledge.
            w->TabControl1->setCurrentWidget(w->TabPhotos);
            const RemoteProfileInfo other{"shots-profile", "shots-copy", "VirelandApp1:Margaret Whitfield"};
            emit w->TetheringAppProfile1->sendFinished(other, false);
            settle(400);
            const QString file = QString("%1/%2-%3x%4-photos-not-received.png")
                                     .arg(out, QFileInfo(style).baseName())
                                     .arg(size.width())
                                     .arg(size.height());
            w->grab().save(file);
            std::printf("%s\n", qPrintable(file));
            w->Label2->clear();
        }
    }
    w->close();
    destroyAppWindows();
    return 0;
}
