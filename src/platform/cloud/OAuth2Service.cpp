#include "platform/cloud/OAuth2Service.h"

#include "platform/net/OAuthCrypto.h"

#include <QDateTime>

#include <stdexcept>

namespace quillon {

OAuth2Service::OAuth2Service(QString section, QString displayName, Flow flow, QObject* parent)
    : CloudService(std::move(section), std::move(displayName), parent), flow_(std::move(flow)) {
    if (!flow_.offersRefresh) return;
    TokenRenewal renewal;
    renewal.accessToken = [this] {
        const bool renewable = renewalAllowed() && !tokens_.refreshToken.isEmpty();
        return renewable ? tokens_.accessToken : QString();
    };
    renewal.expiry = [this] { return tokens_.expiry; };
    renewal.grant = [this] {
        if (tokens_.refreshToken.isEmpty()) return QPair<QUrl, FormFields>{};
        return qMakePair(endpoint(flow_.tokenUrl), refreshForm());
    };
    // The new tokens are saved where they are kept the moment they arrive.
    renewal.accept = [this](const HttpResponse* answer, std::exception_ptr failure) {
        if (!takeRefreshAnswer(answer, failure)) return QString();
        saveTokens();
        return tokens_.accessToken;
    };
    renewal.refused = [this] {
        const QString message = QStringLiteral("%1 needs you to sign in again").arg(this->displayName());
        emit signInNeeded(message);
        return message;
    };
    http().setTokenRenewal(std::move(renewal));
}

namespace {

// A token goes into an Authorization header: only the characters OAuth 2 allows in one (printable
// ASCII, space included); a control character (a line break among them) or any other byte is not
// one a service issues.
bool usableToken(const QString& token) {
    for (const QChar c : token)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e) return false;
    return true;
}

}  // namespace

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
    // An unusable token makes the answer one without a token.
    if (!usableToken(t.accessToken) || !usableToken(t.refreshToken)) t.accessToken.clear();
    const qint64 expiresIn = answer.value("expires_in").toVariant().toLongLong();
    // Whole seconds: the token file keeps no more.
    t.expiry = expiresIn > 0 ? QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() + expiresIn, Qt::UTC)
                             : QDateTime();
    if (answer.value("scope").isString()) t.extraData = answer.value("scope").toString();
    return t;
}

void OAuth2Service::refreshAccess() { renewAccess(); }

FormFields OAuth2Service::refreshForm() const {
    FormFields form{{"grant_type", "refresh_token"}, {"refresh_token", tokens_.refreshToken}};
    form += clientFields();
    if (flow_.scopeOnRefresh && !requestedScopes().isEmpty())
        form.append(qMakePair(QStringLiteral("scope"), requestedScopes().join(flow_.scopeSeparator)));
    return form;
}

bool OAuth2Service::renewAccess() {
    if (!flow_.offersRefresh || tokens_.refreshToken.isEmpty()) return false;
    HttpResponse answer;
    try {
        answer = http().postForm(endpoint(flow_.tokenUrl), refreshForm(), {}, CallKind::SignIn);
    } catch (...) {
        return takeRefreshAnswer(nullptr, std::current_exception());
    }
    return takeRefreshAnswer(&answer, nullptr);
}

bool OAuth2Service::takeRefreshAnswer(const HttpResponse* answer, std::exception_ptr failure) {
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const HttpError& e) {
            if (e.status() == 400 || e.status() == 401) return false;  // refused: the user signs in again
            throw;
        }
    }
    const Tokens t = tokensFrom(answer->json());
    if (t.accessToken.isEmpty()) return false;
    tokens_ = t;
    return true;
}

}  // namespace quillon
