#include "platform/ui/ColourEdit.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace quillon {

ColourEdit::ColourEdit(QWidget* parent) : QLineEdit(parent) { setReadOnly(true); }

quint32 ColourEdit::colour() const { return colour_; }

void ColourEdit::setColour(quint32 argb) {
    colour_ = argb;
    QPalette p = palette();
    const QColor c = QColor::fromRgba(argb);
    p.setColor(QPalette::Text, c);
    p.setColor(QPalette::WindowText, c);
    setPalette(p);
    // A style sheet would override the palette; keep the colour visible under any style.
    setStyleSheet(QString("color: %1;").arg(c.name(QColor::HexArgb)));
}

void ColourEdit::mouseReleaseEvent(QMouseEvent* e) {
    QLineEdit::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit clicked();
}

void ColourEdit::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        e->accept();
        emit clicked();
        return;
    default:
        QLineEdit::keyPressEvent(e);
    }
}

void PathEdit::mouseDoubleClickEvent(QMouseEvent* e) {
    QLineEdit::mouseDoubleClickEvent(e);
    emit doubleClicked();
}

void PathEdit::keyPressEvent(QKeyEvent* e) {
    emit keyDown();
    QLineEdit::keyPressEvent(e);
}

}  // namespace quillon
