#pragma once
// The OAuth 2 authorisation-code flow shared by the OAuth 2 services: the authorisation page with
// state (and PKCE S256 where the service takes it), the code exchange and the refresh-token grant.
#include "platform/cloud/CloudService.h"

namespace quillon {

// Where the family gives refresh tokens, an access token that expires during a session is renewed
// below every call (HttpClient's TokenRenewal): a refused renewal raises signInNeeded and the
// call fails with "<service> needs you to sign in again".
class OAuth2Service : public CloudService {
    Q_OBJECT
public:
    void refreshAccess() override;

protected:
    struct Flow {
        QString authorizeUrl;   // real addresses; moved by the family's base_url
        QString tokenUrl;
        bool pkce = false;
        QChar scopeSeparator = ' ';
        FormFields extraAuthParams;
        bool offersRefresh = true;
        bool scopeOnRefresh = false;  // the refresh grant repeats the scopes
    };
    OAuth2Service(QString section, QString displayName, Flow flow, QObject* parent);

    AuthStart beginAuth(const QUrl& callback) override;
    Tokens finishAuth(const QUrlQuery& redirect, const QUrl& callback) override;
    // The scopes asked for at sign-in (the window's, plus what the family needs).
    virtual QStringList requestedScopes() const { return scopes(); }

    // Reads a token answer; keeps the current refresh token when the answer brings none.
    Tokens tokensFrom(const QJsonObject& answer) const;
    // client_id and, when there is one, client_secret.
    FormFields clientFields() const;
    // True when the access token is missing or known to be expired (no need to ask the service).
    bool accessTokenUnusable() const;

    const Flow flow_;

private:
    // A new access token with the refresh token: true when one came; false without a refresh
    // token or when the service refused it. Transport failures throw.
    bool renewAccess();
    // The refresh-token grant's form.
    FormFields refreshForm() const;
    // Takes the service's answer to a refresh grant (or how it failed): true and the new tokens kept
    // when it brought a usable access token; false when the service refused (400/401) or brought
    // none. Other failures are rethrown.
    bool takeRefreshAnswer(const HttpResponse* answer, std::exception_ptr failure);

    QByteArray state_;
    QByteArray verifier_;
};

}  // namespace quillon
