/*
 * Builds the random values and signatures the OAuth flows send. randomToken base64url-encodes
 * bytes from the system generator; Pkce pairs such a verifier with its SHA-256 challenge.
 * oauth1Authorization assembles the oauth_ parameters, has oauth1Signature sign them together with
 * the form body and the address's query, and formats the result as an Authorization value.
 * parseOAuthHeader reads such a value back into decoded pairs.
 */
#include "platform/net/OAuthCrypto.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <algorithm>

namespace quillon {

QByteArray randomToken(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator* gen = QRandomGenerator::system();
    for (int i = 0; i < bytes; ++i) raw[i] = char(gen->bounded(256));
    // Four characters per three bytes, padding dropped: 32 bytes give 43 characters, 16 give 22,
    // all from A-Z a-z 0-9 - _.
    return raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

Pkce Pkce::make() {
    Pkce p;
    p.verifier = randomToken(32);  // 43 characters
    p.challenge = challengeFor(p.verifier);
    return p;
}

QByteArray Pkce::challengeFor(const QByteArray& verifier) {
    return QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// QUrl::toPercentEncoding encodes the text as UTF-8 and leaves only the unreserved characters
// unescaped.
QByteArray oauthEncode(const QString& text) { return QUrl::toPercentEncoding(text); }

QByteArray oauth1Signature(const QByteArray& method, const QUrl& url, const OAuthParams& params,
                           const QString& consumerSecret, const QString& tokenSecret) {
    QList<QPair<QByteArray, QByteArray>> encoded;
    for (const auto& p : params) encoded.append({oauthEncode(p.first), oauthEncode(p.second)});
    QString query = url.query(QUrl::FullyEncoded);
    query.replace('+', "%20");
    for (const auto& item : QUrlQuery(query).queryItems(QUrl::FullyDecoded))
        encoded.append({oauthEncode(item.first), oauthEncode(item.second)});
    // Pairs are compared by encoded name, then by encoded value, byte by byte, so a=2 and a=1 come
    // out as "a=1&a=2".
    std::sort(encoded.begin(), encoded.end());
    QByteArray normalized;
    for (const auto& p : encoded) {
        if (!normalized.isEmpty()) normalized += '&';
        normalized += p.first + '=' + p.second;
    }
    QUrl base = url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
    base.setScheme(base.scheme().toLower());
    base.setHost(base.host().toLower());
    if ((base.scheme() == "http" && base.port() == 80) || (base.scheme() == "https" && base.port() == 443))
        base.setPort(-1);
    const QByteArray baseString = method.toUpper() + '&' + oauthEncode(base.toString(QUrl::FullyEncoded)) +
                                  '&' + oauthEncode(QString::fromLatin1(normalized));
    // Both secrets are encoded and joined by '&'; an empty token secret (before the request token)
    // leaves the key ending in '&'.
    const QByteArray key = oauthEncode(consumerSecret) + '&' + oauthEncode(tokenSecret);
    return QMessageAuthenticationCode::hash(baseString, key, QCryptographicHash::Sha1).toBase64();
}

QByteArray oauth1Authorization(const QByteArray& method, const QUrl& url, const OAuth1Credentials& c,
                               const OAuthParams& extra, const QUrlQuery& form, const QString& nonce,
                               qint64 timestamp) {
    OAuthParams oauth{
        {"oauth_consumer_key", c.consumerKey},
        {"oauth_nonce", nonce.isEmpty() ? QString::fromLatin1(randomToken(16)).remove('-').remove('_') : nonce},
        {"oauth_signature_method", "HMAC-SHA1"},
        {"oauth_timestamp", QString::number(timestamp ? timestamp : QDateTime::currentSecsSinceEpoch())},
        {"oauth_version", "1.0"},
    };
    if (!c.token.isEmpty()) oauth.append({"oauth_token", c.token});
    oauth += extra;
    // Form fields are signed but not put in the header, since they travel in the body.
    OAuthParams all = oauth;
    for (const auto& item : form.queryItems(QUrl::FullyDecoded)) all.append(item);
    const QByteArray signature = oauth1Signature(method, url, all, c.consumerSecret, c.tokenSecret);
    oauth.append({"oauth_signature", QString::fromLatin1(signature)});
    QByteArray header = "OAuth ";
    for (int i = 0; i < oauth.size(); ++i) {
        if (i) header += ", ";
        header += oauthEncode(oauth[i].first) + "=\"" + oauthEncode(oauth[i].second) + '"';
    }
    return header;
}

OAuthParams parseOAuthHeader(const QByteArray& header) {
    OAuthParams out;
    QByteArray rest = header.trimmed();
    // The "OAuth " prefix is matched case-sensitively; any other value gives an empty list.
    if (!rest.startsWith("OAuth ")) return out;
    rest = rest.mid(6);
    for (const QByteArray& piece : rest.split(',')) {
        const QByteArray item = piece.trimmed();
        const int eq = item.indexOf('=');
        if (eq <= 0) continue;
        QByteArray value = item.mid(eq + 1);
        // Quotes are stripped only when the value both starts and ends with one.
        if (value.startsWith('"') && value.endsWith('"') && value.size() >= 2) value = value.mid(1, value.size() - 2);
        out.append({QUrl::fromPercentEncoding(item.left(eq)), QUrl::fromPercentEncoding(value)});
    }
    return out;
}

}  // namespace quillon
