#include "platform/ui/Caption.h"

#include <QAbstractItemView>
#include <QLabel>

namespace quillon {

QLabel* captionOf(const QString& text, QWidget* field, QWidget* parent) {
    auto* label = new QLabel(text, parent ? parent : field->parentWidget());
    label->setBuddy(field);
    if (qobject_cast<QAbstractItemView*>(field)) {
        QString name = text.trimmed();
        if (name.endsWith(u':')) name.chop(1);
        field->setAccessibleName(name);
    }
    return label;
}

}  // namespace quillon
