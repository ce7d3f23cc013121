#include "platform/cloud/FlickrService.h"

#include "platform/net/OAuthCrypto.h"

namespace quillon {

namespace {
const QString kOAuth = QStringLiteral("https://www.flickr.com/services/oauth");
QUrlQuery formAnswer(const QByteArray& body) {
    QString b = QString::fromUtf8(body.trimmed());
    b.replace('+', "%20");
    return QUrlQuery(b);
}
}  // namespace

FlickrService::FlickrService(QObject* parent) : CloudService("flickr", "Flickr", parent) {}

QUrl FlickrService::restUrl() const { return endpoint("https://api.flickr.com/services/rest"); }

HttpHeaders FlickrService::signedHeaders(const QByteArray& verb, const QUrl& url, const FormFields& form) const {
    const OAuth1Credentials c{key(), secret(), tokens_.accessToken, tokens_.accessTokenSecret};
    return {{"Authorization", oauth1Authorization(verb, url, c, {}, encodedQuery(form))}};
}

QString FlickrService::userId() const {
    return QUrlQuery(tokens_.extraData).queryItemValue("user_nsid", QUrl::FullyDecoded);
}

QString FlickrService::userName() const {
    return QUrlQuery(tokens_.extraData).queryItemValue("username", QUrl::FullyDecoded);
}

CloudService::AuthStart FlickrService::beginAuth(const QUrl& callback) {
    const QUrl url = endpoint(kOAuth + "/request_token");
    const OAuth1Credentials c{key(), secret(), {}, {}};
    const HttpResponse r = http().get(
        url, {{"Authorization", oauth1Authorization("GET", url, c, {{"oauth_callback", callback.toString()}})}},
        CallKind::SignIn);
    const QUrlQuery answer = formAnswer(r.body);
    requestToken_ = answer.queryItemValue("oauth_token", QUrl::FullyDecoded);
    requestSecret_ = answer.queryItemValue("oauth_token_secret", QUrl::FullyDecoded);
    if (requestToken_.isEmpty() || answer.queryItemValue("oauth_callback_confirmed") != "true")
        throw std::runtime_error("Flickr did not start the sign-in.");
    QUrl page = endpoint(kOAuth + "/authorize");
    page.setQuery(encodedQuery({{"oauth_token", requestToken_}, {"perms", perms_}}));
    return {page, "oauth_token", requestToken_};
}

Tokens FlickrService::finishAuth(const QUrlQuery& redirect, const QUrl&) {
    const QString verifier = redirect.queryItemValue("oauth_verifier", QUrl::FullyDecoded);
    if (verifier.isEmpty()) throw std::runtime_error("Flickr did not hand over a verifier.");
    const QUrl url = endpoint(kOAuth + "/access_token");
    const OAuth1Credentials c{key(), secret(), requestToken_, requestSecret_};
    const HttpResponse r =
        http().get(url, {{"Authorization", oauth1Authorization("GET", url, c, {{"oauth_verifier", verifier}})}},
                   CallKind::SignIn);
    const QUrlQuery answer = formAnswer(r.body);
    Tokens t;
    t.accessToken = answer.queryItemValue("oauth_token", QUrl::FullyDecoded);
    t.accessTokenSecret = answer.queryItemValue("oauth_token_secret", QUrl::FullyDecoded);
    if (t.accessToken.isEmpty() || t.accessTokenSecret.isEmpty())
        throw std::runtime_error("Flickr gave no access token.");
    t.extraData = encodedQuery({{"user_nsid", answer.queryItemValue("user_nsid", QUrl::FullyDecoded)},
                                {"username", answer.queryItemValue("username", QUrl::FullyDecoded)},
                                {"fullname", answer.queryItemValue("fullname", QUrl::FullyDecoded)}})
                      .toString(QUrl::FullyEncoded);
    requestToken_.clear();
    requestSecret_.clear();
    return t;
}

QJsonObject FlickrService::call(const QString& method, const FormFields& params, bool post) {
    FormFields all{{"method", method}, {"format", "json"}, {"nojsoncallback", "1"}};
    all += params;
    QJsonObject answer;
    if (post) {
        const QUrl url = restUrl();
        answer = http().postForm(url, all, signedHeaders("POST", url, all)).json();
    } else {
        QUrl url = restUrl();
        url.setQuery(encodedQuery(all));
        answer = http().get(url, signedHeaders("GET", url)).json();
    }
    if (answer.value("stat").toString() != "ok")
        throw FlickrFailure(QStringLiteral("Flickr refused %1: %2").arg(method, answer.value("message").toString()),
                            answer.value("code").toInt());
    return answer;
}

bool FlickrService::testTokens() {
    if (tokens_.accessToken.isEmpty() || tokens_.accessTokenSecret.isEmpty()) return false;
    try {
        call("flickr.test.login");
        return true;
    } catch (const FlickrFailure& e) {
        if (e.code() == 98 || e.code() == 96 || e.code() == 97) return false;  // invalid token / signature
        throw;
    } catch (const HttpError& e) {
        if (e.status() == 401) return false;
        throw;
    }
}

}  // namespace quillon
