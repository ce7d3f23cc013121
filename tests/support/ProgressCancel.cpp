#include "support/ProgressCancel.h"

#include "platform/core/BlockingWait.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace quillon {

bool showActive(QWidget* window) {
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    return waitUntil([window] { return QApplication::activeWindow() == window; }, 2000);
}

CancelWhenShown::CancelWhenShown(ProgressDisplay& display, QString text) : display_(display), text_(std::move(text)) {
    QObject::connect(&poll_, &QTimer::timeout, [this] {
        ProgressWindow* w = display_.window();
        if (!w || !w->isVisible() || w->TextLabel->text() != text_ || !w->CancelBtn->isEnabled()) return;
        shownText_ = w->TextLabel->text();
        barMaximum_ = w->Bar->maximum();
        w->CancelBtn->click();
        pressed_ = true;
        poll_.stop();
    });
    poll_.start(20);
}

}  // namespace quillon
