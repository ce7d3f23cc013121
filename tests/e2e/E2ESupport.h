#pragma once
// Copies of the real program in their own processes on a virtual display, driven from outside as a
// user would: through accessibility (a private session bus with the accessibility bus on it) and
// through the display itself (what a window manager sends).
#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillon::test {

// A helper program, ended when the object goes.
struct Helper {
    QProcess process;
    ~Helper();
    QString line(int timeoutMs = 10'000);
};

// A virtual display and a private session bus with the accessibility bus on it.
class Desktop {
public:
    // False, with what is missing in `why`, when the tools are not installed.
    bool start(QString* why);
    QProcessEnvironment environment() const { return env_; }
    QString display() const { return env_.value("DISPLAY"); }

private:
    static bool fail(QString* why, const QString& missing);
    static constexpr const char* kLauncher = "/usr/libexec/at-spi-bus-launcher";
    // Declared in start order, so they end in the reverse order.
    Helper xvfb_;
    Helper bus_;
    Helper launcher_;
    QProcessEnvironment env_;
};

// The real program in a working folder of its own, with its own settings and secret file. Its
// settings are the loopback tethering scope plus `tethering` (more lines of that section).
class Copy {
public:
    Copy(const Desktop& desktop, const QString& folder, const QString& tethering = {});
    ~Copy();
    // Sets (or, with no value, removes) a variable of the copy's environment before its start.
    void setEnvironment(const QString& name, const QString& value = {});
    void start();
    bool running() const { return process_.state() == QProcess::Running; }
    qint64 pid() const { return process_.processId(); }
    void kill();
    // True when the program ended by itself within `timeoutMs`, with exit code 0.
    bool endsCleanly(int timeoutMs);
    // Runs the accessibility driver against this copy; its output lines, or nullopt on failure.
    std::optional<QStringList> drive(const QStringList& command);
    // The entries of the copy's user list, once they equal `expected` (or the last ones seen).
    QStringList usersOnce(const QStringList& expected, int timeoutMs = 15'000);

    // Waits until a window of this copy titled `title` shows on the display.
    bool windowShows(const QString& title, int timeoutMs = 20'000) const;
    // Asks the window titled `title` to close, as a window manager's close button does
    // (WM_DELETE_WINDOW). False when there is no such window.
    bool closeWindow(const QString& title) const;
    // The titles of the copy's windows on the display.
    QStringList windowTitles() const;

private:
    QString display_;
    QProcess process_;
};

}  // namespace quillon::test
