#pragma once
// Imgur sign-in (OAuth 2). testTokens reads the signed-in account; Imgur offers no revocation, so
// logout is local.
#include "platform/cloud/OAuth2Service.h"

namespace quillon {

class ImgurService : public OAuth2Service {
    Q_OBJECT
public:
    explicit ImgurService(QObject* parent = nullptr);
    bool testTokens() override;
};

}  // namespace quillon
