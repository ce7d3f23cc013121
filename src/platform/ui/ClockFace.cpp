#include "platform/ui/ClockFace.h"

#include "platform/ui/PlannerDateTime.h"

#include <QPainter>
#include <QtMath>

namespace quillon {

ClockFace::ClockFace(QWidget* parent) : QWidget(parent) { setMinimumSize(60, 60); }

void ClockFace::setTime(const QTime& time) {
    time_ = time;
    update();
}

bool ClockFace::setTimeText(const QString& text) {
    const std::optional<QTime> t = readTimeOfDay(text);
    if (!t) return false;
    setTime(*t);
    return true;
}

void ClockFace::setCaption(const QString& caption) {
    caption_ = caption;
    setAccessibleDescription(caption);
    update();
}

void ClockFace::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int side = qMin(width(), height());
    p.translate(width() / 2.0, height() / 2.0);
    p.scale(side / 200.0, side / 200.0);  // draw on a face of radius 100

    const QPalette& pal = palette();
    p.setPen(QPen(pal.color(QPalette::WindowText), 2));
    p.setBrush(pal.base());
    p.drawEllipse(QPointF(0, 0), 96, 96);

    // Marks: long ones for the hours, short ones for the minutes.
    for (int i = 0; i < 60; ++i) {
        const bool hour = i % 5 == 0;
        p.setPen(QPen(pal.color(QPalette::WindowText), hour ? 3 : 1));
        p.drawLine(QPointF(0, -88), QPointF(0, hour ? -78 : -84));
        p.rotate(6);
    }

    if (!caption_.isEmpty()) {
        QFont f = font();
        f.setPointSizeF(f.pointSizeF() * 1.1);
        p.setFont(f);
        p.setPen(pal.color(QPalette::WindowText));
        p.drawText(QRectF(-70, 28, 140, 30), Qt::AlignCenter | Qt::TextSingleLine, caption_);
    }

    if (!time_.isValid()) return;
    const double seconds = time_.second();
    const double minutes = time_.minute() + seconds / 60.0;
    const double hours = (time_.hour() % 12) + minutes / 60.0;
    auto hand = [&](double angleDeg, double length, double width, const QColor& colour) {
        p.save();
        p.rotate(angleDeg);
        p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, 8), QPointF(0, -length));
        p.restore();
    };
    hand(hours * 30.0, 50, 6, pal.color(QPalette::WindowText));
    hand(minutes * 6.0, 74, 4, pal.color(QPalette::WindowText));
    hand(seconds * 6.0, 80, 1.5, pal.color(QPalette::Highlight));
    p.setBrush(pal.color(QPalette::WindowText));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(0, 0), 4, 4);
}

}  // namespace quillon
