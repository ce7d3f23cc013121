#pragma once
// For tests only: a user who presses Cancel in the progress window once it says a given text, as a
// user does when a wait goes on too long. What the window showed at that moment is kept.
#include "platform/ui/ProgressWindow.h"

#include <QString>
#include <QTimer>

namespace quillon {

// Shows `window` and makes it the active window, as the user's click in it does (a progress window
// that closed takes the activation with it). False when it does not become active.
bool showActive(QWidget* window);

class CancelWhenShown {
public:
    // Watches `display` from now on (every 20 ms) until the press.
    CancelWhenShown(ProgressDisplay& display, QString text);

    bool pressed() const { return pressed_; }
    QString shownText() const { return shownText_; }
    int barMaximum() const { return barMaximum_; }  // 0: a busy bar

private:
    ProgressDisplay& display_;
    QString text_;
    QTimer poll_;
    bool pressed_ = false;
    QString shownText_;
    int barMaximum_ = -1;
};

}  // namespace quillon
