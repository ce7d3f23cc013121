#pragma once
// A field's caption is also its name for screen readers: the label is the field's buddy, so a
// screen reader reads "Email:" for the field beside it, as a sighted user does.
#include <QString>

class QLabel;
class QWidget;

namespace quillon {

// A label showing `text` that names `field`; its parent is `parent`, or the field's parent. Lists
// and grids, which screen readers do not name by a buddy, take the text (without its colon) as
// their accessible name.
QLabel* captionOf(const QString& text, QWidget* field, QWidget* parent = nullptr);

// Makes an existing label `caption` name `field` as captionOf() does: the label's buddy, and for a
// list or grid also its accessible name (the label's text without its colon).
void nameByCaption(QLabel* caption, QWidget* field);

}  // namespace quillon
