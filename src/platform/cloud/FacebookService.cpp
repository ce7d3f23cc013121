#include "platform/cloud/FacebookService.h"

#include "platform/core/Settings.h"

namespace quillon {

QString facebookGraphVersion() {
    const QString v = Settings::instance().value("facebook", "graph_version").trimmed();
    return v.isEmpty() ? QStringLiteral("v26.0") : v;
}

namespace {
QString graphBase() { return QStringLiteral("https://graph.facebook.com/") + facebookGraphVersion(); }
}  // namespace

FacebookService::FacebookService(QObject* parent)
    : OAuth2Service("facebook", "Facebook",
                    Flow{"https://www.facebook.com/" + facebookGraphVersion() + "/dialog/oauth",
                         graphBase() + "/oauth/access_token", false, ',', {}, false, false},
                    parent) {}

QUrl FacebookService::graphUrl(const QString& path) const { return endpoint(graphBase() + path); }

bool FacebookService::testTokens() {
    if (accessTokenUnusable()) return false;
    QUrl url = graphUrl("/me");
    url.setQuery("fields=id");
    try {
        http().get(url, bearer(tokens_.accessToken));
        return true;
    } catch (const HttpError& e) {
        // OAuthException 190: the token expired, was revoked or never was valid.
        const int code = e.json().value("error").toObject().value("code").toInt();
        if (e.status() == 401 || code == 190) return false;
        throw;
    }
}

void FacebookService::revoke() {
    try {
        http().deleteResource(graphUrl("/me/permissions"), bearer(tokens_.accessToken));
    } catch (const HttpError& e) {
        const int code = e.json().value("error").toObject().value("code").toInt();
        if (e.status() != 401 && code != 190) throw;
    }
}

}  // namespace quillon
