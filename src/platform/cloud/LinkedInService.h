#pragma once
// LinkedIn sign-in (OAuth 2). testTokens uses LinkedIn's token introspection; logout revokes the
// token. LinkedIn hands out refresh tokens only to some applications: without one, refreshAccess
// does nothing.
#include "platform/cloud/OAuth2Service.h"

namespace quillon {

class LinkedInService : public OAuth2Service {
    Q_OBJECT
public:
    explicit LinkedInService(QObject* parent = nullptr);
    bool testTokens() override;

protected:
    void revoke() override;
};

}  // namespace quillon
