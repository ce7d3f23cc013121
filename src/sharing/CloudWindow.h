#pragma once
// What the cloud windows share around connecting to their service: the token file's place, the
// callback port settings, the message for a missing application key and the enabling of working
// controls by name.
#include <QString>
#include <QStringList>

class QDialog;
class QLabel;
class QPushButton;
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

// The frame of a photo or video service window: a tool bar with the connect button (at its left,
// or at its right as a corner button), the content area, and a status line with a message label
// at the left and the clock label at the right.
struct CloudWindowFrame {
    QPushButton* connectButton;
    QWidget* content;
    QLabel* message;
    QLabel* clock;
};
CloudWindowFrame buildCloudWindowFrame(QDialog* window, const QString& connectButtonName,
                                       bool connectAtRight, const QString& contentName,
                                       const QString& messageLabelName, const QString& clockLabelName);

enum class ConnectStart { NoKey, Connected, SigningIn };

// How the stored tokens are tried before a sign-in: tested, refreshed and tested again
// (TestRefreshTest); or tested once and, when that fails, refreshed and signed in without a second
// test (FirstOnly).
enum class TokenTests { TestRefreshTest, FirstOnly };

// The connect protocol the cloud windows share. Without an application key the message is shown
// (NoKey). Otherwise the stored tokens of `tokenFile` are loaded and tested, refreshed and tested
// again when they fail (Connected; with FirstOnly only the first test counts); when they still fail
// the sign-in starts, which returns at once
// and reports by signal (SigningIn).
ConnectStart startConnect(CloudService& client, const QString& tokenFile, QWidget* window,
                          TokenTests tests = TokenTests::TestRefreshTest);

}  // namespace quillon
