#pragma once
// The base of every cloud client: application key and secret, the token store, and the connect
// protocol the windows follow (load, test, refresh, sign in, save, clear, log out).
//
// Sign-in (doAuth) returns at once. It listens for the browser's redirect on 127.0.0.1 at the
// callback port, shows the "Authorize" window and opens the service's page in the system browser.
// When the redirect arrives (on the main thread, from the event loop) the client checks its state,
// exchanges it for tokens and raises receivedAccessToken, then connected. A sign-in that is
// cancelled (Close in the "Authorize" window, a new sign-in, clearTokens, logout, the owner window
// closing) raises nothing; one that fails raises authFailed with a text for the user.
#include "platform/net/AuthorizeWindow.h"
#include "platform/net/HttpClient.h"
#include "platform/net/LoopbackListener.h"
#include "platform/net/TokenStore.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include <memory>

class QWidget;

namespace quillon {

class CloudService : public QObject {
    Q_OBJECT
public:
    ~CloudService() override;

    // The settings section of the service family ("google") and its name for the user ("Google").
    QString section() const { return section_; }
    QString displayName() const { return displayName_; }

    QString key() const { return key_; }
    void setKey(const QString& key) { key_ = key; }
    QString secret() const { return secret_; }
    void setSecret(const QString& secret) { secret_ = secret; }
    // Key from Quillon.ini ([section] key=), secret from the secret store ("section/secret").
    void loadApplicationCredentials();

    // The loopback port of the redirect (0: any free port) and whether the address ends in "/".
    void setCallback(quint16 port, bool trailingSlash);
    quint16 callbackPort() const { return callbackPort_; }
    QStringList scopes() const { return scopes_; }
    void setScopes(const QStringList& scopes) { scopes_ = scopes; }

    // Where loadTokens/saveTokens read and write (file path, section, location).
    TokenStore& persistTokens() { return store_; }
    const Tokens& tokens() const { return tokens_; }
    void setTokens(const Tokens& tokens) { tokens_ = tokens; }

    HttpClient& http() { return http_; }
    // Logs every request of this client to "Quillon <service>.log" in the log folder ([net]
    // log_folder, else the user's Documents folder), tokens, codes and secrets redacted.
    void setLogging(bool on);
    bool logging() const { return !http_.logFile().isEmpty(); }

    // The tokens of the store's file and section; none (and no error) when the file or keys are missing.
    void loadTokens();
    void saveTokens();
    // Cancels a pending sign-in, empties the tokens and writes the empty values.
    void clearTokens();
    // True when the service still accepts the access token. False with no token or a refused one;
    // throws on transport failures and unexpected answers.
    virtual bool testTokens() = 0;
    // Tries for a new access token with the refresh token. No refresh token, or one the service
    // refuses, is a silent no-op; transport failures throw. Services without refresh do nothing.
    virtual void refreshAccess() {}
    // Ends the sign-in at the service where it offers that (revokes the token), then forgets the
    // tokens in memory. Without a token it does nothing at all.
    void logout();
    // Starts a sign-in and returns at once (see above). Throws when the key is missing, the callback
    // port is taken or the browser cannot be started.
    void doAuth();
    // The whole protocol: "Missing application key" without a key, else load, test, refresh and test
    // again; connected when they pass, a sign-in when they still fail.
    void connectService();

    void cancelAuth();
    bool isAuthorizing() const;
    // The port the pending sign-in listens on (0 when none).
    quint16 listeningPort() const;

    // The window the client belongs to: the "Authorize" window opens over it, and closing or hiding
    // it cancels a pending sign-in.
    void setOwnerWindow(QWidget* owner);
    // The "Authorize" window (created at the first sign-in; null before).
    AuthorizeWindow* authorizeWindow() const { return window_; }

signals:
    void receivedAccessToken();
    void connected();
    void authFailed(const QString& message);

protected:
    CloudService(QString section, QString displayName, QObject* parent);

    struct AuthStart {
        QUrl page;           // the service's authorisation page
        QString stateName;   // the redirect parameter that must come back unchanged
        QString stateValue;
    };
    // Prepares a sign-in whose redirect comes to `callback`; may call the service.
    virtual AuthStart beginAuth(const QUrl& callback) = 0;
    // Turns the redirect's parameters into tokens (calls the service); throws on failure.
    virtual Tokens finishAuth(const QUrlQuery& redirect, const QUrl& callback) = 0;
    // Revokes the current tokens at the service, where it offers that.
    virtual void revoke() {}

    // Throws "Missing application key" when the key is empty.
    void requireKey() const;
    // `realUrl` moved to the configured base address of this service family.
    QUrl endpoint(const QString& realUrl) const;
    bool eventFilter(QObject* watched, QEvent* event) override;

    Tokens tokens_;

private:
    void onRedirect(const QUrlQuery& query);

    QString section_;
    QString displayName_;
    QString key_;
    QString secret_;
    quint16 callbackPort_ = 0;
    bool trailingSlash_ = true;
    QStringList scopes_;
    TokenStore store_;
    HttpClient http_;

    QPointer<QWidget> owner_;
    QPointer<AuthorizeWindow> window_;
    QPointer<LoopbackListener> listener_;
    QUrl pendingCallback_;
    quint64 generation_ = 0;
};

}  // namespace quillon
