#include "platform/ui/PlainText.h"

#include <QLabel>

namespace quillon {

void setPlainText(QLabel* label, const QString& text) {
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
}

void usePlainText(QWidget* window) {
    if (auto* label = qobject_cast<QLabel*>(window)) label->setTextFormat(Qt::PlainText);
    for (QLabel* label : window->findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
}

}  // namespace quillon
