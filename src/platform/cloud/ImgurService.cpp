#include "platform/cloud/ImgurService.h"

namespace quillon {

ImgurService::ImgurService(QObject* parent)
    : OAuth2Service("imgur", "Imgur",
                    Flow{"https://api.imgur.com/oauth2/authorize", "https://api.imgur.com/oauth2/token", false,
                         ' ', {}, true, false},
                    parent) {}

bool ImgurService::testTokens() {
    if (accessTokenUnusable()) return false;
    const HoldRenewal hold(*this);  // the test asks about this token, not a renewed one
    try {
        http().get(endpoint("https://api.imgur.com/3/account/me"), bearer(tokens_.accessToken));
        return true;
    } catch (const HttpError& e) {
        if (e.status() == 401 || e.status() == 403) return false;
        throw;
    }
}

}  // namespace quillon
