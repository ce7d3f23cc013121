#pragma once
// Small pictures for list rows, decoded off the UI thread at their final size (the whole picture is
// never kept) and remembered by path and modification time, so a changed file is decoded again.
// A missing file or one that cannot be decoded simply has no thumbnail.
//
// Decodes wait in a queue and run a few at a time. Whoever asks for a thumbnail may name itself
// (a list); when it later says which pictures it still shows (retain), queued work that nobody
// shows any more is dropped, so a fast scroll decodes the rows it stops on, not those it passed.
#include <QCache>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <optional>

namespace quillon {

class ThumbnailCache : public QObject {
    Q_OBJECT
public:
    enum class State { Pending, Ready, None };

    explicit ThumbnailCache(QSize size = QSize(25, 25), QObject* parent = nullptr);
    ~ThumbnailCache() override;  // drops the queue, waits for decodes in flight

    // The one cache the lists share unless they are given another; lives as long as the application.
    static ThumbnailCache* shared();

    QSize size() const { return size_; }
    // How many pictures are decoded at once (default: half the processor's threads).
    void setDecodeThreads(int count);

    // The thumbnail of `path` as its file is now. When it is not decoded yet, a decode is queued
    // and the state is Pending; thumbnailReady(path) follows. None: the file is missing or
    // unreadable (the image is null). `requester` names who waits for it (see retain); a request
    // without one is never dropped.
    State lookup(const QString& path, QImage* image = nullptr, const void* requester = nullptr);
    // The same without queuing anything: Pending only says it is not decoded yet.
    State peek(const QString& path, QImage* image = nullptr);

    // `requester` now shows only `paths`: its queued requests for other pictures are withdrawn, and
    // a queued decode that nobody waits for any more is dropped. Decodes already running finish.
    void retain(const void* requester, const QSet<QString>& paths);

    // The decode itself: the picture fitted into `size`, keeping its proportions; null on failure.
    static QImage decode(const QString& path, QSize size);

    int decodesStarted() const { return decodesStarted_.load(); }  // for tests and benchmarks
    int queued() const { return int(queue_.size()); }               // waiting, not yet started
    // Waits until nothing is queued or running and every result is stored (thumbnailReady sent).
    void waitForIdle();

signals:
    void thumbnailReady(const QString& path);

private:
    struct Entry {
        QImage image;  // null: no thumbnail
    };
    struct Request {
        QString key;
        QString path;
        QSet<const void*> requesters;  // empty with `anonymous`: kept until it runs
        bool anonymous = false;
    };
    static QString keyFor(const QString& path, const QDateTime& modified);
    // The cached state of `path`; `key` receives its cache key (empty when there is no file).
    std::optional<State> cached(const QString& path, QImage* image, QString* key);
    void dispatch();
    void store(const QString& key, const QString& path, const QImage& image);

    QSize size_;
    QCache<QString, Entry> cache_;
    QList<Request> queue_;    // in the order asked for
    QSet<QString> running_;   // keys being decoded
    int maxRunning_ = 1;
    QThreadPool pool_;
    std::atomic<int> decodesStarted_{0};
};

}  // namespace quillon
