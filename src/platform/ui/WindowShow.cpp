#include "platform/ui/WindowShow.h"

#include <QDialog>
#include <QLabel>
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

QLabel* addStatusLabel(QWidget* window, const QString& name) {
    auto* label = new QLabel(window);
    label->setObjectName(name);
    label->setGeometry(8, window->height() - 24, window->width() - 16, 20);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

}  // namespace quillon
