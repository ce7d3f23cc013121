#include "support/FakeCloudServices.h"

#include "platform/cloud/FacebookService.h"
#include "platform/net/OAuthCrypto.h"

#include <QDateTime>
#include <QJsonArray>
#include <QOAuth1Signature>

namespace quillon {

namespace {

QUrl withQuery(QUrl url, const FormFields& fields) {
    if (url.path().isEmpty()) url.setPath("/");  // as a browser reads "http://host:port"
    QUrlQuery q(url);
    for (const auto& f : fields)
        q.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(f.first)),
                       QString::fromLatin1(QUrl::toPercentEncoding(f.second)));
    url.setQuery(q);
    return url;
}

bool isLoopbackRedirect(const QUrl& u) {
    return u.scheme() == "http" && u.host() == "127.0.0.1" && u.port() > 0;
}

}  // namespace

// --- OAuth 2 --------------------------------------------------------------------------------------
FakeOAuth2Provider::FakeOAuth2Provider(FakeHttpServer& server, Family family, QString clientId,
                                       QString clientSecret)
    : server_(server), family_(family), clientId_(std::move(clientId)), clientSecret_(std::move(clientSecret)) {
    server_.route("GET", authorizePath(), [this](const FakeRequest& r) { return authorize(r); });
    server_.route("POST", tokenPath(), [this](const FakeRequest& r) { return token(r); });

    switch (family_) {
    case Family::Google:
        server_.route("POST", "/tokeninfo", [this](const FakeRequest& r) {
            const QString t = r.field("access_token");
            if (!validAccess_.contains(t)) return oauthError("invalid_token", "Invalid Value");
            return FakeResponse::json({{"azp", clientId_}, {"aud", clientId_}, {"sub", "110248495921238986420"},
                                       {"scope", scopeOf_.value(t)}, {"exp", "1900000000"},
                                       {"expires_in", "3599"}, {"access_type", "offline"}});
        });
        server_.route("POST", "/revoke", [this](const FakeRequest& r) {
            const QString t = r.field("token");
            if (!validAccess_.contains(t) && !validRefresh_.contains(t))
                return oauthError("invalid_token", "Token expired or revoked");
            validRefresh_.remove(t);
            validAccess_.clear();
            return FakeResponse::json({});
        });
        break;
    case Family::Microsoft:
        server_.route("GET", "/v1.0/me", [this](const FakeRequest& r) {
            if (!validAccess_.contains(r.bearerToken()))
                return FakeResponse::json({{"error", QJsonObject{{"code", "InvalidAuthenticationToken"},
                                                                 {"message", "Lifetime validation failed, the token is expired."}}}},
                                          401);
            return FakeResponse::json({{"id", "8d5a1e0c2b7f4e6a"}, {"displayName", "Quill Test"},
                                       {"userPrincipalName", "quill@example.invalid"}});
        });
        break;
    case Family::LinkedIn:
        server_.route("POST", "/oauth/v2/introspectToken", [this](const FakeRequest& r) {
            if (!clientOk(r)) return oauthError("invalid_client", "Client authentication failed", 401);
            const QString t = r.field("token");
            if (!validAccess_.contains(t)) return FakeResponse::json({{"active", false}});
            return FakeResponse::json({{"active", true}, {"client_id", clientId_}, {"status", "active"},
                                       {"scope", scopeOf_.value(t)}, {"auth_type", "3L"},
                                       {"expires_at", 1900000000}});
        });
        server_.route("POST", "/oauth/v2/revoke", [this](const FakeRequest& r) {
            if (!clientOk(r)) return oauthError("invalid_client", "Client authentication failed", 401);
            validAccess_.remove(r.field("token"));
            return FakeResponse::text("", 200);
        });
        break;
    case Family::Imgur:
        server_.route("GET", "/3/account/me", [this](const FakeRequest& r) {
            if (!validAccess_.contains(r.bearerToken()))
                return FakeResponse::json({{"data", QJsonObject{{"error", "The access token provided is invalid."},
                                                                {"request", "/3/account/me"}, {"method", "GET"}}},
                                           {"success", false}, {"status", 403}},
                                          403);
            return FakeResponse::json({{"data", QJsonObject{{"id", 384077}, {"url", "quilltest"}}},
                                       {"success", true}, {"status", 200}});
        });
        break;
    case Family::Facebook: {
        const auto invalid = [] {
            return FakeResponse::json({{"error", QJsonObject{{"message", "Invalid OAuth access token - Cannot parse access token"},
                                                             {"type", "OAuthException"}, {"code", 190},
                                                             {"fbtrace_id", "AbCdEf"}}}},
                                      400);
        };
        server_.route("GET", "/" + facebookGraphVersion() + "/me", [this, invalid](const FakeRequest& r) {
            if (!validAccess_.contains(r.bearerToken())) return invalid();
            return FakeResponse::json({{"id", "10158000000000001"}});
        });
        server_.route("DELETE", "/" + facebookGraphVersion() + "/me/permissions", [this, invalid](const FakeRequest& r) {
            if (!validAccess_.remove(r.bearerToken())) return invalid();
            return FakeResponse::json({{"success", true}});
        });
        break;
    }
    }
}

QString FakeOAuth2Provider::authorizePath() const {
    switch (family_) {
    case Family::Google: return "/o/oauth2/v2/auth";
    case Family::Microsoft: return "/common/oauth2/v2.0/authorize";
    case Family::LinkedIn: return "/oauth/v2/authorization";
    case Family::Imgur: return "/oauth2/authorize";
    case Family::Facebook: return "/" + facebookGraphVersion() + "/dialog/oauth";
    }
    return {};
}

QString FakeOAuth2Provider::tokenPath() const {
    switch (family_) {
    case Family::Google: return "/token";
    case Family::Microsoft: return "/common/oauth2/v2.0/token";
    case Family::LinkedIn: return "/oauth/v2/accessToken";
    case Family::Imgur: return "/oauth2/token";
    case Family::Facebook: return "/" + facebookGraphVersion() + "/oauth/access_token";
    }
    return {};
}

FakeResponse FakeOAuth2Provider::oauthError(const QString& error, const QString& description, int status) const {
    if (family_ == Family::Facebook)
        return FakeResponse::json({{"error", QJsonObject{{"message", description}, {"type", "OAuthException"},
                                                         {"code", 100}}}},
                                  status);
    return FakeResponse::json({{"error", error}, {"error_description", description}}, status);
}

bool FakeOAuth2Provider::clientOk(const FakeRequest& r) const {
    return r.field("client_id") == clientId_ && r.field("client_secret") == clientSecret_;
}

FakeResponse FakeOAuth2Provider::authorize(const FakeRequest& r) {
    const QUrl redirect(r.param("redirect_uri"));
    if (r.param("client_id") != clientId_ || !isLoopbackRedirect(redirect) || r.param("response_type") != "code" ||
        r.param("state").isEmpty())
        return FakeResponse::text("<html><body>invalid_request</body></html>", 400, "text/html");
    const bool pkce = family_ == Family::Google || family_ == Family::Microsoft;
    lastChallenge_ = r.param("code_challenge");
    lastScope_ = r.param("scope");
    if (pkce && (r.param("code_challenge_method") != "S256" || lastChallenge_.size() != 43))
        return FakeResponse::text("<html><body>PKCE required</body></html>", 400, "text/html");
    const QString state = r.param("state");
    if (denyNext) {
        denyNext = false;
        return FakeResponse::redirect(withQuery(redirect, {{"error", "access_denied"},
                                                           {"error_description", "The user denied access."},
                                                           {"state", state}}));
    }
    const QString code = QStringLiteral("4/0code-%1").arg(codes_.size() + 1);
    codes_.insert(code, Grant{redirect.toString(QUrl::FullyEncoded), lastChallenge_, lastScope_});
    return FakeResponse::redirect(withQuery(redirect, {{"code", code}, {"state", state}}));
}

QJsonObject FakeOAuth2Provider::issue(const QString& scope, bool withRefresh) {
    ++issued_;
    const QString access = QStringLiteral("ya29.access+%1/x").arg(issued_);
    validAccess_.insert(access);
    QString granted = grantedScopes.isEmpty() ? scope : grantedScopes.join(' ');
    if (family_ == Family::Facebook) granted.replace(',', ' ');
    scopeOf_.insert(access, granted);
    QJsonObject o{{"access_token", access}, {"expires_in", 3599}, {"token_type", "Bearer"}};
    if (family_ != Family::Facebook) o.insert("scope", granted);
    if (withRefresh) {
        const QString refresh = QStringLiteral("1//refresh-%1").arg(issued_);
        validRefresh_.insert(refresh);
        o.insert("refresh_token", refresh);
    }
    if (family_ == Family::Imgur) {
        o.insert("account_id", 384077);
        o.insert("account_username", "quilltest");
    }
    return o;
}

FakeResponse FakeOAuth2Provider::token(const FakeRequest& r) {
    if (r.field("client_id") != clientId_ || r.field("client_secret") != clientSecret_)
        return oauthError("invalid_client", "The OAuth client was not found.", 401);
    if (r.field("grant_type") == "refresh_token") {
        const QString refresh = r.field("refresh_token");
        if (family_ == Family::Facebook || !validRefresh_.contains(refresh))
            return oauthError("invalid_grant", "Token has been expired or revoked.");
        const bool rotate = family_ == Family::Microsoft;
        if (rotate) validRefresh_.remove(refresh);
        return FakeResponse::json(issue(scopeOf_.value(refresh, lastScope_), rotate));
    }
    const auto it = codes_.find(r.field("code"));
    if (it == codes_.end()) return oauthError("invalid_grant", "Malformed auth code.");
    const Grant grant = *it;
    codes_.erase(it);  // codes are single-use
    if (r.field("redirect_uri") != grant.redirectUri) return oauthError("redirect_uri_mismatch", "Bad Request");
    if (!grant.challenge.isEmpty() &&
        QString::fromLatin1(Pkce::challengeFor(r.field("code_verifier").toLatin1())) != grant.challenge)
        return oauthError("invalid_grant", "Invalid code verifier.");
    QJsonObject answer = issue(grant.scope, family_ != Family::Facebook);
    if (answer.contains("refresh_token")) scopeOf_.insert(answer.value("refresh_token").toString(), grant.scope);
    return FakeResponse::json(answer);
}

// --- Flickr ---------------------------------------------------------------------------------------
FakeFlickr::FakeFlickr(FakeHttpServer& server, QString consumerKey, QString consumerSecret)
    : server_(server), key_(std::move(consumerKey)), secret_(std::move(consumerSecret)) {
    server_.route("GET", "/services/oauth/request_token", [this](const FakeRequest& r) {
        const auto p = verify(r, {});
        if (!p) return unauthorised("signature_invalid");
        if (!p->contains("oauth_callback")) return unauthorised("parameter_absent");
        const QString token = QStringLiteral("72157-request-%1").arg(++counter_);
        const QString secret = QStringLiteral("rsecret%1").arg(counter_);
        requestSecrets_.insert(token, secret);
        callbacks_.insert(token, p->value("oauth_callback"));
        return FakeResponse::text(("oauth_callback_confirmed=true&oauth_token=" + token + "&oauth_token_secret=" + secret)
                                      .toUtf8());
    });
    server_.route("GET", "/services/oauth/authorize", [this](const FakeRequest& r) {
        const QString token = r.param("oauth_token");
        if (!callbacks_.contains(token)) return FakeResponse::text("<html>Oops</html>", 400, "text/html");
        const QString verifier = QStringLiteral("verifier%1").arg(++counter_);
        verifiers_.insert(token, verifier);
        return FakeResponse::redirect(withQuery(QUrl(callbacks_.value(token)),
                                                {{"oauth_token", token}, {"oauth_verifier", verifier}}));
    });
    server_.route("GET", "/services/oauth/access_token", [this](const FakeRequest& r) {
        const QHash<QString, QString> header = [&] {
            QHash<QString, QString> h;
            for (const auto& p : parseOAuthHeader(r.header("Authorization"))) h.insert(p.first, p.second);
            return h;
        }();
        const QString token = header.value("oauth_token");
        if (!requestSecrets_.contains(token)) return unauthorised("token_rejected");
        const auto p = verify(r, requestSecrets_.value(token));
        if (!p) return unauthorised("signature_invalid");
        if (p->value("oauth_verifier") != verifiers_.value(token)) return unauthorised("verifier_invalid");
        requestSecrets_.remove(token);
        const QString access = QStringLiteral("72157-access-%1").arg(++counter_);
        const QString secret = QStringLiteral("asecret%1").arg(counter_);
        access_.insert(access, secret);
        return FakeResponse::text(
            "fullname=Quill%20Test&oauth_token=" + access.toUtf8() + "&oauth_token_secret=" + secret.toUtf8() +
            "&user_nsid=" + QUrl::toPercentEncoding(userId) + "&username=" + QUrl::toPercentEncoding(userName));
    });
    const auto rest = [this](const FakeRequest& r) {
        QHash<QString, QString> header;
        for (const auto& p : parseOAuthHeader(r.header("Authorization"))) header.insert(p.first, p.second);
        const QString token = header.value("oauth_token");
        if (!access_.contains(token))
            return FakeResponse::json({{"stat", "fail"}, {"code", 98}, {"message", "Invalid auth token"}});
        if (!verify(r, access_.value(token)))
            return FakeResponse::json({{"stat", "fail"}, {"code", 96}, {"message", "Invalid signature"}});
        const QString method = r.method == "POST" ? r.field("method") : r.param("method");
        if (method == "flickr.test.login")
            return FakeResponse::json({{"user", QJsonObject{{"id", userId},
                                                            {"username", QJsonObject{{"_content", userName}}}}},
                                       {"stat", "ok"}});
        return FakeResponse::json({{"stat", "fail"}, {"code", 112}, {"message", "Method \"" + method + "\" not found"}});
    };
    server_.route("GET", "/services/rest", rest);
    server_.route("POST", "/services/rest", rest);
}

FakeResponse FakeFlickr::unauthorised(const QByteArray& problem) {
    return FakeResponse::text("oauth_problem=" + problem, 401);
}

std::optional<QHash<QString, QString>> FakeFlickr::verify(const FakeRequest& r, const QString& tokenSecret) const {
    QHash<QString, QString> oauth;
    QMultiMap<QString, QVariant> params;
    QString signature;
    for (const auto& p : parseOAuthHeader(r.header("Authorization"))) {
        if (p.first == "oauth_signature") {
            signature = p.second;
            continue;
        }
        oauth.insert(p.first, p.second);
        params.insert(p.first, p.second);
    }
    if (r.header("Content-Type").startsWith("application/x-www-form-urlencoded"))
        for (const auto& f : r.form().queryItems(QUrl::FullyDecoded)) params.insert(f.first, f.second);
    if (oauth.value("oauth_consumer_key") != key_ || oauth.value("oauth_signature_method") != "HMAC-SHA1" ||
        oauth.value("oauth_nonce").isEmpty() || oauth.value("oauth_timestamp").isEmpty()) {
        const_cast<FakeFlickr*>(this)->badSignatures_++;
        return std::nullopt;
    }
    QUrl url = server_.baseUrl();
    url.setPath(r.path);
    url.setQuery(r.query);
    QOAuth1Signature expected(url, secret_, tokenSecret,
                              r.method == "POST" ? QOAuth1Signature::HttpRequestMethod::Post
                                                 : QOAuth1Signature::HttpRequestMethod::Get,
                              params);
    if (QString::fromLatin1(expected.hmacSha1().toBase64()) != signature) {
        const_cast<FakeFlickr*>(this)->badSignatures_++;
        return std::nullopt;
    }
    return oauth;
}

}  // namespace quillon
