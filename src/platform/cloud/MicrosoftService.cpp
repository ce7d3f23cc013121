#include "platform/cloud/MicrosoftService.h"

namespace quillon {

MicrosoftService::MicrosoftService(QObject* parent)
    : OAuth2Service("microsoft", "Microsoft",
                    Flow{"https://login.microsoftonline.com/common/oauth2/v2.0/authorize",
                         "https://login.microsoftonline.com/common/oauth2/v2.0/token",
                         true,
                         ' ',
                         {{"response_mode", "query"}},
                         true,
                         true},
                    parent) {}

QStringList MicrosoftService::requestedScopes() const {
    QStringList s = scopes();
    if (!s.contains("offline_access")) s.append("offline_access");
    return s;
}

bool MicrosoftService::testTokens() {
    if (accessTokenUnusable()) return false;
    try {
        http().get(endpoint("https://graph.microsoft.com/v1.0/me"), bearer(tokens_.accessToken));
        return true;
    } catch (const HttpError& e) {
        if (e.status() == 401) return false;
        throw;
    }
}

}  // namespace quillon
