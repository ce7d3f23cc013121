#include "platform/cloud/LinkedInService.h"

namespace quillon {

LinkedInService::LinkedInService(QObject* parent)
    : OAuth2Service("linkedin", "LinkedIn",
                    Flow{"https://www.linkedin.com/oauth/v2/authorization",
                         "https://www.linkedin.com/oauth/v2/accessToken",
                         false,
                         ' ',
                         {},
                         true,
                         false},
                    parent) {}

bool LinkedInService::testTokens() {
    if (accessTokenUnusable()) return false;
    FormFields form = clientFields();
    form.append({"token", tokens_.accessToken});
    try {
        const QJsonObject info =
            http().postForm(endpoint("https://www.linkedin.com/oauth/v2/introspectToken"), form).json();
        return info.value("active").toBool();
    } catch (const HttpError& e) {
        if (e.status() == 400 || e.status() == 401) return false;
        throw;
    }
}

void LinkedInService::revoke() {
    FormFields form = clientFields();
    form.append({"token", tokens_.accessToken});
    try {
        http().postForm(endpoint("https://www.linkedin.com/oauth/v2/revoke"), form);
    } catch (const HttpError& e) {
        if (e.status() != 400 && e.status() != 401) throw;
    }
}

}  // namespace quillon
