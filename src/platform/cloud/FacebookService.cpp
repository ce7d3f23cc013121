#include "platform/cloud/FacebookService.h"

namespace quillon {

namespace {
const QString kGraph = QStringLiteral("https://graph.facebook.com/v21.0");
}

FacebookService::FacebookService(QObject* parent)
    : OAuth2Service("facebook", "Facebook",
                    Flow{"https://www.facebook.com/v21.0/dialog/oauth", kGraph + "/oauth/access_token", false,
                         ',', {}, false, false},
                    parent) {}

QUrl FacebookService::graphUrl(const QString& path) const { return endpoint(kGraph + path); }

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
