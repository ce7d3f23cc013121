#pragma once
// Small pictures for list rows, decoded off the UI thread at their final size (the whole picture is
// never kept) and remembered by path and modification time, so a changed file is decoded again.
// A missing file or one that cannot be decoded simply has no thumbnail.
#include <QCache>
#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QThreadPool>

#include <atomic>

namespace quillon {

class ThumbnailCache : public QObject {
    Q_OBJECT
public:
    enum class State { Pending, Ready, None };

    explicit ThumbnailCache(QSize size = QSize(25, 25), QObject* parent = nullptr);
    ~ThumbnailCache() override;  // waits for decodes in flight

    // The one cache the lists share unless they are given another; lives as long as the application.
    static ThumbnailCache* shared();

    QSize size() const { return size_; }
    // How many pictures are decoded at once (default: half the processor's threads).
    void setDecodeThreads(int count);

    // The thumbnail of `path` as its file is now. When it is not decoded yet, a decode starts in
    // the background and the state is Pending; thumbnailReady(path) follows. None: the file is
    // missing or unreadable (the image is null).
    State lookup(const QString& path, QImage* image = nullptr);

    // The decode itself: the picture fitted into `size`, keeping its proportions; null on failure.
    static QImage decode(const QString& path, QSize size);

    int decodesStarted() const { return decodesStarted_.load(); }  // for tests and benchmarks
    void waitForIdle();  // waits until no decode runs (their results still arrive as events)

signals:
    void thumbnailReady(const QString& path);

private:
    struct Entry {
        QImage image;  // null: no thumbnail
    };
    static QString keyFor(const QString& path, const QDateTime& modified);
    void store(const QString& key, const QString& path, const QImage& image);

    QSize size_;
    QCache<QString, Entry> cache_;
    QSet<QString> inFlight_;
    QThreadPool pool_;
    std::atomic<int> decodesStarted_{0};
};

}  // namespace quillon
