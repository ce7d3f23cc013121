#include "platform/ui/ImageView.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

namespace quillon {

ImageView::ImageView(QWidget* parent) : QWidget(parent) {}

bool ImageView::loadFromFile(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QImage img = reader.read();
    if (img.isNull()) return false;
    setImage(img);
    return true;
}

bool ImageView::loadFromData(const QByteArray& bytes) {
    QImage img;
    if (!img.loadFromData(bytes)) return false;
    setImage(img);
    return true;
}

void ImageView::setImage(const QImage& image) {
    image_ = image;
    update();
}

void ImageView::clear(const QColor& colour) {
    image_ = QImage();
    fill_ = colour;
    update();
}

QByteArray ImageView::toPng() const {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image_.save(&buffer, "PNG");
    return bytes;
}

void ImageView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (fill_.alpha() > 0) p.fillRect(rect(), fill_);
    if (image_.isNull()) return;
    const QSize target = image_.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect r(QPoint((width() - target.width()) / 2, (height() - target.height()) / 2), target);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(r, image_);
}

}  // namespace quillon
