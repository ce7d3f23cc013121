#pragma once
// Google sign-in, shared by every Google window (Photos, YouTube, Calendar, Contacts, Mail): one
// application key and secret ([google] key=, secret store "google/secret"), OAuth 2 with PKCE,
// offline access for a refresh token. testTokens asks the token-info endpoint and also checks that
// the token was issued to this application and carries every scope this client asks for (the
// Google windows share token files with different scopes).
#include "platform/cloud/OAuth2Service.h"

namespace quillon {

class GoogleService : public OAuth2Service {
    Q_OBJECT
public:
    explicit GoogleService(QObject* parent = nullptr);
    ~GoogleService() override;
    bool testTokens() override;
    // Every Google client of this run uses one application key, so Google's revocation of one
    // client's tokens ends the grant of all: true when another live Google client holds a token.
    bool grantSharedWithOthers() const override;

protected:
    void revoke() override;
};

}  // namespace quillon
