#pragma once
// Flickr sign-in (OAuth 1.0a, HMAC-SHA1) and signed calls. The request token's oauth_token is the
// state of the sign-in: a redirect carrying another one is refused. Flickr tokens neither expire
// nor can be revoked through the API: refreshAccess does nothing and logout is local.
// Tokens: ACCESS_TOKEN/ACCESS_TOKEN_SECRET hold the OAuth token pair; EXTRA_DATA the account
// ("user_nsid=...&username=...&fullname=...").
#include "platform/cloud/CloudService.h"

namespace quillon {

class FlickrService : public CloudService {
    Q_OBJECT
public:
    explicit FlickrService(QObject* parent = nullptr);
    bool testTokens() override;

    // The permission asked for at sign-in: read, write or delete (the default).
    void setPermission(const QString& perms) { perms_ = perms; }

    // A signed REST call ("flickr.photosets.getList", ...) with format=json; returns the answer.
    // A stat=fail answer throws FlickrFailure.
    QJsonObject call(const QString& method, const FormFields& params = {}, bool post = false);

    // The signed "Authorization" header for a request with these form fields (uploads).
    HttpHeaders signedHeaders(const QByteArray& verb, const QUrl& url, const FormFields& form = {}) const;
    QUrl restUrl() const;

    QString userId() const;
    QString userName() const;

protected:
    AuthStart beginAuth(const QUrl& callback) override;
    Tokens finishAuth(const QUrlQuery& redirect, const QUrl& callback) override;

private:
    QString perms_ = QStringLiteral("delete");
    QString requestToken_;
    QString requestSecret_;
};

// Flickr answered stat=fail.
class FlickrFailure : public std::runtime_error {
public:
    FlickrFailure(const QString& text, int code) : std::runtime_error(text.toStdString()), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

}  // namespace quillon
