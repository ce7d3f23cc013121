#pragma once
// Microsoft account sign-in for the Live windows: identity platform v2 ("common" authority),
// OAuth 2 with PKCE, offline_access always asked for so a refresh token comes. testTokens asks
// Microsoft Graph for the signed-in user. Microsoft offers no token revocation: logout is local.
#include "platform/cloud/OAuth2Service.h"

namespace quillon {

class MicrosoftService : public OAuth2Service {
    Q_OBJECT
public:
    explicit MicrosoftService(QObject* parent = nullptr);
    bool testTokens() override;

protected:
    QStringList requestedScopes() const override;
};

}  // namespace quillon
