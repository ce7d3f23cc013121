#pragma once
// What the cloud windows share around connecting to their service: the token file's place, the
// callback port settings, the message for a missing application key, the enabling of working
// controls by name, the one connect routine and the caption-toggle connection.
#include "platform/cloud/CloudService.h"

#include <QString>
#include <QStringList>

#include <functional>

class QDialog;
class QLabel;
class QPushButton;
class QWidget;

namespace quillon {

class AuthorizeWindow;

// Shown when a window is asked to connect without an application key.
extern const QString kNoApplicationKeyMessage;

// The filter of the picture file dialogs, and its "Jpg" entry (1-based) for the dialogs that preselect it.
extern const QString kPictureFilter;
constexpr int kPictureFilterJpg = 3;
// A download's chosen path with ".jpg" added when its file name has no ".".
QString withJpgWhenNoDot(const QString& path);

// `name` in the main window's working folder (ROOTPATH + FILE_DELIM + name).
QString workingFolderFile(const QString& name);

// The loopback port of the sign-in redirect: [section] `key`= in Quillon.ini, else `fallback`
// (also for a value that is not a port; 0 means any free port).
quint16 callbackPortSetting(const QString& section, const QString& key, quint16 fallback);

// Points the client's tokens at the ini file `path`, section "tokens", and loads them.
void loadTokensFrom(CloudService& client, const QString& path);

// Runs `read` (stored tokens, an application secret) while a window is being built. A failure never
// leaves the window half built: the window goes on without what it could not read. A secret store
// that cannot be read now says nothing more (the start has told the user why); any other failure
// (a damaged token file) is shown.
void readWhileBuilding(const std::function<void()>& read);

// Enabled := `enabled` on every child of `window` whose object name is in `names`; names without a
// control are passed over.
void setEnabledByName(QWidget* window, const QStringList& names, bool enabled);

// Sets up a window's client: the "Authorize" window over `window`, shown while a sign-in waits
// (its Close cancels the sign-in, as closing `window` does), and a failed sign-in's text shown as
// an error over `window`. Returns the "Authorize" window.
AuthorizeWindow* attachClient(CloudService& client, QWidget* window);

// Runs `disconnect` (the window's DisConnect, without a revoke) when the service refuses to renew
// the sign-in during a session; the call that found it out shows "<service> needs you to sign in
// again" itself.
void whenSignInNeeded(CloudService& client, QWidget* window, const std::function<void()>& disconnect);

// The frame of a photo or video service window: a tool bar with the connect button (at its left,
// or at its right as a corner button), the content area, and a status line with a message label
// at the left (a StatusLabel: a long message ends in "…" and never widens the window) and the
// clock label at the right.
struct CloudWindowFrame {
    QPushButton* connectButton;
    QWidget* content;
    QLabel* message;
    QLabel* clock;
};
CloudWindowFrame buildCloudWindowFrame(QDialog* window, const QString& connectButtonName,
                                       bool connectAtRight, const QString& contentName,
                                       const QString& messageLabelName, const QString& clockLabelName);

// What a window's message label drops when one of its handlers starts.
enum class StatusReset {
    Cancelled,  // only a "Cancelled" left by an earlier wait (other texts, such as list counts, stay)
    Everything  // whatever an earlier handler reported there (a refusal, a notice, a "Cancelled")
};
// `handler` as a slot of a window: guarded, and `label` reset as `reset` says when it starts. A
// handler that runs inside another one of the same label (a list that a handler refills reports
// its row change) leaves the label alone, so what the outer handler reports stays.
std::function<void()> handlerStartingAfresh(QLabel* label, StatusReset reset, std::function<void()> handler);

enum class ConnectStart { NoKey, Connected, SigningIn };

// What a window's connect does, beyond the protocol every window shares.
struct ConnectPlan {
    // Where the tokens come from and whether a refresh is tested again (see ConnectSteps).
    ConnectSteps steps;
    // Without an application key: the message kNoApplicationKeyMessage (true), or the error
    // "Missing application key" (false).
    bool emptyKeyMessage = true;
    // Read the application key and secret from the settings at each connect (false: the window
    // read them when it was created).
    bool readKeyEachTime = true;
    // Runs when the tokens pass the test (not after a sign-in: that arrives by signal).
    std::function<void()> whenConnected;
    // Runs after the test-or-sign-in step, also while the sign-in is still open.
    std::function<void()> afterwards;
    // `afterwards` runs after the empty-key message too.
    bool afterwardsWithoutKey = false;
};

// The one connect routine of the cloud windows: without a key the message (NoKey), else the
// client's connect protocol, whose outcome is Connected or SigningIn (the sign-in returns at once
// and reports by signal); then the plan's steps. A failing service call throws, and nothing after
// it runs.
ConnectStart startConnect(CloudService& client, const ConnectPlan& plan, QWidget* window);

// The connection of a window with one button whose caption toggles between "Connect" and
// "DisConnect" (Google Photos, YouTube, Flickr): the window's flag, the working controls that
// follow it, the caption, and what a close does. The caption, not the flag, decides what a click
// does: "Connect" runs the connect routine and then reads "DisConnect" (also after the empty-key
// message and while the sign-in is open); "DisConnect" clears the tokens, lowers the flag and
// reads "Connect" (the working controls keep their state).
class ConnectionToggle {
public:
    // When a close of the window signs out (revoking where CloudService::signOutAndClear does).
    enum class OnClose {
        Always,                     // every close; a failure is shown
        WhenCaptionDisconnect,      // only while the caption reads "DisConnect"
        WhenConnectedIgnoringErrors, // only while the flag is up; failures ignored
        ClearWhenConnected           // no sign-out: only while the flag is up the tokens are emptied
    };

    ConnectionToggle(QWidget* window, CloudService* client, QPushButton* button, QStringList workingControls,
                     ConnectPlan plan, OnClose onClose);

    bool connected() const { return connected_; }
    // Sets the flag and the working controls' enabled state from it.
    void setConnected(bool on);
    // The button's click.
    void click();
    // The window's close.
    void close();

private:
    // DisConnect: the tokens cleared (no revoke), the flag down, the caption "Connect".
    void disconnect();

    QWidget* window_;
    CloudService* client_;
    QPushButton* button_;
    QStringList controls_;
    ConnectPlan plan_;
    OnClose onClose_;
    bool connected_ = false;
};

}  // namespace quillon
