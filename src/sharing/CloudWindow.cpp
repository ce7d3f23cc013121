#include "sharing/CloudWindow.h"

#include "platform/cloud/CloudService.h"
#include "platform/core/Settings.h"
#include "platform/ui/Dialogs.h"
#include "shell/QuillonM.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace quillon {

const QString kNoApplicationKeyMessage =
    QStringLiteral("Please provide a valid application ID for the client component");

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

void setEnabledByName(QWidget* window, const QStringList& names, bool enabled) {
    for (const QString& name : names)
        for (QWidget* w : window->findChildren<QWidget*>(name)) w->setEnabled(enabled);
}

void attachClient(CloudService& client, QWidget* window) {
    client.setOwnerWindow(window);
    QObject::connect(&client, &CloudService::authFailed, window,
                     [window](const QString& text) { Dialogs::instance().error(window, text); });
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

    f.message = new QLabel(window);
    f.message->setObjectName(messageLabelName);
    f.message->setAccessibleName(messageLabelName);
    f.clock = new QLabel(window);
    f.clock->setObjectName(clockLabelName);
    f.clock->setAccessibleName(clockLabelName);
    f.clock->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* status = new QHBoxLayout;
    status->setContentsMargins(8, 2, 8, 4);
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

ConnectStart startConnect(CloudService& client, const QString& tokenFile, QWidget* window, TokenTests tests) {
    client.loadApplicationCredentials();
    if (client.key().isEmpty()) {
        Dialogs::instance().information(window, kNoApplicationKeyMessage);
        return ConnectStart::NoKey;
    }
    loadTokensFrom(client, tokenFile);
    if (client.testTokens()) return ConnectStart::Connected;
    client.refreshAccess();
    if (tests == TokenTests::TestRefreshTest && client.testTokens()) return ConnectStart::Connected;
    client.doAuth();  // returns at once; the tokens arrive by signal
    return ConnectStart::SigningIn;
}

}  // namespace quillon
