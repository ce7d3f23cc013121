#include "platform/ui/Caption.h"

#include <QAbstractItemView>
#include <QLabel>

namespace quillon {

void nameByCaption(QLabel* caption, QWidget* field) {
    caption->setBuddy(field);
    if (qobject_cast<QAbstractItemView*>(field)) {
        QString name = caption->text().trimmed();
        if (name.endsWith(u':')) name.chop(1);
        field->setAccessibleName(name);
    }
}

QLabel* captionOf(const QString& text, QWidget* field, QWidget* parent) {
    auto* label = new QLabel(text, parent ? parent : field->parentWidget());
    nameByCaption(label, field);
    return label;
}

}  // namespace quillon
