/*
 * Keeps a process-wide list of live GoogleService objects: the constructor adds each one and the
 * destructor removes it, so grantSharedWithOthers can ask whether another client holds a token.
 * Also sets up Google's OAuth flow, checks tokens at the token-info endpoint and revokes them.
 */
#include "platform/cloud/GoogleService.h"

#include <QList>

namespace quillon {

namespace {
// A function-local static, so the list exists before the first constructor runs; it holds pointers
// it does not own.
QList<const GoogleService*>& liveClients() {
    static QList<const GoogleService*> clients;
    return clients;
}
}  // namespace

GoogleService::~GoogleService() { liveClients().removeAll(this); }

bool GoogleService::grantSharedWithOthers() const {
    for (const GoogleService* other : liveClients())
        if (other != this && (!other->tokens().accessToken.isEmpty() || !other->tokens().refreshToken.isEmpty()))
            return true;
    return false;
}

GoogleService::GoogleService(QObject* parent)
    : OAuth2Service("google", "Google",
                    Flow{"https://accounts.google.com/o/oauth2/v2/auth",
                         "https://oauth2.googleapis.com/token",
                         true,
                         ' ',
                         {{"access_type", "offline"}, {"prompt", "consent"}},
                         true,
                         false},
                    parent) {
    liveClients().append(this);
}

bool GoogleService::testTokens() {
    // Only a 400 or 401 means an invalid token and gives false; other HTTP errors propagate.
    if (accessTokenUnusable()) return false;
    QJsonObject info;
    try {
        // POSTed, so the token never appears in an address.
        info = http().postForm(endpoint("https://oauth2.googleapis.com/tokeninfo"),
                               {{"access_token", tokens_.accessToken}})
                   .json();
    } catch (const HttpError& e) {
        if (e.status() == 400 || e.status() == 401) return false;  // invalid_token
        throw;
    }
    const QString audience = info.value("aud").toString();
    // The audience and expiry are checked only when present; every requested scope must be
    // granted, e.g. granted "a b" against scopes {a, c} fails.
    if (!audience.isEmpty() && audience != key()) return false;
    if (info.value("expires_in").toVariant().toLongLong() <= 0 && info.contains("expires_in")) return false;
    const QStringList granted = info.value("scope").toString().split(' ', Qt::SkipEmptyParts);
    for (const QString& s : scopes())
        if (!granted.contains(s)) return false;
    return true;
}

void GoogleService::revoke() {
    // The refresh token is preferred, falling back to the access token when there is none.
    const QString token = tokens_.refreshToken.isEmpty() ? tokens_.accessToken : tokens_.refreshToken;
    try {
        http().postForm(endpoint("https://oauth2.googleapis.com/revoke"), {{"token", token}});
    } catch (const HttpError& e) {
        if (e.status() != 400 && e.status() != 401) throw;  // already invalid: nothing to end
    }
}

}  // namespace quillon
