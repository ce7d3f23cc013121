#pragma once
// What the cloud windows share around connecting to their service: the token file's place, the
// callback port settings, the message for a missing application key and the enabling of working
// controls by name.
#include <QString>
#include <QStringList>

class QWidget;

namespace quillon {

class CloudService;

// Shown when a window is asked to connect without an application key.
extern const QString kNoApplicationKeyMessage;

// `name` in the main window's working folder (ROOTPATH + FILE_DELIM + name).
QString workingFolderFile(const QString& name);

// The loopback port of the sign-in redirect: [section] `key`= in Quillon.ini, else `fallback`
// (also for a value that is not a port; 0 means any free port).
quint16 callbackPortSetting(const QString& section, const QString& key, quint16 fallback);

// Points the client's tokens at the ini file `path`, section "tokens", and loads them.
void loadTokensFrom(CloudService& client, const QString& path);

// Enabled := `enabled` on every child of `window` whose object name is in `names`; names without a
// control are passed over.
void setEnabledByName(QWidget* window, const QStringList& names, bool enabled);

// Sets up a window's client: the "Authorize" window over `window` (closing `window` cancels a
// pending sign-in) and a failed sign-in's text shown as an error over it.
void attachClient(CloudService& client, QWidget* window);

}  // namespace quillon
