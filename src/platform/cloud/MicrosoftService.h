#pragma once
// Microsoft account sign-in for the Live windows: identity platform v2 ("common" authority),
// OAuth 2 with PKCE, offline_access always asked for so a refresh token comes. testTokens asks
// Microsoft Graph for the signed-in user. Microsoft offers no token revocation: logout is local.
// The Graph clients build on it: addresses under /v1.0 and the collection paging of Graph.
#include "platform/cloud/OAuth2Service.h"

#include <QJsonObject>

#include <functional>

namespace quillon {

class MicrosoftService : public OAuth2Service {
    Q_OBJECT
public:
    explicit MicrosoftService(QObject* parent = nullptr);
    bool testTokens() override;
    // What the last collection read has to tell the user; empty when it read every page.
    QString pagingNotice() const { return pagingNotice_; }

protected:
    QStringList requestedScopes() const override;

    // https://graph.microsoft.com/v1.0 + `encodedPath` (already percent-encoded where it holds
    // IDs), with the query, moved to the configured base address.
    QUrl graphUrl(const QString& encodedPath, const FormFields& query = {}) const;
    // The bearer token header plus `extra`.
    HttpHeaders graphHeaders(const HttpHeaders& extra = {}) const;
    // Reads a collection: every page from `first` on, following @odata.nextLink to the end; each
    // element of every page's "value" goes to `each`. A next link that leaves the Graph address
    // is refused (the token is never sent elsewhere). A next link followed before ends the read
    // with what it has, and pagingNotice() says so.
    void readAllPages(const QUrl& first, const std::function<void(const QJsonObject&)>& each,
                      const HttpHeaders& extra = {});

private:
    QString pagingNotice_;
};

// Percent-encodes an ID for a path segment.
QString graphPathId(const QString& id);

}  // namespace quillon
