#include "platform/ui/ColourEdit.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <cmath>

namespace quillon {

namespace {
double luminance(const QColor& c) {
    auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}
}  // namespace

QColor ColourEdit::readableGround(const QColor& colour) {
    const QColor light(0xff, 0xff, 0xff), dark(0x20, 0x20, 0x20);
    const double l = luminance(colour);
    const double onLight = (luminance(light) + 0.05) / (l + 0.05);
    const double onDark = (l + 0.05) / (luminance(dark) + 0.05);
    return onLight >= onDark ? light : dark;
}

ColourEdit::ColourEdit(QWidget* parent) : QLineEdit(parent) { setReadOnly(true); }

quint32 ColourEdit::colour() const { return colour_; }

void ColourEdit::setColour(quint32 argb) {
    colour_ = argb;
    QPalette p = palette();
    const QColor c = QColor::fromRgba(argb);
    p.setColor(QPalette::Text, c);
    p.setColor(QPalette::WindowText, c);
    setPalette(p);
    // A style sheet would override the palette; keep the colour visible under any style, on a
    // ground it can be read on (a pale colour on a dark field, a deep one on a white field).
    const QColor ground = readableGround(c);
    p.setColor(QPalette::Base, ground);
    setPalette(p);
    setStyleSheet(QString("color: %1; background-color: %2;").arg(c.name(QColor::HexArgb), ground.name()));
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
