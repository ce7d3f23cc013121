#pragma once
// The base of every cloud client: application key and secret, the token store, and the connect
// protocol the windows follow (load, test, refresh, sign in, save, clear, log out).
//
// Sign-in (doAuth) returns at once. It listens for the browser's redirect on 127.0.0.1 at the
// callback port, raises authorizationStarted with the service's page (a window may show it while
// the user signs in) and opens that page in the system browser. When the redirect arrives (on the
// main thread, from the event loop) the client checks its state, exchanges it for tokens and raises
// receivedAccessToken, then connected. A sign-in that is cancelled (cancelAuth, a new sign-in,
// clearTokens, logout, the owner closing) raises nothing but authorizationEnded; one that fails
// raises authFailed with a text for the user. The client needs no widgets.
#include "platform/net/HttpClient.h"
#include "platform/net/LoopbackListener.h"
#include "platform/net/TokenStore.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include <memory>

namespace quillon {

// How a connect runs (the windows differ in these).
struct ConnectSteps {
    // The ini file (section "tokens") the tokens are read from; empty: the store stays as it is.
    QString tokenFile;
    // Load the tokens at this connect; false: those loaded when the window was created are used.
    bool loadTokens = true;
    // After a failed first test and a refresh: test again (true), or start the sign-in at once.
    bool testAfterRefresh = true;
};

enum class ConnectResult { Connected, SigningIn };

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
    // The connect protocol of every window: "Missing application key" without a key; else load the
    // tokens (as `steps` say), test them, refresh and (as `steps` say) test again; Connected (and
    // the signal connected) when they pass, else the sign-in starts and returns at once (SigningIn).
    // A failing test, refresh or sign-in start throws.
    ConnectResult connectService(const ConnectSteps& steps = {});
    // Signs out as a window's close does: revokes the tokens at the service when this client holds
    // one and no other client of this run shares its grant, then clears them (also when the revoke
    // failed; its failure is thrown afterwards). Otherwise the tokens are only forgotten locally.
    void signOutAndClear();
    // True when revoking this client's tokens would also end another live client's access.
    virtual bool grantSharedWithOthers() const { return false; }

    void cancelAuth();
    bool isAuthorizing() const;
    // The port the pending sign-in listens on (0 when none).
    quint16 listeningPort() const;

    // The window the client belongs to: closing or hiding it cancels a pending sign-in.
    void setOwnerWindow(QObject* owner);

signals:
    // A sign-in started: the page the user signs in on (opened in the browser too).
    void authorizationStarted(const QString& serviceName, const QUrl& page);
    // The pending sign-in ended: completed, failed or cancelled.
    void authorizationEnded();
    void receivedAccessToken();
    void connected();
    void authFailed(const QString& message);
    // During a session the service refused to renew the access token: the window disconnects
    // (as its DisConnect does). The call that needed the token fails with `message`.
    void signInNeeded(const QString& message);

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

    // False while the connect protocol, a token test or a sign-out runs: their calls take the
    // tokens as they are.
    bool renewalAllowed() const { return renewalHeld_ == 0; }
    // Holds the renewal for its life (a token test holds one).
    struct HoldRenewal {
        explicit HoldRenewal(CloudService& s) : service(s) { ++service.renewalHeld_; }
        ~HoldRenewal() { --service.renewalHeld_; }
        HoldRenewal(const HoldRenewal&) = delete;
        HoldRenewal& operator=(const HoldRenewal&) = delete;
        CloudService& service;
    };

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

    QPointer<QObject> owner_;
    QPointer<LoopbackListener> listener_;
    QUrl pendingCallback_;
    quint64 generation_ = 0;
    int renewalHeld_ = 0;
};

}  // namespace quillon
