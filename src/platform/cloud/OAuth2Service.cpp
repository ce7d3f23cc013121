#include "platform/cloud/OAuth2Service.h"

#include "platform/net/OAuthCrypto.h"

#include <QDateTime>

#include <stdexcept>

namespace quillon {

OAuth2Service::OAuth2Service(QString section, QString displayName, Flow flow, QObject* parent)
    : CloudService(std::move(section), std::move(displayName), parent), flow_(std::move(flow)) {
    if (!flow_.offersRefresh) return;
    http().setTokenRenewal({[this] {
                                const bool renewable = renewalAllowed() && !tokens_.refreshToken.isEmpty();
                                return renewable ? tokens_.accessToken : QString();
                            },
                            [this] { return tokens_.expiry; }, [this] { return renewInSession(); }});
}

FormFields OAuth2Service::clientFields() const {
    FormFields f{{"client_id", key()}};
    if (!secret().isEmpty()) f.append({"client_secret", secret()});
    return f;
}

bool OAuth2Service::accessTokenUnusable() const {
    if (tokens_.accessToken.isEmpty()) return true;
    return tokens_.expiry.isValid() && tokens_.expiry <= QDateTime::currentDateTimeUtc();
}

CloudService::AuthStart OAuth2Service::beginAuth(const QUrl& callback) {
    state_ = randomToken(24);
    FormFields params{{"response_type", "code"},
                      {"client_id", key()},
                      {"redirect_uri", callback.toString(QUrl::FullyEncoded)},
                      {"state", QString::fromLatin1(state_)}};
    const QStringList wanted = requestedScopes();
    if (!wanted.isEmpty()) params.append(qMakePair(QStringLiteral("scope"), wanted.join(flow_.scopeSeparator)));
    verifier_.clear();
    if (flow_.pkce) {
        const Pkce pkce = Pkce::make();
        verifier_ = pkce.verifier;
        params.append({"code_challenge", QString::fromLatin1(pkce.challenge)});
        params.append(qMakePair(QStringLiteral("code_challenge_method"), QStringLiteral("S256")));
    }
    params += flow_.extraAuthParams;
    QUrl page = endpoint(flow_.authorizeUrl);
    page.setQuery(encodedQuery(params));
    return {page, "state", QString::fromLatin1(state_)};
}

Tokens OAuth2Service::finishAuth(const QUrlQuery& redirect, const QUrl& callback) {
    const QString code = redirect.queryItemValue("code", QUrl::FullyDecoded);
    if (code.isEmpty())
        throw std::runtime_error(
            QStringLiteral("%1 did not hand over an authorisation code.").arg(displayName()).toStdString());
    FormFields form{{"grant_type", "authorization_code"},
                    {"code", code},
                    {"redirect_uri", callback.toString(QUrl::FullyEncoded)}};
    form += clientFields();
    if (!verifier_.isEmpty()) form.append({"code_verifier", QString::fromLatin1(verifier_)});
    const QJsonObject answer = http().postForm(endpoint(flow_.tokenUrl), form, {}, CallKind::SignIn).json();
    Tokens t = tokensFrom(answer);
    if (t.accessToken.isEmpty())
        throw std::runtime_error(
            QStringLiteral("%1 gave no access token.").arg(displayName()).toStdString());
    return t;
}

Tokens OAuth2Service::tokensFrom(const QJsonObject& answer) const {
    Tokens t = tokens_;
    t.accessToken = answer.value("access_token").toString();
    if (answer.value("refresh_token").isString()) t.refreshToken = answer.value("refresh_token").toString();
    const qint64 expiresIn = answer.value("expires_in").toVariant().toLongLong();
    // Whole seconds: the token file keeps no more.
    t.expiry = expiresIn > 0 ? QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() + expiresIn, Qt::UTC)
                             : QDateTime();
    if (answer.value("scope").isString()) t.extraData = answer.value("scope").toString();
    return t;
}

void OAuth2Service::refreshAccess() { renewAccess(); }

QString OAuth2Service::renewInSession() {
    if (!renewAccess()) {
        const QString message = QStringLiteral("%1 needs you to sign in again").arg(displayName());
        emit signInNeeded(message);
        throw std::runtime_error(message.toStdString());
    }
    saveTokens();
    return tokens_.accessToken;
}

bool OAuth2Service::renewAccess() {
    if (!flow_.offersRefresh || tokens_.refreshToken.isEmpty()) return false;
    FormFields form{{"grant_type", "refresh_token"}, {"refresh_token", tokens_.refreshToken}};
    form += clientFields();
    if (flow_.scopeOnRefresh && !requestedScopes().isEmpty())
        form.append(qMakePair(QStringLiteral("scope"), requestedScopes().join(flow_.scopeSeparator)));
    QJsonObject answer;
    try {
        answer = http().postForm(endpoint(flow_.tokenUrl), form, {}, CallKind::SignIn).json();
    } catch (const HttpError& e) {
        if (e.status() == 400 || e.status() == 401) return false;  // refused: the user signs in again
        throw;
    }
    const Tokens t = tokensFrom(answer);
    if (t.accessToken.isEmpty()) return false;
    tokens_ = t;
    return true;
}

}  // namespace quillon
