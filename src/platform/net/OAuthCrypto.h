#pragma once
// Small building blocks of the OAuth flows: random values, PKCE (S256) and OAuth 1.0a HMAC-SHA1
// request signing (RFC 5849).
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

namespace quillon {

// `bytes` random bytes from the system's generator, base64url without padding.
QByteArray randomToken(int bytes = 32);

struct Pkce {
    QByteArray verifier;   // 43 characters of the unreserved set
    QByteArray challenge;  // base64url(SHA-256(verifier)), no padding
    static Pkce make();
    static QByteArray challengeFor(const QByteArray& verifier);
};

struct OAuth1Credentials {
    QString consumerKey;
    QString consumerSecret;
    QString token;        // empty before the request token
    QString tokenSecret;
};

using OAuthParams = QList<QPair<QString, QString>>;

// RFC 3986 percent-encoding as OAuth 1.0a wants it (only A-Z a-z 0-9 - . _ ~ stay).
QByteArray oauthEncode(const QString& text);

// The HMAC-SHA1 signature (base64) of a request whose parameters are `params` (the query's, the
// form body's and the oauth_ ones, without oauth_signature). `url` may carry a query: its items
// count as parameters too.
QByteArray oauth1Signature(const QByteArray& method, const QUrl& url, const OAuthParams& params,
                           const QString& consumerSecret, const QString& tokenSecret);

// The "Authorization: OAuth ..." value for a request. `extra` adds protocol parameters such as
// oauth_callback or oauth_verifier; `form` is the x-www-form-urlencoded body, if any.
// `nonce` and `timestamp` are made fresh when empty / 0.
QByteArray oauth1Authorization(const QByteArray& method, const QUrl& url, const OAuth1Credentials& c,
                               const OAuthParams& extra = {}, const QUrlQuery& form = {},
                               const QString& nonce = {}, qint64 timestamp = 0);

// Parses an "OAuth k="v", ..." header into its decoded parameters.
OAuthParams parseOAuthHeader(const QByteArray& header);

}  // namespace quillon
