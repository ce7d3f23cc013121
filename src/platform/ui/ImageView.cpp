#include "platform/ui/ImageView.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QImageReader>
#include <QPainter>
#include <QtMath>

namespace quillon {

namespace {
// The smallest box a picture is decoded for, so that a view not laid out yet still shows something.
constexpr int kMinDecode = 64;

void raiseAllocationLimit() {
    static const bool raised = [] {
        QImageReader::setAllocationLimit(ImageView::kWholePictureLimitMb);
        return true;
    }();
    Q_UNUSED(raised);
}
}  // namespace

ImageView::ImageView(QWidget* parent) : QWidget(parent) {
    raiseAllocationLimit();
    // Decoding again while the user drags the window's edge would stutter: once the size settles.
    redecode_.setSingleShot(true);
    redecode_.setInterval(150);
    connect(&redecode_, &QTimer::timeout, this, &ImageView::decodeForView);
}

ImageView::Decoded ImageView::decode(QSize box) const {
    return decode(sourcePath_, sourceBytes_, box);
}

ImageView::Decoded ImageView::decode(const QString& path, const QByteArray& bytes, QSize box) {
    QBuffer buffer;
    QImageReader reader;
    if (!path.isEmpty()) {
        reader.setFileName(path);
    } else {
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
    }
    reader.setAutoTransform(true);
    Decoded out;
    const QSize stored = reader.size();
    // The scaled size applies before a rotation that the file asks for.
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    if (stored.isValid()) out.full = turned ? stored.transposed() : stored;
    if (stored.isValid() && box.isValid()) {
        const QSize fit = stored.scaled(turned ? box.transposed() : box, Qt::KeepAspectRatio);
        if (fit.width() < stored.width()) reader.setScaledSize(fit.expandedTo(QSize(1, 1)));
    }
    out.image = reader.read();
    if (!out.full.isValid()) out.full = out.image.size();
    return out;
}

QSize ImageView::viewPixels() const {
    const qreal ratio = devicePixelRatioF();
    return QSize(qMax(kMinDecode, qCeil(width() * ratio)), qMax(kMinDecode, qCeil(height() * ratio)));
}

bool ImageView::load(const QString& path, const QByteArray& bytes) {
    Decoded d = decode(path, bytes, viewPixels());
    if (d.image.isNull()) return false;
    ++generation_;
    setDecoded(path, bytes, std::move(d));
    return true;
}

void ImageView::setDecoded(const QString& path, const QByteArray& bytes, Decoded decoded) {
    sourcePath_ = path;
    sourceBytes_ = bytes;
    fullSize_ = decoded.full;
    image_ = std::move(decoded.image);
    update();
}

bool ImageView::loadFromFile(const QString& path) { return !path.isEmpty() && load(path, {}); }

bool ImageView::loadFromData(const QByteArray& bytes) { return !bytes.isEmpty() && load({}, bytes); }

void ImageView::loadFromDataInBackground(const QByteArray& bytes) {
    const quint64 generation = ++generation_;
    QPointer<ImageView> self(this);
    const QSize box = viewPixels();
    QThreadPool::globalInstance()->start([self, bytes, box, generation] {
        Decoded d = bytes.isEmpty() ? Decoded{} : decode({}, bytes, box);
        // Back on the view's thread, where alone it may be asked whether the view still exists.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, bytes, generation, d = std::move(d)]() mutable {
                if (!self) return;
                const bool current = self->generation_ == generation && !d.image.isNull();
                if (current) self->setDecoded({}, bytes, std::move(d));
                emit self->backgroundLoadFinished(current);
            },
            Qt::QueuedConnection);
    });
}

void ImageView::setImage(const QImage& image) {
    ++generation_;
    sourcePath_.clear();
    sourceBytes_.clear();
    fullSize_ = image.size();
    image_ = image;
    update();
}

void ImageView::clear(const QColor& colour) {
    ++generation_;
    sourcePath_.clear();
    sourceBytes_.clear();
    fullSize_ = QSize();
    image_ = QImage();
    fill_ = colour;
    update();
}

void ImageView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only growth needs more pixels; a picture already decoded whole has all it can get.
    if (image_.isNull() || (sourcePath_.isEmpty() && sourceBytes_.isEmpty())) return;
    if (fullSize_.isValid() && image_.width() >= fullSize_.width()) return;
    const QSize want = fullSize_.isValid() ? fullSize_.scaled(viewPixels(), Qt::KeepAspectRatio) : viewPixels();
    if (want.width() > image_.width() || want.height() > image_.height()) redecode_.start();
}

void ImageView::decodeForView() {
    if (sourcePath_.isEmpty() && sourceBytes_.isEmpty()) return;
    Decoded d = decode(viewPixels());
    if (d.image.isNull()) return;  // the file went away meanwhile: keep what is shown
    image_ = std::move(d.image);
    update();
}

std::function<QImage()> ImageView::wholePicture() const {
    // Shared copies: nothing is copied here, and the view may change or go meanwhile. What is
    // shown stands in only when it is the whole picture (set directly, or small enough).
    const bool shownWhole = !image_.isNull() && (!fullSize_.isValid() || image_.size() == fullSize_);
    return [path = sourcePath_, bytes = sourceBytes_, shown = shownWhole ? image_ : QImage()] {
        QImage whole = (path.isEmpty() && bytes.isEmpty()) ? QImage() : decode(path, bytes, QSize()).image;
        return whole.isNull() ? shown : whole;
    };
}

QByteArray ImageView::toPng() const {
    const QImage whole = wholePicture()();
    if (whole.isNull()) return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    whole.save(&buffer, "PNG");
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
