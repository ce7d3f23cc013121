#pragma once
// How waits show themselves in the program: a busy cursor at once and, when the operation lasts
// longer than a moment, a progress window over the waiting window (its text, a bar in bytes when
// the size is known, busy otherwise, and Cancel). While the operation lasts, user input reaches
// only the progress window; so does a screen reader's press of a button.
#include "platform/core/BlockingWait.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QProgressBar;
class QPushButton;

namespace quillon {

class ProgressWindow : public QDialog {
    Q_OBJECT
public:
    explicit ProgressWindow(QWidget* parent = nullptr);
    void showTask(const WaitTask& task);
    // Escape and the window's close ask to cancel; the window stays until the operation ends.
    void reject() override;

signals:
    void cancelRequested();

public:

    QLabel* TextLabel;
    QProgressBar* Bar;
    QPushButton* CancelBtn;
};

class ProgressDisplay : public QObject, public WaitDisplay {
    Q_OBJECT
public:
    // `delayMs`: how long an operation runs before its progress window shows.
    explicit ProgressDisplay(int delayMs = 400);
    ~ProgressDisplay() override;

    // Installs one for the application's life (the program's start-up calls it).
    static ProgressDisplay& installDefault();

    void started(WaitTask& task) override;
    void changed(WaitTask& task) override;
    void ended(WaitTask& task) override;

    // The progress window now showing (null when none).
    ProgressWindow* window() const { return window_; }
    // The window that waited in the last operation (where its status text goes).
    QWidget* lastWaitingWindow() const { return waiting_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showWindow();

    int delayMs_;
    QTimer delay_;
    WaitTask* task_ = nullptr;
    QPointer<QWidget> waiting_;
    QPointer<ProgressWindow> window_;
    bool cursorSet_ = false;
};

}  // namespace quillon
