#include "support/FakeCloudServices.h"

#include "platform/cloud/FacebookService.h"
#include "platform/net/OAuthCrypto.h"

#include <QDateTime>
#include <utility>
#include <QFileInfo>
#include <QRegularExpression>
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
    server_.route("POST", tokenPath(), [this](const FakeRequest& r) {
        FakeResponse answer = token(r);
        answer.delayMs = tokenDelayMs;
        return answer;
    });

    switch (family_) {
    case Family::Google:
        server_.route("POST", "/tokeninfo", [this](const FakeRequest& r) {
            const QString t = r.field("access_token");
            if (!isValidAccessToken(t)) return oauthError("invalid_token", "Invalid Value");
            return FakeResponse::json({{"azp", clientId_}, {"aud", clientId_}, {"sub", "110248495921238986420"},
                                       {"scope", scopeOf_.value(t)}, {"exp", "1900000000"},
                                       {"expires_in", "3599"}, {"access_type", "offline"}});
        });
        server_.route("POST", "/revoke", [this](const FakeRequest& r) {
            const QString t = r.field("token");
            if (!isValidAccessToken(t) && !validRefresh_.contains(t))
                return oauthError("invalid_token", "Token expired or revoked");
            validRefresh_.remove(t);
            validAccess_.clear();
            return FakeResponse::json({});
        });
        break;
    case Family::Microsoft:
        server_.route("GET", "/v1.0/me", [this](const FakeRequest& r) {
            if (!isValidAccessToken(r.bearerToken()))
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
            if (!isValidAccessToken(t)) return FakeResponse::json({{"active", false}});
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
            if (!isValidAccessToken(r.bearerToken()))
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
            if (!isValidAccessToken(r.bearerToken())) return invalid();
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

Tokens FakeOAuth2Provider::grant(const QString& scope) {
    const QJsonObject answer = issue(scope, true);
    Tokens t;
    t.accessToken = answer.value("access_token").toString();
    t.refreshToken = answer.value("refresh_token").toString();
    t.expiry = QDateTime::currentDateTimeUtc().addSecs(answer.value("expires_in").toInt());
    scopeOf_.insert(t.refreshToken, scope);
    return t;
}

bool FakeOAuth2Provider::isValidAccessToken(const QString& t) const {
    const auto it = validAccess_.constFind(t);
    return it != validAccess_.constEnd() && QDateTime::currentDateTimeUtc() < *it;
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
    const QString access = nextAccessToken.isEmpty() ? QStringLiteral("ya29.access+%1/x").arg(issued_)
                                                     : std::exchange(nextAccessToken, QString());
    validAccess_.insert(access, QDateTime::currentDateTimeUtc().addSecs(accessLifetimeSeconds));
    QString granted = grantedScopes.isEmpty() ? scope : grantedScopes.join(' ');
    if (family_ == Family::Facebook) granted.replace(',', ' ');
    scopeOf_.insert(access, granted);
    QJsonObject o{{"access_token", access}, {"expires_in", accessLifetimeSeconds}, {"token_type", "Bearer"}};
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
        ++refreshes_;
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
        const auto arg = [&r](const QString& name) { return r.method == "POST" ? r.field(name) : r.param(name); };
        const QString method = arg("method");
        if (method == "flickr.test.login")
            return FakeResponse::json({{"user", QJsonObject{{"id", userId},
                                                            {"username", QJsonObject{{"_content", userName}}}}},
                                       {"stat", "ok"}});
        methods << method;
        if (onCall) onCall(method);
        if (replies.contains(method)) return replies.value(method);
        if (refuse.contains(method))
            return FakeResponse::json({{"stat", "fail"}, {"code", refuse.value(method).first},
                                       {"message", refuse.value(method).second}});
        return api(method, arg);
    };
    server_.route("GET", "/services/rest", rest);
    server_.route("POST", "/services/rest", rest);
    server_.route("POST", "/services/upload/", [this](const FakeRequest& r) {
        if (onCall) onCall("upload");
        if (replies.contains("upload")) return replies.value("upload");
        FakeResponse answer = upload(r);
        answer.delayMs = uploadAnswerDelayMs;
        return answer;
    });
    server_.routePattern("GET", "/pictures/([^/]+)/([^/]+)\\.jpg", [this](const FakeRequest& r) {
        Photo* p = photo(r.captures.value(0));
        if (!p) return FakeResponse::text("no such picture", 404);
        return FakeResponse::text(r.captures.value(1) == "Original" ? p->picture : "small:" + p->id.toUtf8(), 200,
                                  "image/jpeg");
    });
}

FakeFlickr::Photo* FakeFlickr::photo(const QString& id) {
    for (auto& p : photos)
        if (p.id == id) return &p;
    return nullptr;
}

FakeFlickr::Set* FakeFlickr::set(const QString& id) {
    for (auto& s : sets)
        if (s.id == id) return &s;
    return nullptr;
}

namespace {
QJsonObject flickrFail(int code, const QString& message) {
    return {{"stat", "fail"}, {"code", code}, {"message", message}};
}
QJsonObject content(const QString& text) { return {{"_content", text}}; }
// One page of `items` as Flickr pages its lists.
QJsonObject flickrPage(const QJsonArray& items, const QString& itemKey, int page, int perPage, bool perPageWithUnderscore,
                       int claimedPages) {
    perPage = qMax(1, perPage);
    const int realPages = qMax(1, int((items.size() + perPage - 1) / perPage));
    const int pages = claimedPages > 0 ? claimedPages : realPages;
    const int shown = qMin(page, realPages);  // past the end: the last page again
    QJsonArray slice;
    for (int i = (shown - 1) * perPage; i < qMin<int>(items.size(), shown * perPage); ++i) slice << items.at(i);
    return {{"page", page}, {"pages", pages}, {perPageWithUnderscore ? "per_page" : "perpage", perPage},
            {"total", claimedPages > 0 ? qint64(claimedPages) * perPage : qint64(items.size())}, {itemKey, slice}};
}
}  // namespace

QJsonObject FakeFlickr::sizesOf(const Photo& p) const {
    QJsonArray sizes;
    const QList<std::tuple<QString, int, int>> list{{"Square", 75, 75}, {"Small", 240, 180}, {"Original", 1600, 1200}};
    for (const auto& [label, w, h] : list)
        sizes << QJsonObject{{"label", label}, {"width", w}, {"height", h},
                             {"source", server_.url("/pictures/" + p.id + "/" + label + ".jpg").toString()},
                             {"url", "https://www.flickr.com/photos/me/" + p.id + "/sizes/"}, {"media", "photo"}};
    return {{"canblog", 0}, {"canprint", 0}, {"candownload", 1}, {"size", sizes}};
}

FakeResponse FakeFlickr::api(const QString& method, const std::function<QString(const QString&)>& arg) {
    const int page = qMax(1, arg("page").toInt());
    const int perPage = perPage > 0 ? perPage : (arg("per_page").isEmpty() ? 100 : arg("per_page").toInt());
    const auto ok = [](QJsonObject o) {
        o.insert("stat", "ok");
        return FakeResponse::json(o);
    };
    const auto photoEntry = [](const Photo& p) {
        return QJsonObject{{"id", p.id}, {"owner", "12345678@N00"}, {"secret", "abc"}, {"server", "65535"},
                           {"farm", 66}, {"title", p.title}, {"ispublic", 1}, {"isfriend", 0}, {"isfamily", 0}};
    };
    if (method == "flickr.photosets.getList") {
        QJsonArray items;
        for (const auto& s : sets)
            items << QJsonObject{{"id", s.id}, {"primary", s.primary}, {"photos", int(s.photoIds.size())},
                                 {"title", content(s.title)}, {"description", content(s.description)}};
        return ok({{"photosets", flickrPage(items, "photoset", page, perPage, false, claimedPages)}});
    }
    if (method == "flickr.people.getPhotos") {
        if (arg("user_id") != "me" && arg("user_id") != userId) return FakeResponse::json(flickrFail(1, "User not found"));
        QJsonArray items;
        for (const auto& p : photos) items << photoEntry(p);
        return ok({{"photos", flickrPage(items, "photo", page, perPage, false, claimedPages)}});
    }
    if (method == "flickr.photosets.getPhotos") {
        const Set* s = set(arg("photoset_id"));
        if (!s) return FakeResponse::json(flickrFail(1, "Photoset not found"));
        QJsonArray items;
        for (const auto& id : s->photoIds)
            if (const Photo* p = photo(id)) {
                QJsonObject e = photoEntry(*p);
                e.insert("isprimary", id == s->primary ? "1" : "0");
                items << e;
            }
        QJsonObject body = flickrPage(items, "photo", page, perPage, true, claimedPages);
        body.insert("id", s->id);
        body.insert("primary", s->primary);
        body.insert("owner", userId);
        body.insert("ownername", userName);
        body.insert("title", s->title);
        return ok({{"photoset", body}});
    }
    if (method == "flickr.photosets.create") {
        if (refuseCreateSet || !photo(arg("primary_photo_id")))
            return FakeResponse::json(flickrFail(2, "Invalid primary photo id"));
        Set s{QStringLiteral("7215700%1").arg(sets.size() + photos.size() + 100), arg("title"), arg("description"),
              arg("primary_photo_id"), {arg("primary_photo_id")}};
        sets << s;
        return ok({{"photoset", QJsonObject{{"id", s.id}, {"url", "https://www.flickr.com/photos/me/sets/" + s.id + "/"}}}});
    }
    if (method == "flickr.photosets.delete") {
        if (refuseDeleteSet || !set(arg("photoset_id"))) return FakeResponse::json(flickrFail(1, "Photoset not found"));
        sets.removeIf([&](const Set& s) { return s.id == arg("photoset_id"); });
        return ok({});
    }
    if (method == "flickr.photosets.addPhoto") {
        Set* s = set(arg("photoset_id"));
        if (!s) return FakeResponse::json(flickrFail(1, "Photoset not found"));
        if (!photo(arg("photo_id"))) return FakeResponse::json(flickrFail(2, "Photo not found"));
        if (s->photoIds.contains(arg("photo_id"))) return FakeResponse::json(flickrFail(3, "Photo already in set"));
        s->photoIds << arg("photo_id");
        return ok({});
    }
    Photo* p = photo(arg("photo_id"));
    if (!p) return FakeResponse::json(flickrFail(1, "Photo \"" + arg("photo_id") + "\" not found (invalid ID)"));
    if (method == "flickr.photos.getInfo") {
        QJsonArray tags;
        for (const auto& t : p->tags)
            tags << QJsonObject{{"id", p->id + "-" + t}, {"author", userId}, {"raw", t},
                                {"_content", QString(t).remove(' ').toLower()}, {"machine_tag", 0}};
        return ok({{"photo", QJsonObject{{"id", p->id}, {"title", content(p->title)},
                                         {"description", content(p->description)},
                                         {"tags", QJsonObject{{"tag", tags}}}}}});
    }
    if (method == "flickr.tags.getListPhoto") {
        QJsonArray tags;
        for (const auto& t : p->tags)
            tags << QJsonObject{{"id", p->id + "-" + t}, {"author", userId}, {"authorname", userName}, {"raw", t},
                                {"_content", QString(t).remove(' ').toLower()}, {"machine_tag", false}};
        return ok({{"photo", QJsonObject{{"id", p->id}, {"tags", QJsonObject{{"tag", tags}}}}}});
    }
    if (method == "flickr.photos.geo.getLocation") {
        if (!p->located) return FakeResponse::json(flickrFail(2, "Photo has no location information."));
        return ok({{"photo", QJsonObject{{"id", p->id},
                                         {"location", QJsonObject{{"latitude", QString::number(p->latitude, 'g', 15)},
                                                                  {"longitude", QString::number(p->longitude, 'g', 15)},
                                                                  {"accuracy", "16"}}}}}});
    }
    if (method == "flickr.photos.getSizes") return ok({{"sizes", sizesOf(*p)}});
    if (method == "flickr.photos.comments.getList") {
        QJsonArray list;
        for (const auto& c : p->comments)
            list << QJsonObject{{"id", "c" + p->id}, {"author", "99@N01"}, {"authorname", c.first},
                                {"datecreate", "1700000000"}, {"_content", c.second}};
        return ok({{"comments", QJsonObject{{"photo_id", p->id}, {"comment", list}}}});
    }
    if (method == "flickr.photos.setMeta") {
        p->title = arg("title");
        p->description = arg("description");
        return ok({});
    }
    if (method == "flickr.photos.setTags") {
        // Blank-separated; a tag in double quotes may hold blanks.
        p->tags.clear();
        const QString text = arg("tags");
        static const QRegularExpression tag(QStringLiteral("\"([^\"]*)\"|(\\S+)"));
        for (auto it = tag.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            p->tags << (m.captured(1).isEmpty() ? m.captured(2) : m.captured(1));
        }
        return ok({});
    }
    if (method == "flickr.photos.geo.setLocation") {
        p->located = true;
        p->latitude = arg("lat").toDouble();
        p->longitude = arg("lon").toDouble();
        return ok({});
    }
    if (method == "flickr.photos.delete") {
        const QString id = p->id;
        photos.removeIf([&](const Photo& x) { return x.id == id; });
        for (auto& s : sets) s.photoIds.removeAll(id);
        sets.removeIf([](const Set& s) { return s.photoIds.isEmpty(); });
        return ok({});
    }
    return FakeResponse::json(flickrFail(112, "Method \"" + method + "\" not found"));
}

FakeResponse FakeFlickr::upload(const FakeRequest& r) {
    const auto xml = [](const QByteArray& inner, bool ok) {
        return FakeResponse::text("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<rsp stat=\"" +
                                      QByteArray(ok ? "ok" : "fail") + "\">\n" + inner + "\n</rsp>\n",
                                  200, "text/xml; charset=utf-8");
    };
    // multipart/form-data: the text fields enter the signature, the picture does not.
    const QByteArray type = r.header("Content-Type");
    const int at = type.indexOf("boundary=");
    if (at < 0) return xml("<err code=\"4\" msg=\"Filesize was zero\" />", false);
    QByteArray boundary = type.mid(at + 9);
    if (boundary.startsWith('"')) boundary = boundary.mid(1, boundary.size() - 2);
    QList<QPair<QString, QString>> fields;
    QByteArray picture;
    QString fileName;
    QList<QByteArray> partList;
    const QByteArray delimiter = "--" + boundary;
    for (qsizetype from = 0;;) {
        const qsizetype next = r.body.indexOf(delimiter, from);
        if (next < 0) break;
        if (next > from) partList << r.body.mid(from, next - from);
        from = next + delimiter.size();
    }
    for (const QByteArray& part : partList) {
        const int split = part.indexOf("\r\n\r\n");
        if (split < 0) continue;
        const QByteArray head = part.left(split);
        QByteArray value = part.mid(split + 4);
        if (value.endsWith("\r\n")) value.chop(2);
        static const QRegularExpression nameRe(QStringLiteral("name=\"([^\"]*)\"")), fileRe(QStringLiteral("filename=\"([^\"]*)\""));
        const QString name = nameRe.match(QString::fromUtf8(head)).captured(1);
        if (name == "photo") {
            picture = value;
            fileName = fileRe.match(QString::fromUtf8(head)).captured(1);
        } else if (!name.isEmpty()) fields << qMakePair(name, QString::fromUtf8(value));
    }
    QHash<QString, QString> header;
    for (const auto& p : parseOAuthHeader(r.header("Authorization"))) header.insert(p.first, p.second);
    if (!access_.contains(header.value("oauth_token")) || !verify(r, access_.value(header.value("oauth_token")), fields))
        return xml("<err code=\"100\" msg=\"Invalid API Key (Key has invalid format)\" />", false);
    if (picture.isEmpty()) return xml("<err code=\"2\" msg=\"No photo specified\" />", false);
    if (failingUploads.contains(fileName)) return xml("<err code=\"3\" msg=\"General upload failure\" />", false);
    if (refuse.contains("upload"))
        return xml("<err code=\"" + QByteArray::number(refuse.value("upload").first) + "\" msg=\"" +
                       refuse.value("upload").second.toUtf8() + "\" />",
                   false);
    Photo p;
    p.id = QString::number(53000000000LL + ++counter_);
    QString title;
    for (const auto& f : fields)
        if (f.first == "title") title = f.second;
        else if (f.first == "description") p.description = f.second;
    p.title = title.isEmpty() ? QFileInfo(fileName).completeBaseName() : title;
    p.picture = picture;
    p.fileName = fileName;
    photos << p;
    if (unreadableUpload)
        return FakeResponse::text("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<rsp stat=\"ok\">\n<photoid>" +
                                      p.id.toUtf8() + "</pho",
                                  200, "text/xml; charset=utf-8");
    return xml("<photoid>" + p.id.toUtf8() + "</photoid>", true);
}

FakeResponse FakeFlickr::unauthorised(const QByteArray& problem) {
    return FakeResponse::text("oauth_problem=" + problem, 401);
}

std::optional<QHash<QString, QString>> FakeFlickr::verify(const FakeRequest& r, const QString& tokenSecret,
                                                          const QList<QPair<QString, QString>>& fields) const {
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
    for (const auto& f : fields) params.insert(f.first, f.second);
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

// --- Google Geocoding ----------------------------------------------------------------------------
FakeGeocoder::FakeGeocoder(FakeHttpServer& server, QString apiKey) : key_(std::move(apiKey)) {
    server.route("GET", "/maps/api/geocode/json", [this](const FakeRequest& r) {
        if (r.param("key") != key_)
            return FakeResponse::json({{"error_message", "The provided API key is invalid."},
                                       {"results", QJsonArray()}, {"status", "REQUEST_DENIED"}});
        const QString address = r.param("address");
        asked << address;
        if (!places.contains(address)) return FakeResponse::json({{"results", QJsonArray()}, {"status", "ZERO_RESULTS"}});
        const Place& p = places[address];
        const QJsonObject location{{"lat", p.latitude}, {"lng", p.longitude}};
        const QJsonObject result{
            {"formatted_address", p.address},
            {"geometry", QJsonObject{{"location", location}, {"location_type", "APPROXIMATE"}}},
            {"place_id", "ChIJ" + QString::number(qHash(address))},
            {"types", QJsonArray{"locality", "political"}}};
        return FakeResponse::json({{"results", QJsonArray{result}}, {"status", "OK"}});
    });
}

}  // namespace quillon
