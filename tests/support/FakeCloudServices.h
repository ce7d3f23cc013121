#pragma once
// For tests only: stand-ins for the services' sign-in and token endpoints on a FakeHttpServer,
// speaking the real JSON (and, for Flickr, checking every OAuth 1.0a signature). Window tests add
// their API routes to the same server.
#include "platform/net/TokenStore.h"
#include "support/FakeHttpServer.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

namespace quillon {

// One fake for every OAuth 2 family; the paths and answers follow the family's real service.
class FakeOAuth2Provider {
public:
    enum class Family { Google, Microsoft, LinkedIn, Imgur, Facebook };

    FakeOAuth2Provider(FakeHttpServer& server, Family family, QString clientId, QString clientSecret);

    Family family() const { return family_; }
    QString authorizePath() const;
    QString tokenPath() const;

    // What the "user" answers on the authorisation page.
    bool denyNext = false;
    // Scopes the fake grants (Google token-info reports them); empty: what was asked for.
    QStringList grantedScopes;

    // How long an access token lives (its answer's expires_in); after that it is refused, as the
    // real services refuse an expired token.
    int accessLifetimeSeconds = 3599;
    // The access token of the next token answer, as it is (a forged or broken one); empty: a fresh one.
    QString nextAccessToken;
    // How long the token endpoint takes to answer (its work is done at once: a refresh token it
    // rotates is dropped before the answer leaves).
    int tokenDelayMs = 0;
    // Invalidates every access token handed out so far (refresh tokens stay good).
    void expireAccessTokens() { validAccess_.clear(); }
    // Invalidates every refresh token too (the user revoked the grant): a refresh is refused.
    void revokeGrants() {
        validAccess_.clear();
        validRefresh_.clear();
    }
    bool isValidAccessToken(const QString& t) const;
    bool isValidRefreshToken(const QString& t) const { return validRefresh_.contains(t); }
    int issuedCount() const { return issued_; }
    // Refresh-token grants answered (refused ones included).
    int refreshCount() const { return refreshes_; }
    // Hands out an access and a refresh token as a completed sign-in does (for tests that start
    // signed in).
    Tokens grant(const QString& scope = {});
    // PKCE challenge of the last authorisation request (empty without PKCE).
    QString lastChallenge() const { return lastChallenge_; }
    QString lastScope() const { return lastScope_; }

private:
    struct Grant {
        QString redirectUri;
        QString challenge;
        QString scope;
    };
    FakeResponse authorize(const FakeRequest& r);
    FakeResponse token(const FakeRequest& r);
    FakeResponse oauthError(const QString& error, const QString& description, int status = 400) const;
    bool clientOk(const FakeRequest& r) const;
    QJsonObject issue(const QString& scope, bool withRefresh);

    FakeHttpServer& server_;
    Family family_;
    QString clientId_;
    QString clientSecret_;
    QHash<QString, Grant> codes_;
    QHash<QString, QDateTime> validAccess_;  // access token -> when it expires
    QSet<QString> validRefresh_;
    QHash<QString, QString> scopeOf_;  // access token -> scope
    QString lastChallenge_;
    QString lastScope_;
    int issued_ = 0;
    int refreshes_ = 0;
};

// Flickr's OAuth 1.0a endpoints, its REST API (JSON format) over the account below and its upload
// endpoint (multipart, XML answer), each request's signature verified. Pictures are served under
// /pictures/<photo id>/<label>.jpg.
class FakeFlickr {
public:
    FakeFlickr(FakeHttpServer& server, QString consumerKey, QString consumerSecret);

    struct Photo {
        QString id;
        QString title;
        QString description;
        QStringList tags;
        bool located = false;
        double latitude = 0;
        double longitude = 0;
        QList<QPair<QString, QString>> comments;  // author name, text
        QByteArray picture;                        // the "Original" size
        QString fileName;                          // of an uploaded photo
    };
    struct Set {
        QString id;
        QString title;
        QString description;
        QString primary;
        QStringList photoIds;
    };
    QList<Photo> photos;  // the photostream, newest last
    QList<Set> sets;
    QStringList methods;  // the REST methods called, in order
    // Uploads of files with these names fail (stat="fail"); set operations that are refused.
    QStringList failingUploads;
    bool refuseCreateSet = false;
    bool refuseDeleteSet = false;
    int perPage = 0;  // > 0: pages of this size whatever the client asks
    // Refusals on any call: REST method (or "upload") -> Flickr's error code and message, answered
    // with stat=fail (an upload's as <rsp stat="fail"><err .../>) until removed.
    QHash<QString, QPair<int, QString>> refuse;
    // Answers in place of Flickr's on any call: REST method (or "upload") -> this answer (an HTTP
    // 500, a huge refusal), the call not carried out, until removed.
    QHash<QString, FakeResponse> replies;
    // Told of each call (REST method or "upload") as it arrives, before it is carried out: a test
    // presses Cancel from here at the moment a user would.
    std::function<void(const QString&)> onCall;
    bool unreadableUpload = false;  // an upload is stored but answered with XML that breaks off
    int uploadAnswerDelayMs = 0;    // an upload is stored at once but answered this late
    // > 0: lists claim this many pages (and as many items as would fill them); a page past the
    // real end repeats the last one, as Flickr does.
    int claimedPages = 0;
    Photo* photo(const QString& id);
    Set* set(const QString& id);
    // Signs in a token pair that the REST calls accept.
    void grantAccess(const QString& token, const QString& secret) { access_.insert(token, secret); }

    void expireAccessTokens() { access_.clear(); }
    int badSignatures() const { return badSignatures_; }
    QString userId = QStringLiteral("12345678@N00");
    QString userName = QStringLiteral("quill test");

    // Verifies the request's OAuth 1.0a signature with the secrets the fake knows; returns the
    // request's oauth_ parameters, or nothing when the signature is wrong.
    std::optional<QHash<QString, QString>> verify(const FakeRequest& r, const QString& tokenSecret,
                                                  const QList<QPair<QString, QString>>& fields = {}) const;

private:
    FakeResponse unauthorised(const QByteArray& problem);
    FakeResponse api(const QString& method, const std::function<QString(const QString&)>& arg);
    FakeResponse upload(const FakeRequest& r);
    QJsonObject sizesOf(const Photo& p) const;

    FakeHttpServer& server_;
    QString key_;
    QString secret_;
    QHash<QString, QString> requestSecrets_;  // request token -> secret
    QHash<QString, QString> callbacks_;       // request token -> callback
    QHash<QString, QString> verifiers_;       // request token -> verifier
    QHash<QString, QString> access_;          // access token -> secret
    int badSignatures_ = 0;
    int counter_ = 0;
};

// Google's Geocoding API (JSON answers: OK with results, ZERO_RESULTS, REQUEST_DENIED for a wrong
// key) over the places below.
class FakeGeocoder {
public:
    FakeGeocoder(FakeHttpServer& server, QString apiKey);
    struct Place {
        QString address;
        double latitude;
        double longitude;
    };
    QHash<QString, Place> places;  // by the text asked for
    QStringList asked;             // the addresses asked for, in order

private:
    QString key_;
};

}  // namespace quillon
