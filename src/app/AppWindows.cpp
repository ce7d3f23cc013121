#include "app/AppWindows.h"

#include "shell/QuillonM.h"
#include "shell/HelpWin.h"
#include "pim/PrmGCalPln.h"
#include "sharing/Prmptfacebk.h"
#include "sharing/Prmptflickr.h"
#include "pim/PrmptGCalndr.h"
#include "pim/PrmptGCont.h"
#include "sharing/PrmptGoogle.h"
#include "sharing/PrmptImgur.h"
#include "sharing/PrmptLinkdIn.h"
#include "pim/PrmptLivCalndr.h"
#include "pim/PrmptLivCon.h"
#include "sharing/PrmptUTube.h"
#include "sharing/SelAlbumKS.h"
#include "sharing/SelAlbumLM.h"
#include "pim/SelContct.h"
#include "shell/SelColor.h"
#include "pim/SelCalndr.h"
#include "mail/EMailAddr.h"
#include "mail/EMailSetup.h"
#include "platform/ui/PlainText.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>

namespace {

// Watches the main window: once a close has gone through (the window is hidden), the loop ends.
class MainWindowCloseWatcher : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close) {
            QPointer<QWidget> window = qobject_cast<QWidget*>(watched);
            QTimer::singleShot(0, this, [window] {
                if (window && !window->isVisible()) QCoreApplication::exit(0);
            });
        }
        return false;
    }
};

}  // namespace

void createAppWindows() {
    Quillon1 = new TQuillon1;
    HelpWin1 = new THelpWin1;
    PrmGCalPln1 = new TPrmGCalPln1;
    PrmptFacebk1 = new TPrmptFacebk1;
    Prmptflickr1 = new TPrmptflickr1;
    PrmptGCalndr1 = new TPrmptGCalndr1;
    PrmptGCont1 = new TPrmptGCont1;
    PrmptGoogle1 = new TPrmptGoogle1;
    PrmptImgur1 = new TPrmptImgur1;
    PrmptLinkdIn1 = new TPrmptLinkdIn1;
    PrmptLivCalndr1 = new TPrmptLivCalndr1;
    PrmptLiveCon1 = new TPrmptLiveCon1;
    PrmptUTube1 = new TPrmptUTube1;
    SelAlbumF1 = new TSelAlbumF1;
    SelAlbum1 = new TSelAlbum1;
    SelContct1 = new TSelContct1;
    SelColor1 = new TSelColor1;
    SelCalndr1 = new TSelCalndr1;
    EMailAddr1 = new TEMailAddr1;
    EMailSet1 = new TEMailSet1;
    // Names, titles and messages from services and sibling files are shown as they are.
    for (QWidget* window : appWindows()) quillon::usePlainText(window);
}

QList<QWidget*> appWindows() {
    return {Quillon1, HelpWin1, PrmGCalPln1, PrmptFacebk1, Prmptflickr1, PrmptGCalndr1, PrmptGCont1, PrmptGoogle1, PrmptImgur1, PrmptLinkdIn1, PrmptLivCalndr1, PrmptLiveCon1, PrmptUTube1, SelAlbumF1, SelAlbum1, SelContct1, SelColor1, SelCalndr1, EMailAddr1, EMailSet1};
}

void endWithMainWindow() {
    // The other windows do not keep the program alive, by Qt's last-window rule either.
    for (QWidget* w : appWindows())
        if (w && w != Quillon1) w->setAttribute(Qt::WA_QuitOnClose, false);
    Quillon1->installEventFilter(new MainWindowCloseWatcher(Quillon1));
}

void destroyAppWindows() {
    // Last created first; a window reparented to its opener may already have gone with it.
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : appWindows()) windows << w;
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) delete it->data();
    Quillon1 = nullptr;
    HelpWin1 = nullptr;
    PrmGCalPln1 = nullptr;
    PrmptFacebk1 = nullptr;
    Prmptflickr1 = nullptr;
    PrmptGCalndr1 = nullptr;
    PrmptGCont1 = nullptr;
    PrmptGoogle1 = nullptr;
    PrmptImgur1 = nullptr;
    PrmptLinkdIn1 = nullptr;
    PrmptLivCalndr1 = nullptr;
    PrmptLiveCon1 = nullptr;
    PrmptUTube1 = nullptr;
    SelAlbumF1 = nullptr;
    SelAlbum1 = nullptr;
    SelContct1 = nullptr;
    SelColor1 = nullptr;
    SelCalndr1 = nullptr;
    EMailAddr1 = nullptr;
    EMailSet1 = nullptr;
}
