#include "platform/ui/ErrorGuard.h"

#include "platform/ui/Dialogs.h"

#include <stdexcept>

namespace quillon {

void showCurrentException() {
    QString text;
    try {
        throw;
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("An unexpected error occurred.");
    }
    try {
        Dialogs::instance().error(QApplication::activeWindow(), text);
    } catch (...) {
        // Nothing sensible is left to do when the message box itself fails.
    }
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        showCurrentException();
        return false;
    }
}

}  // namespace quillon
