#include "platform/ui/ThumbnailCache.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>

namespace quillon {

namespace {
// About 16 MB of 25x25 pictures: far more than any screen shows, bounded however long the lists get.
constexpr int kCacheBytes = 16 * 1024 * 1024;
}  // namespace

ThumbnailCache::ThumbnailCache(QSize size, QObject* parent) : QObject(parent), size_(size), cache_(kCacheBytes) {
    maxRunning_ = qMax(1, QThread::idealThreadCount() / 2);
    pool_.setMaxThreadCount(maxRunning_);
}

ThumbnailCache::~ThumbnailCache() {
    queue_.clear();
    pool_.clear();
    pool_.waitForDone();
}

ThumbnailCache* ThumbnailCache::shared() {
    static QPointer<ThumbnailCache> instance;
    if (!instance) instance = new ThumbnailCache(QSize(25, 25), QCoreApplication::instance());
    return instance;
}

QString ThumbnailCache::keyFor(const QString& path, const QDateTime& modified) {
    return path + u'\n' + QString::number(modified.isValid() ? modified.toMSecsSinceEpoch() : -1);
}

std::optional<ThumbnailCache::State> ThumbnailCache::cached(const QString& path, QImage* image, QString* key) {
    if (image) *image = QImage();
    if (path.isEmpty()) return State::None;
    const QFileInfo info(path);
    if (!info.isFile()) return State::None;
    *key = keyFor(path, info.lastModified());
    if (const Entry* e = cache_.object(*key)) {
        if (image) *image = e->image;
        return e->image.isNull() ? State::None : State::Ready;
    }
    if (running_.contains(*key)) return State::Pending;
    return std::nullopt;
}

ThumbnailCache::State ThumbnailCache::peek(const QString& path, QImage* image) {
    QString key;
    return cached(path, image, &key).value_or(State::Pending);
}

ThumbnailCache::State ThumbnailCache::lookup(const QString& path, QImage* image, const void* requester) {
    QString key;
    if (const auto known = cached(path, image, &key)) return *known;
    auto it = std::find_if(queue_.begin(), queue_.end(), [&](const Request& r) { return r.key == key; });
    if (it == queue_.end()) {
        queue_.append(Request{key, path, {}, false});
        it = queue_.end() - 1;
    }
    if (requester) it->requesters.insert(requester);
    else it->anonymous = true;
    dispatch();
    return State::Pending;
}

void ThumbnailCache::retain(const void* requester, const QSet<QString>& paths) {
    if (!requester) return;
    for (qsizetype i = queue_.size() - 1; i >= 0; --i) {
        Request& r = queue_[i];
        if (r.requesters.contains(requester) && !paths.contains(r.path)) r.requesters.remove(requester);
        if (r.requesters.isEmpty() && !r.anonymous) queue_.removeAt(i);
    }
}

void ThumbnailCache::dispatch() {
    while (running_.size() < maxRunning_ && !queue_.isEmpty()) {
        const Request r = queue_.takeFirst();
        running_.insert(r.key);
        ++decodesStarted_;
        const QSize size = size_;
        const QString key = r.key;
        const QString path = r.path;
        pool_.start([this, key, path, size] {
            const QImage decoded = decode(path, size);
            // Delivered on the cache's thread; dropped if the cache is gone (it waits for us first).
            QMetaObject::invokeMethod(this, [this, key, path, decoded] { store(key, path, decoded); },
                                      Qt::QueuedConnection);
        });
    }
}

void ThumbnailCache::store(const QString& key, const QString& path, const QImage& image) {
    running_.remove(key);
    const int cost = image.isNull() ? 1 : int(qMax<qsizetype>(1, image.sizeInBytes()));
    cache_.insert(key, new Entry{image}, cost);
    dispatch();
    emit thumbnailReady(path);
}

QImage ThumbnailCache::decode(const QString& path, QSize size) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QSize target = size;
    const QSize original = reader.size();
    if (original.isValid() && !original.isEmpty()) target = original.scaled(size, Qt::KeepAspectRatio);
    if (target.isEmpty()) target = QSize(1, 1);
    reader.setScaledSize(target);
    QImage image = reader.read();
    if (image.isNull()) return {};
    if (image.size() != target) image = image.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

void ThumbnailCache::waitForIdle() {
    while (!running_.isEmpty() || !queue_.isEmpty()) {
        pool_.waitForDone();
        // The results come as queued calls to this object; storing one starts the next queued decode.
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    }
}

void ThumbnailCache::setDecodeThreads(int count) { pool_.setMaxThreadCount(qMax(1, count)); }

}  // namespace quillon
