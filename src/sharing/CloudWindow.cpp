#include "sharing/CloudWindow.h"

#include "platform/cloud/CloudService.h"
#include "platform/core/Settings.h"
#include "platform/ui/Dialogs.h"
#include "shell/QuillonM.h"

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

}  // namespace quillon
