#pragma once
// Blocking calls in a window's handler: start the work, then wait in a local event loop until it
// finishes, fails or is cancelled. The window repaints and timers tick, but no click re-enters a
// handler. While an operation lasts the user sees it (a busy cursor at once, after a moment a
// progress window with Cancel) when the UI layer has installed a WaitDisplay.
#include <QEventLoop>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace quillon {

// The user cancelled the operation. The error guard shows it as the status text "Cancelled".
class CancelledError : public std::runtime_error {
public:
    CancelledError();
};

// One operation the user waits for, as the progress window shows it: what is happening
// ("Reading albums"), bytes done of a known total, and Cancel. A handler opens one around the calls
// it makes; a call that finds none open opens its own. Tasks live on the GUI thread and nest: the
// outermost owns the progress window and shows the innermost task's text and progress.
class WaitTask {
public:
    explicit WaitTask(QString text);
    virtual ~WaitTask();
    WaitTask(const WaitTask&) = delete;
    WaitTask& operator=(const WaitTask&) = delete;

    // The innermost open task (null when none, or off the GUI thread).
    static WaitTask* current();
    WaitTask* outermost();

    QString text() const { return text_; }
    void setText(const QString& text);
    // Bytes done of `total` (total <= 0: not known, the bar only shows that work goes on).
    void setProgress(qint64 done, qint64 total);
    qint64 done() const { return done_; }
    qint64 total() const { return total_; }
    // What the progress window shows for this (outermost) task.
    virtual QString shownText() const;
    qint64 shownDone() const;
    qint64 shownTotal() const;

    // What Cancel does: aborts the running call at once (the call throws CancelledError). A batch
    // overrides it to stop after the item in progress.
    virtual void cancel();
    // True once the user cancelled (any task of the nest).
    bool cancelRequested() const;
    void throwIfCancelled() const;
    // While registered, an abort (cancel) calls `abort` (a running reply's abort). Returns an id.
    int onAbort(std::function<void()> abort);
    void removeOnAbort(int id);
    // The abort flag a worker thread polls (a libcurl transfer's progress callback).
    std::shared_ptr<std::atomic<bool>> abortFlag() const { return outermostConst()->abortFlag_; }

protected:
    void changed();
    void abortNow();       // cancelRequested, abort flag set, aborts called
    void markCancelled();  // cancelRequested only
    // When the innermost task is a FinishingStep, Cancel is noted and handed to it instead of
    // aborting anything; returns true then.
    bool cancelInFinishingStep();

private:
    const WaitTask* outermostConst() const;

    QString text_;
    qint64 done_ = 0;
    qint64 total_ = 0;
    WaitTask* parent_;
    WaitTask* innermost_ = this;  // kept on the outermost task
    bool cancelRequested_ = false;
    std::shared_ptr<std::atomic<bool>> abortFlag_ = std::make_shared<std::atomic<bool>>(false);
    QList<QPair<int, std::function<void()>>> aborts_;
    int nextAbortId_ = 1;
};

// A batch: one progress window for many items ("3 of 12: holiday.jpg"). Its Cancel lets the item
// in progress finish; next() then throws CancelledError, and what was done stays done.
class WaitBatch : public WaitTask {
public:
    explicit WaitBatch(int count, QString text = {});
    // Moves on to the next item: throws CancelledError when the user cancelled, else shows
    // "<n> of <count>: <name>".
    void next(const QString& name);
    int position() const { return position_; }
    int count() const { return count_; }
    void cancel() override;
    QString shownText() const override;

private:
    int count_;
    int position_ = 0;
    QString name_;
};

// A step of the task in progress that Cancel cannot undo: the request is out and the service is
// making the item (the wait after an upload's last byte, a create call). While it is open the
// progress window says `text` with a busy bar; Cancel aborts nothing: it is noted
// (cancelRequested(), so a batch still stops after this item) and `onCancel` runs, if given.
class FinishingStep : public WaitTask {
public:
    explicit FinishingStep(QString text, std::function<void()> onCancel = {});
    void cancelled() {
        if (onCancel_) onCancel_();
    }

private:
    std::function<void()> onCancel_;
};

// How waits show themselves. The UI layer installs one (a busy cursor, the progress window, input
// only to that window); without one a wait shows nothing and holds user input back.
class WaitDisplay {
public:
    virtual ~WaitDisplay() = default;
    virtual void started(WaitTask& task) = 0;  // an outermost task opened
    virtual void changed(WaitTask& task) = 0;  // its text, progress or cancel state changed
    virtual void ended(WaitTask& task) = 0;    // it closed
    static WaitDisplay* instance();
    static void install(WaitDisplay* display);  // null: none (not owned)
};

// Runs `loop` until it quits. With a WaitDisplay and an open task, user input is left to the
// display (it lets input reach only its progress window); otherwise all user input waits.
void execWait(QEventLoop& loop);

// Waits until `signal` of `sender` fires or `timeoutMs` passes (<= 0: no timeout).
// Returns true when the signal fired.
template <typename Sender, typename Signal>
bool waitForSignal(const Sender* sender, Signal signal, int timeoutMs) {
    QEventLoop loop;
    bool fired = false;
    auto c = QObject::connect(sender, signal, &loop, [&] {
        fired = true;
        loop.quit();
    });
    QTimer timer;
    timer.setSingleShot(true);
    if (timeoutMs > 0) {
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(timeoutMs);
    }
    execWait(loop);
    QObject::disconnect(c);
    return fired;
}

// Waits until `done()` is true, checking after every event batch and at least every 10 ms.
bool waitUntil(const std::function<bool()>& done, int timeoutMs);

// Runs `work` on a worker thread and waits for it as above, in the current task or in one opened
// with `text`. The worker thread is kept from call to call (a call nested in another's wait gets one
// of its own). An exception thrown by the work is rethrown here; when the user cancelled and the
// work failed, CancelledError is thrown instead. The work must end by itself (its own timeouts) or
// when it sees transferCancelled().
void runOffThread(const std::function<void()>& work, const QString& text = {});

template <typename T>
T runOffThreadFor(const std::function<T()>& work, const QString& text = {}) {
    std::optional<T> result;
    runOffThread([&] { result.emplace(work()); }, text);
    return std::move(*result);
}

// On a worker started by runOffThread: true once the user cancelled its task.
bool transferCancelled();

}  // namespace quillon
