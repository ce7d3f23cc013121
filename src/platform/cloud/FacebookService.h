#pragma once
// Facebook sign-in (OAuth 2 code flow, Graph API). Facebook gives no refresh token, so
// refreshAccess does nothing; logout removes the application's permissions.
#include "platform/cloud/OAuth2Service.h"

namespace quillon {

// The Graph API version in use: `[facebook] graph_version`, "v26.0" when the setting is empty.
QString facebookGraphVersion();

class FacebookService : public OAuth2Service {
    Q_OBJECT
public:
    explicit FacebookService(QObject* parent = nullptr);
    bool testTokens() override;

    // The Graph API address of `path` ("/me/albums").
    QUrl graphUrl(const QString& path) const;

protected:
    void revoke() override;
};

}  // namespace quillon
