#include "platform/ui/WindowShow.h"

#include <QDialog>
#include <QWidget>

namespace quillon {

int showModalFrom(QDialog* window, QWidget* opener) {
    if (opener && window->parentWidget() != opener) {
        window->setParent(opener, window->windowFlags() | Qt::Dialog);
    }
    window->setWindowModality(Qt::WindowModal);
    return window->exec();
}

void showModeless(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace quillon
