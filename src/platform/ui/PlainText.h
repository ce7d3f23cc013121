#pragma once
// Texts that come from a service or from another program's file are data: a label shows them as
// they are, never as markup (no links, pictures or styles that a name or a message could carry).
#include <QString>

class QLabel;
class QWidget;

namespace quillon {

// Shows `text` in `label` as plain text.
void setPlainText(QLabel* label, const QString& text);

// Every label of `window` (the window itself included, when it is one) shows plain text from now
// on, whatever it is given later. A window calls it once its labels exist.
void usePlainText(QWidget* window);

}  // namespace quillon
