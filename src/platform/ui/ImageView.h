#pragma once
#include <QByteArray>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace quillon {

// Shows one picture scaled to fit, keeping its proportions. A picture loaded from a file or from
// encoded bytes is decoded at most at the size the view shows it (so a picture of any size shows,
// and a large one costs no more than the view), and decoded again when the view grows.
class ImageView : public QWidget {
    Q_OBJECT
public:
    // The most memory a picture decoded whole may take, in MiB; the program sets it as the
    // image readers' allocation limit once a view exists. A photo carried as PNG within the
    // 64 MiB the program exchanges has at most about 160 megapixels (only a smooth one: a noisy
    // photo needs 2 to 3 bytes a pixel), which take 610 MiB at 4 bytes a pixel; the limit stays
    // finite, since a PNG from elsewhere may claim any size.
    static constexpr int kWholePictureLimitMb = 640;

    explicit ImageView(QWidget* parent = nullptr);

    // Loads a picture file; false, leaving the picture as it was, when it cannot be read.
    bool loadFromFile(const QString& path);
    // Loads encoded picture bytes; false, leaving the picture as it was, when they cannot be decoded.
    bool loadFromData(const QByteArray& bytes);
    // The same on a worker thread: the view keeps its picture until the new one is decoded, then
    // shows it, unless another picture was set meanwhile (the latest wins). Bytes that cannot be
    // decoded leave the picture as it was. backgroundLoadFinished tells when it is over.
    void loadFromDataInBackground(const QByteArray& bytes);
    void setImage(const QImage& image);
    // The picture as decoded for the view (no larger than the view, nor than the picture itself).
    const QImage& image() const { return image_; }
    bool isEmpty() const { return image_.isNull(); }
    // Removes the picture and fills the view with `colour`.
    void clear(const QColor& colour = Qt::transparent);
    // The whole picture at its own size as PNG (empty when it cannot be decoded whole).
    QByteArray toPng() const;
    // Decodes the whole picture at its own size from where the view got it (the file or the
    // bytes; what setImage gave), never the smaller decode that is painted. It holds its own copy
    // of the source, so it may run later and on any thread. A null picture when the source cannot
    // be decoded whole (larger than kWholePictureLimitMb, or a file that went away) and what is
    // shown is not the whole of it.
    std::function<QImage()> wholePicture() const;

signals:
    // `shown`: the picture is the new one; false when it could not be decoded or was replaced.
    void backgroundLoadFinished(bool shown);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Decoded {
        QImage image;  // null when the source cannot be read
        QSize full;    // the picture's own size
    };
    // Decodes the source to fit `box` (device pixels; an invalid box: whole).
    Decoded decode(QSize box) const;
    static Decoded decode(const QString& path, const QByteArray& bytes, QSize box);
    QSize viewPixels() const;
    bool load(const QString& path, const QByteArray& bytes);
    // Shows a decoded picture and keeps where it came from (for decoding again at another size).
    void setDecoded(const QString& path, const QByteArray& bytes, Decoded decoded);
    void decodeForView();

    QImage image_;
    QColor fill_ = Qt::transparent;
    // Where the picture comes from (one of the two, or neither for setImage).
    QString sourcePath_;
    QByteArray sourceBytes_;
    QSize fullSize_;  // the picture's own size; invalid when unknown
    QTimer redecode_;
    quint64 generation_ = 0;  // counts the pictures set; a background load shows only its own
};

}  // namespace quillon
