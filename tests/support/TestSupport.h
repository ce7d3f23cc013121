#pragma once
#include <QDir>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

class QComboBox;
class QWidget;

namespace quillon::test {

// A fresh folder that is removed when the object goes.
class TempFolder {
public:
    TempFolder();
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }
    // Writes `bytes` into `name` below the folder (creating sub-folders) and returns its path.
    QString write(const QString& name, const QByteArray& bytes) const;

private:
    QTemporaryDir dir_;
};

// Makes the current folder `path` for the object's life (the program's own files live there).
class ScopedWorkingFolder {
public:
    explicit ScopedWorkingFolder(const QString& path);
    ~ScopedWorkingFolder();

private:
    QString previous_;
};

// Writes a new test configuration file (always with [tethering] scope=loopback) with `extra` ini
// text appended, beside the one QUILLON_CONFIG names, points QUILLON_CONFIG at it and drops the
// loaded settings. A fresh file each time, so no test reads what the one before it configured.
void writeTestConfig(const QString& extra = {});

QByteArray readFile(const QString& path);

// The texts of the box's items, in order.
QStringList itemTexts(const QComboBox& box);

// Sends `w` a left-button press at `from`, a move to `to` with the button held and a release there.
void drag(QWidget* w, QPoint from, QPoint to);

// Runs `open`, which shows `modal` modally; `inside` acts on it once it shows. The modal is closed
// after `inside` if it is still up (never left open over a failed check) and checked gone after `open`.
void whileShown(QWidget& modal, const std::function<void()>& inside, const std::function<void()>& open);

// The text of the std::runtime_error that `call` throws; empty when it throws none.
QString messageOf(const std::function<void()>& call);

// Runs this test program again as a child process with only the tests of `filter` and
// `variable`=`value` added to its environment (the child half of a kill test reads it). True when
// the child was killed, as that half does to itself; false when it ended by itself or hung.
bool runKilledChild(const QString& filter, const char* variable, const QString& value);

}  // namespace quillon::test
