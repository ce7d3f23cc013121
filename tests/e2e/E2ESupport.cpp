#include "E2ESupport.h"

#include "platform/core/BlockingWait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace quillon::test {

Helper::~Helper() {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

QString Helper::line(int timeoutMs) {
    waitUntil([&] { return process.canReadLine() || process.state() == QProcess::NotRunning; }, timeoutMs);
    return QString::fromLatin1(process.readLine()).trimmed();
}

bool Desktop::start(QString* why) {
    for (const char* tool : {"Xvfb", "dbus-daemon"})
        if (QStandardPaths::findExecutable(tool).isEmpty()) return fail(why, tool);
    if (!QFileInfo::exists(kLauncher)) return fail(why, kLauncher);
    QProcess probe;
    probe.start("/usr/bin/python3", {"-c", "import pyatspi"});
    if (!probe.waitForFinished(10'000) || probe.exitCode() != 0) return fail(why, "python3-pyatspi");

    xvfb_.process.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    const QString display = xvfb_.line();
    if (display.isEmpty()) return fail(why, "a running Xvfb");
    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert("DISPLAY", ":" + display);
    bus_.process.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    const QString address = bus_.line();
    if (address.isEmpty()) return fail(why, "a session bus");
    env_.insert("DBUS_SESSION_BUS_ADDRESS", address);
    launcher_.process.setProcessEnvironment(env_);
    launcher_.process.start(kLauncher, {"--launch-immediately"});
    if (!launcher_.process.waitForStarted()) return fail(why, "the accessibility bus");
    return true;
}

bool Desktop::fail(QString* why, const QString& missing) {
    *why = "needs " + missing;
    return false;
}

Copy::Copy(const Desktop& desktop, const QString& folder, const QString& tethering) : display_(desktop.display()) {
    QDir().mkpath(folder);
    QFile ini(folder + "/Quillon.ini");
    ini.open(QIODevice::WriteOnly);
    ini.write(("[tethering]\nscope=loopback\n" + tethering).toUtf8());
    ini.close();
    QProcessEnvironment env = desktop.environment();
    env.insert("QUILLON_CONFIG", folder + "/Quillon.ini");
    env.insert("QUILLON_SECRETS", folder + "/secrets");
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("QT_ACCESSIBILITY", "1");
    env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    env.insert("QT_MEDIA_BACKEND", "ffmpeg");
    const QString runtime = folder + "/run";
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert("XDG_RUNTIME_DIR", runtime);
    process_.setProcessEnvironment(env);
    process_.setWorkingDirectory(folder);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

Copy::~Copy() {
    if (process_.state() != QProcess::NotRunning) kill();
}

void Copy::setEnvironment(const QString& name, const QString& value) {
    QProcessEnvironment env = process_.processEnvironment();
    if (value.isEmpty())
        env.remove(name);
    else
        env.insert(name, value);
    process_.setProcessEnvironment(env);
}

void Copy::start() { process_.start(QUILLON_PATH, {}); }

void Copy::kill() {
    process_.kill();
    process_.waitForFinished(3000);
}

bool Copy::endsCleanly(int timeoutMs) {
    waitUntil([&] { return process_.state() == QProcess::NotRunning; }, timeoutMs);
    return process_.state() == QProcess::NotRunning && process_.exitStatus() == QProcess::NormalExit &&
           process_.exitCode() == 0;
}

std::optional<QStringList> Copy::drive(const QStringList& command) {
    QProcess driver;
    driver.setProcessEnvironment(process_.processEnvironment());
    driver.start("/usr/bin/python3", QStringList{ATSPI_DRIVE_PATH, QString::number(process_.processId())} + command);
    if (!driver.waitForFinished(60'000) || driver.exitCode() != 0) {
        ADD_FAILURE() << "driver " << command.join(' ').toStdString() << ": "
                      << driver.readAllStandardError().toStdString();
        return std::nullopt;
    }
    return QString::fromUtf8(driver.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

QStringList Copy::usersOnce(const QStringList& expected, int timeoutMs) {
    QStringList seen;
    waitUntil(
        [&] {
            seen = drive({"users"}).value_or(QStringList{"<no answer>"});
            return seen == expected;
        },
        timeoutMs);
    return seen;
}

namespace {

// A connection to the virtual display, closed when the object goes.
class Display {
public:
    explicit Display(const QString& name) : c_(xcb_connect(name.toLocal8Bit().constData(), nullptr)) {}
    ~Display() { xcb_disconnect(c_); }
    bool ok() const { return !xcb_connection_has_error(c_); }
    xcb_connection_t* get() const { return c_; }

    xcb_atom_t atom(const char* name) const {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> r(
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(std::strlen(name)), name), nullptr), &std::free);
        return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    // The shown top-level window of process `pid` titled `title` (there is no window manager here,
    // so top-level windows are the root's children); 0 when there is none. `titles` collects the
    // titles of all its shown windows.
    xcb_window_t find(qint64 pid, const QString& title, QStringList* titles = nullptr) const {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(c_, xcb_query_tree(c_, screen->root), nullptr), &std::free);
        if (!tree) return 0;
        const xcb_atom_t pidAtom = atom("_NET_WM_PID"), nameAtom = atom("_NET_WM_NAME"), utf8 = atom("UTF8_STRING");
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            const xcb_window_t w = children[i];
            std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attrs(
                xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr), &std::free);
            if (!attrs || attrs->map_state != XCB_MAP_STATE_VIEWABLE) continue;
            const QByteArray owner = property(w, pidAtom, XCB_ATOM_CARDINAL);
            quint32 ownerPid = 0;
            if (owner.size() != 4) continue;
            std::memcpy(&ownerPid, owner.constData(), 4);
            if (ownerPid != quint32(pid)) continue;
            const QString name = QString::fromUtf8(property(w, nameAtom, utf8));
            if (titles) *titles << name;
            if (name == title && !titles) return w;
        }
        return 0;
    }

private:
    QByteArray property(xcb_window_t w, xcb_atom_t name, xcb_atom_t type) const {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> r(
            xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, name, type, 0, 1024), nullptr), &std::free);
        if (!r) return {};
        return QByteArray(static_cast<const char*>(xcb_get_property_value(r.get())),
                          xcb_get_property_value_length(r.get()));
    }

    xcb_connection_t* c_;
};

}  // namespace

bool Copy::windowShows(const QString& title, int timeoutMs) const {
    Display display(display_);
    return display.ok() && waitUntil([&] { return display.find(pid(), title) != 0; }, timeoutMs);
}

QStringList Copy::windowTitles() const {
    Display display(display_);
    QStringList titles;
    if (display.ok()) display.find(pid(), {}, &titles);
    return titles;
}

bool Copy::closeWindow(const QString& title) const {
    Display display(display_);
    const xcb_window_t w = display.ok() ? display.find(pid(), title) : 0;
    if (!w) return false;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = w;
    event.type = display.atom("WM_PROTOCOLS");
    event.data.data32[0] = display.atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(display.get(), 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(display.get());
    return true;
}

}  // namespace quillon::test
