#include "platform/cloud/CloudService.h"

#include "platform/net/Browser.h"
#include "platform/net/LoopbackListener.h"
#include "platform/net/ServiceSettings.h"

#include <QDir>
#include <QEvent>

#include <exception>
#include <stdexcept>

namespace quillon {

CloudService::CloudService(QString section, QString displayName, QObject* parent)
    : QObject(parent),
      section_(std::move(section)),
      displayName_(std::move(displayName)),
      store_(section_),
      http_(displayName_) {}

CloudService::~CloudService() { cancelAuth(); }

void CloudService::loadApplicationCredentials() {
    key_ = applicationKey(section_);
    secret_ = applicationSecret(section_);
}

void CloudService::setCallback(quint16 port, bool trailingSlash) {
    callbackPort_ = port;
    trailingSlash_ = trailingSlash;
}

void CloudService::setLogging(bool on) {
    if (!on) {
        http_.setLogFile({});
        return;
    }
    const QString folder = logFolder();
    QDir().mkpath(folder);
    http_.setLogFile(QDir(folder).filePath(QStringLiteral("Quillon %1.log").arg(displayName_)));
}

void CloudService::loadTokens() { tokens_ = store_.load(); }

void CloudService::saveTokens() { store_.save(tokens_); }

void CloudService::clearTokens() {
    cancelAuth();
    tokens_ = Tokens{};
    store_.clear();
}

void CloudService::logout() {
    cancelAuth();
    if (tokens_.isEmpty()) return;
    const HoldRenewal hold(*this);
    struct Forget {
        Tokens& t;
        ~Forget() { t = Tokens{}; }
    } forget{tokens_};
    revoke();
}

void CloudService::requireKey() const {
    if (key_.trimmed().isEmpty()) throw std::runtime_error("Missing application key");
}

QUrl CloudService::endpoint(const QString& realUrl) const { return serviceUrl(section_, realUrl); }

ConnectResult CloudService::connectService(const ConnectSteps& steps) {
    requireKey();
    if (!steps.tokenFile.isEmpty()) {
        store_.setLocation(TokenStore::Location::IniFile);
        store_.setKey(steps.tokenFile);
        store_.setSection(QStringLiteral("tokens"));
    }
    if (steps.loadTokens) loadTokens();
    const HoldRenewal hold(*this);
    bool valid = testTokens();
    if (!valid) {
        refreshAccess();
        if (steps.testAfterRefresh) valid = testTokens();
    }
    if (valid) {
        emit connected();
        return ConnectResult::Connected;
    }
    doAuth();  // returns at once; the tokens arrive by signal
    return ConnectResult::SigningIn;
}

void CloudService::signOutAndClear() {
    std::exception_ptr failure;
    const bool holdsToken = !tokens_.accessToken.isEmpty() || !tokens_.refreshToken.isEmpty();
    if (holdsToken && !grantSharedWithOthers()) {
        try {
            logout();  // revokes, then forgets the tokens in memory
        } catch (...) {
            failure = std::current_exception();
        }
    }
    clearTokens();
    if (failure) std::rethrow_exception(failure);
}

void CloudService::doAuth() {
    cancelAuth();
    requireKey();
    auto listener = std::make_unique<LoopbackListener>(this);
    listener->listen(callbackPort_, displayName_);
    const QUrl callback = listener->callbackUrl(trailingSlash_);
    const AuthStart start = beginAuth(callback);
    listener->expect(start.stateName, start.stateValue);
    connect(listener.get(), &LoopbackListener::redirected, this, &CloudService::onRedirect);
    listener_ = listener.release();
    pendingCallback_ = callback;
    ++generation_;

    emit authorizationStarted(displayName_, start.page);
    try {
        openInBrowser(start.page);
    } catch (...) {
        cancelAuth();
        throw;
    }
}

void CloudService::cancelAuth() {
    ++generation_;
    if (!listener_) return;
    listener_->close();
    listener_->deleteLater();
    listener_ = nullptr;
    emit authorizationEnded();
}

bool CloudService::isAuthorizing() const { return listener_ && listener_->isListening(); }

quint16 CloudService::listeningPort() const { return isAuthorizing() ? listener_->port() : 0; }

void CloudService::setOwnerWindow(QObject* owner) {
    if (owner_) owner_->removeEventFilter(this);
    owner_ = owner;
    if (owner_) owner_->installEventFilter(this);
}

bool CloudService::eventFilter(QObject* watched, QEvent* event) {
    if (watched == owner_ && (event->type() == QEvent::Close ||
                              (event->type() == QEvent::Hide && !event->spontaneous())))
        cancelAuth();
    return QObject::eventFilter(watched, event);
}

void CloudService::onRedirect(const QUrlQuery& query) {
    if (sender() != listener_) return;  // a cancelled sign-in
    const QUrl callback = pendingCallback_;
    cancelAuth();
    const quint64 mine = generation_;

    const QString error = query.queryItemValue("error", QUrl::FullyDecoded);
    if (!error.isEmpty() || query.hasQueryItem("error_code")) {
        QString why = query.queryItemValue("error_description", QUrl::FullyDecoded);
        if (why.isEmpty()) why = error.isEmpty() ? query.queryItemValue("error_message", QUrl::FullyDecoded) : error;
        emit authFailed(QStringLiteral("The sign-in to %1 was not completed: %2").arg(displayName_, why));
        return;
    }
    Tokens received;
    try {
        received = finishAuth(query, callback);
    } catch (const std::exception& e) {
        if (mine == generation_) emit authFailed(QString::fromUtf8(e.what()));
        return;
    }
    if (mine != generation_) return;  // cancelled while the tokens were being fetched
    tokens_ = received;
    emit receivedAccessToken();
    emit connected();
}

}  // namespace quillon
