#include "sharing/CloudWindow.h"

#include "platform/cloud/CloudService.h"
#include "platform/core/Settings.h"
#include "platform/secrets/SecretStore.h"
#include "platform/ui/AuthorizeWindow.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ErrorGuard.h"
#include "platform/ui/StatusLabel.h"
#include "shell/QuillonM.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <QWidget>

namespace quillon {

const QString kNoApplicationKeyMessage =
    QStringLiteral("Please provide a valid application ID for the client component");

const QString kPictureFilter = QStringLiteral(
    "Bitmap | *.bmp;|Icon | *.ico;|Jpg | *.jpg;|Jpeg | *.jpeg;|Png | *.png;|Gif | *.gif;|Tif | *.tif;|Wmf | "
    "*.wmf;|All Files | *.bmp;*.ico;*.jpg;*.jpeg;*.png;*.gif;*.tif;*.wmf");

QString withJpgWhenNoDot(const QString& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return path.mid(slash + 1).contains('.') ? path : path + ".jpg";
}

QString workingFolderFile(const QString& name) { return Quillon1->ROOTPATH + Quillon1->FILE_DELIM + name; }

quint16 callbackPortSetting(const QString& section, const QString& key, quint16 fallback) {
    const int port = Settings::instance().intValue(section, key, fallback);
    return port >= 0 && port <= 65535 ? quint16(port) : fallback;
}

void loadTokensFrom(CloudService& client, const QString& path) {
    TokenStore& store = client.persistTokens();
    store.setLocation(TokenStore::Location::IniFile);
    store.setKey(path);
    store.setSection(QStringLiteral("tokens"));
    client.loadTokens();
}

void readWhileBuilding(const std::function<void()>& read) {
    try {
        read();
    } catch (const std::exception&) {
        if (SecretStore::instance().unavailableReason().isEmpty()) showCurrentException();
    }
}

void setEnabledByName(QWidget* window, const QStringList& names, bool enabled) {
    for (const QString& name : names)
        for (QWidget* w : window->findChildren<QWidget*>(name)) w->setEnabled(enabled);
}

AuthorizeWindow* attachClient(CloudService& client, QWidget* window) {
    client.setOwnerWindow(window);
    auto* authorize = new AuthorizeWindow(window);
    QObject::connect(&client, &CloudService::authorizationStarted, authorize, &AuthorizeWindow::showFor);
    QObject::connect(&client, &CloudService::authorizationEnded, authorize, &AuthorizeWindow::dismiss);
    QObject::connect(authorize, &AuthorizeWindow::cancelled, &client, &CloudService::cancelAuth);
    QObject::connect(&client, &CloudService::authFailed, window,
                     [window](const QString& text) { Dialogs::instance().error(window, text); });
    return authorize;
}

void whenSignInNeeded(CloudService& client, QWidget* window, const std::function<void()>& disconnect) {
    QObject::connect(&client, &CloudService::signInNeeded, window, disconnect);
}

CloudWindowFrame buildCloudWindowFrame(QDialog* window, const QString& connectButtonName,
                                       bool connectAtRight, const QString& contentName,
                                       const QString& messageLabelName, const QString& clockLabelName) {
    CloudWindowFrame f{};
    auto* toolBar = new QWidget(window);
    toolBar->setObjectName("ToolBar1");
    f.connectButton = new QPushButton(QStringLiteral("Connect"), toolBar);
    f.connectButton->setObjectName(connectButtonName);
    auto* tools = new QHBoxLayout(toolBar);
    tools->setContentsMargins(6, 6, 6, 6);
    if (connectAtRight) tools->addStretch();
    tools->addWidget(f.connectButton);
    if (!connectAtRight) tools->addStretch();

    f.content = new QWidget(window);
    f.content->setObjectName(contentName);

    f.message = new StatusLabel(window);
    f.message->setObjectName(messageLabelName);
    f.clock = new QLabel(window);
    f.clock->setObjectName(clockLabelName);
    f.clock->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* status = new QHBoxLayout;
    status->setContentsMargins(8, 2, 8, 4);
    status->setSpacing(12);  // a message cut with "…" keeps clear of the clock
    status->addWidget(f.message, 1);
    status->addWidget(f.clock);

    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(f.content, 1);
    layout->addLayout(status);
    return f;
}

std::function<void()> handlerStartingAfresh(QLabel* label, StatusReset reset, std::function<void()> handler) {
    // How many handlers of this label run now (shared by every handler wrapped for it).
    static const char* const kRunning = "quillonHandlersRunning";
    return guarded([label = QPointer<QLabel>(label), reset, handler = std::move(handler)] {
        if (!label) return handler();
        const int running = label->property(kRunning).toInt();
        if (running == 0) {
            if (reset == StatusReset::Everything) label->clear();
            else clearCancelled(label.data());
        }
        label->setProperty(kRunning, running + 1);
        const auto done = qScopeGuard([&] {
            if (label) label->setProperty(kRunning, running);
        });
        handler();
    });
}

ConnectStart startConnect(CloudService& client, const ConnectPlan& plan, QWidget* window) {
    if (plan.readKeyEachTime) client.loadApplicationCredentials();
    if (plan.emptyKeyMessage && client.key().trimmed().isEmpty()) {
        Dialogs::instance().information(window, kNoApplicationKeyMessage);
        if (plan.afterwardsWithoutKey && plan.afterwards) plan.afterwards();
        return ConnectStart::NoKey;
    }
    const ConnectResult result = client.connectService(plan.steps);
    if (result == ConnectResult::Connected && plan.whenConnected) plan.whenConnected();
    if (plan.afterwards) plan.afterwards();
    return result == ConnectResult::Connected ? ConnectStart::Connected : ConnectStart::SigningIn;
}

ConnectionToggle::ConnectionToggle(QWidget* window, CloudService* client, QPushButton* button,
                                   QStringList workingControls, ConnectPlan plan, OnClose onClose)
    : window_(window),
      client_(client),
      button_(button),
      controls_(std::move(workingControls)),
      plan_(std::move(plan)),
      onClose_(onClose) {
    const auto connected = std::move(plan_.whenConnected);
    plan_.whenConnected = [this, connected] {
        setConnected(true);
        if (connected) connected();
    };
    const auto afterwards = std::move(plan_.afterwards);
    plan_.afterwards = [this, afterwards] {
        button_->setText(QStringLiteral("DisConnect"));
        if (afterwards) afterwards();
    };
    plan_.afterwardsWithoutKey = true;
    // A session whose sign-in the service no longer renews ends as DisConnect ends it.
    whenSignInNeeded(*client_, window_, [this] { disconnect(); });
}

void ConnectionToggle::disconnect() {
    client_->clearTokens();
    connected_ = false;
    button_->setText(QStringLiteral("Connect"));
}

void ConnectionToggle::setConnected(bool on) {
    connected_ = on;
    setEnabledByName(window_, controls_, on);
}

void ConnectionToggle::click() {
    if (button_->text() != QLatin1String("Connect")) return disconnect();
    startConnect(*client_, plan_, window_);
}

void ConnectionToggle::close() {
    switch (onClose_) {
    case OnClose::Always:
        break;
    case OnClose::WhenCaptionDisconnect:
        if (button_->text() != QLatin1String("DisConnect")) return;
        break;
    case OnClose::WhenConnectedIgnoringErrors:
        if (connected_) {
            try {
                client_->signOutAndClear();
            } catch (const std::exception&) {
                // Signing out is best effort when this window closes.
            }
        }
        button_->setText(QStringLiteral("Connect"));
        connected_ = false;
        return;
    case OnClose::ClearWhenConnected:
        if (connected_) client_->clearTokens();
        connected_ = false;
        button_->setText(QStringLiteral("Connect"));
        return;
    }
    button_->setText(QStringLiteral("Connect"));
    connected_ = false;
    client_->signOutAndClear();
}

}  // namespace quillon
