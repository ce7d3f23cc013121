#include "support/TestSupport.h"

#include "platform/core/Settings.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QProcess>
#include <QTimer>
#include <QWidget>

#include <stdexcept>

namespace quillon::test {

TempFolder::TempFolder() {
    if (!dir_.isValid()) throw std::runtime_error("cannot create a temporary folder");
}

QString TempFolder::write(const QString& name, const QByteArray& bytes) const {
    const QString p = file(name);
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    if (!f.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write " + p.toStdString());
    f.write(bytes);
    return p;
}

ScopedWorkingFolder::ScopedWorkingFolder(const QString& path) : previous_(QDir::currentPath()) {
    if (!QDir::setCurrent(path)) throw std::runtime_error("cannot enter " + path.toStdString());
}

ScopedWorkingFolder::~ScopedWorkingFolder() { QDir::setCurrent(previous_); }

void writeTestConfig(const QString& extra) {
    // Each call writes a file of its own: QSettings keeps what it read of a file as long as the
    // file's size and time look unchanged, so rewriting one file within the same second with a
    // text of the same length would leave the previous test's values in force.
    static int written = 0;
    const QFileInfo current(qEnvironmentVariable("QUILLON_CONFIG"));
    const QString path = current.dir().filePath(QStringLiteral("Quillon-%1.ini").arg(++written));
    qputenv("QUILLON_CONFIG", QFile::encodeName(path));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write the test config " + path.toStdString());
    f.write("[tethering]\nscope=loopback\n");
    f.write(extra.toUtf8());
    f.close();
    Settings::reset();
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

QStringList itemTexts(const QComboBox& box) {
    QStringList out;
    for (int i = 0; i < box.count(); ++i) out << box.itemText(i);
    return out;
}

void drag(QWidget* w, QPoint from, QPoint to) {
    auto send = [w](QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
}

void whileShown(QWidget& modal, const std::function<void()>& inside, const std::function<void()>& open) {
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(modal.isVisible());
        inside();
        if (modal.isVisible()) modal.close();
    });
    open();
    EXPECT_FALSE(modal.isVisible());
}

bool runKilledChild(const QString& filter, const char* variable, const QString& value) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(variable, value);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=" + filter});
    return child.waitForFinished(60'000) && child.exitStatus() == QProcess::CrashExit;
}

QString messageOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::runtime_error& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

}  // namespace quillon::test
