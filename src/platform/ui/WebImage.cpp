#include "platform/ui/WebImage.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHostAddress>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>
#include <QtConcurrent/QtConcurrentRun>

#include <stdexcept>

namespace quillon {

namespace {

bool isLoopbackHost(const QString& host) {
    const QHostAddress address(host);
    return host.compare("localhost", Qt::CaseInsensitive) == 0 || (!address.isNull() && address.isLoopback());
}

// Decodes the bytes; null when they are no picture or the picture would take more than 128 MiB
// (the image readers' own default limit, which photo views raise for whole photos).
QImage decodeDownloaded(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    constexpr qint64 kLimit = 128LL * 1024 * 1024;
    if (size.isValid() && qint64(size.width()) * size.height() * 4 > kLimit) return {};
    return reader.read();
}

}  // namespace

QUrl webImageRequestUrl(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) return {};
    const QString scheme = url.scheme().toLower();
    if (scheme != "https" && !(scheme == "http" && isLoopbackHost(url.host()))) return {};
    QUrl out = url;
    out.setUserInfo({});
    if (out.hasQuery()) {
        QUrlQuery query(out);
        bool removed = false;
        for (const char* name : {"access_token", "oauth_token", "token"}) {
            removed = removed || query.hasQueryItem(name);
            query.removeAllQueryItems(name);
        }
        if (removed) out.setQuery(query.isEmpty() ? QString() : query.query(QUrl::FullyEncoded));
    }
    return out;
}

WebImage::WebImage(QWidget* parent) : ImageView(parent), manager_(new QNetworkAccessManager(this)) {
    manager_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    manager_->setAutoDeleteReplies(false);
}

WebImage::~WebImage() { abortLoad(); }

bool WebImage::isLoading() const { return !reply_.isNull(); }

void WebImage::abortLoad() {
    ++generation_;
    if (reply_) {
        QNetworkReply* r = reply_;
        reply_ = nullptr;
        r->disconnect(this);
        r->abort();
        r->deleteLater();
    }
}

void WebImage::setUrl(const QUrl& url) {
    abortLoad();
    url_ = url;
    clear();
    if (url.isEmpty()) return;
    start(url, 0);
}

void WebImage::setPicture(const QImage& picture) {
    abortLoad();
    setImage(picture);
}

void WebImage::start(const QUrl& url, int hops) {
    const QUrl target = webImageRequestUrl(url);
    if (target.isEmpty()) {
        fail();
        return;
    }
    QNetworkRequest request(target);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setTransferTimeout(30000);
    QNetworkReply* reply = manager_->get(request);
    reply_ = reply;
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (length > kMaxBytes) reply->abort();
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64) {
        if (received > kMaxBytes) reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, hops] { onFinished(reply, hops); });
}

void WebImage::onFinished(QNetworkReply* reply, int hops) {
    reply->deleteLater();
    if (reply != reply_) return;
    reply_ = nullptr;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QUrl location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (reply->error() != QNetworkReply::NoError && !(status >= 300 && status < 400)) {
        fail();
        return;
    }
    if (status >= 300 && status < 400 && status != 304) {
        if (location.isEmpty() || hops >= kMaxRedirects) {
            fail();
            return;
        }
        start(reply->url().resolved(location), hops + 1);
        return;
    }
    if (status != 200 || reply->bytesAvailable() > kMaxBytes) {
        fail();
        return;
    }
    const QByteArray bytes = reply->readAll();
    const quint64 mine = generation_;
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, mine] {
        watcher->deleteLater();
        if (mine != generation_) return;  // the address changed meanwhile
        const QImage picture = watcher->result();
        if (picture.isNull()) {
            fail();
            return;
        }
        setImage(picture);
        emit loadFinished(true);
    });
    watcher->setFuture(QtConcurrent::run(decodeDownloaded, bytes));
}

void WebImage::fail() { emit loadFinished(false); }

void WebImage::savePicture(const QString& path) const {
    const QImage shown = picture();
    if (shown.isNull()) throw std::runtime_error("There is no picture to save.");
    const QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    if (format.isEmpty() || !QImageWriter::supportedImageFormats().contains(format))
        throw std::runtime_error(QStringLiteral("\"%1\" does not name a picture format this program can write.")
                                     .arg(QFileInfo(path).fileName())
                                     .toStdString());
    // Written beside the target and renamed when whole: a failure or a kill leaves what was there.
    QSaveFile file(path);
    QImageWriter writer(&file, format);
    if (!file.open(QIODevice::WriteOnly) || !writer.write(shown) || !file.commit())
        throw std::runtime_error(QStringLiteral("The picture could not be saved to %1: %2")
                                     .arg(path, file.error() != QFileDevice::NoError ? file.errorString()
                                                                                     : writer.errorString())
                                     .toStdString());
}

}  // namespace quillon
