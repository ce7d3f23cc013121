#pragma once
// A picture shown from a web address, for the service windows (album covers, photos, contact
// pictures). Setting the address clears the picture at once and loads the new one in the
// background: the window never waits for it and the user never hears of a failure (the control
// just stays empty).
//
// Safe by construction: https only (plain http to this machine alone, for tests); no token, cookie
// or credential is ever sent (user info and token parameters are taken off the address); at most
// 5 redirects, each to https (or loopback http), to any host; at most 32 MiB of answer; a picture
// whose decoded size passes 128 MiB is refused.
//
// The control also takes a picture set directly, and hands out the one it shows (to save it, to
// record it in a history row, to hand it over to another window).
#include "platform/ui/ImageView.h"

#include <QPointer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

namespace quillon {

class WebImage : public ImageView {
    Q_OBJECT
public:
    static constexpr qint64 kMaxBytes = 32LL * 1024 * 1024;
    static constexpr int kMaxRedirects = 5;

    explicit WebImage(QWidget* parent = nullptr);
    ~WebImage() override;

    // Clears the picture and starts loading `url` (empty: stays empty). The same address again
    // loads it again.
    void setUrl(const QUrl& url);
    QUrl url() const { return url_; }
    bool isLoading() const;

    // Shows `picture` (stops a load in progress).
    void setPicture(const QImage& picture);
    // The picture shown now; null while there is none.
    QImage picture() const { return image(); }

    // Saves the picture shown to `path` in the format its extension names. Throws a clear error
    // when there is no picture, when the extension names no picture format, or when writing fails.
    void savePicture(const QString& path) const;

signals:
    // A load ended: true with the picture shown, false when it failed (nothing else is said).
    void loadFinished(bool ok);

private:
    void start(const QUrl& url, int hops);
    void onFinished(QNetworkReply* reply, int hops);
    void fail();
    void abortLoad();

    QUrl url_;
    quint64 generation_ = 0;
    QNetworkAccessManager* manager_;
    QPointer<QNetworkReply> reply_;
};

// The address as the control requests it: no user info, no token parameters. Empty when the
// address may not be used (not https, and not http to this machine).
QUrl webImageRequestUrl(const QUrl& url);

}  // namespace quillon
