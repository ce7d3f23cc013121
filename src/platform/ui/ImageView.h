#pragma once
#include <QImage>
#include <QWidget>

namespace quillon {

// Shows one picture scaled to fit, keeping its proportions.
class ImageView : public QWidget {
    Q_OBJECT
public:
    explicit ImageView(QWidget* parent = nullptr);

    // Loads a picture file; false, leaving the picture as it was, when it cannot be read.
    bool loadFromFile(const QString& path);
    // Loads encoded picture bytes; false, leaving the picture as it was, when they cannot be decoded.
    bool loadFromData(const QByteArray& bytes);
    void setImage(const QImage& image);
    const QImage& image() const { return image_; }
    bool isEmpty() const { return image_.isNull(); }
    // Removes the picture and fills the view with `colour`.
    void clear(const QColor& colour = Qt::transparent);
    QByteArray toPng() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    QColor fill_ = Qt::transparent;
};

}  // namespace quillon
