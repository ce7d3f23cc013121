#include "shell/HelpWin.h"

THelpWin1* HelpWin1 = nullptr;

THelpWin1::THelpWin1(QWidget* parent) : QDialog(parent) {
    setObjectName("HelpWin1");
    // Parentless, modeless and on top, so it stays usable over any modal window.
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint);
    setWindowTitle(QStringLiteral("Quillon Help"));
    resize(560, 480);
}
