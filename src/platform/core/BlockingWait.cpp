#include "platform/core/BlockingWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QThread>

#include <condition_variable>
#include <mutex>
#include <utility>

namespace quillon {

namespace {

WaitTask*& innermostTask() {
    static WaitTask* task = nullptr;
    return task;
}

WaitDisplay*& displayHolder() {
    static WaitDisplay* display = nullptr;
    return display;
}

bool onGuiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

thread_local std::shared_ptr<std::atomic<bool>> workerAbortFlag;

// The thread that blocking work runs on, kept from call to call: a mail session sends its commands
// one after the other, and a thread started for each call made every answer wait before the next
// command went out. One call at a time; a call made while it is busy (a wait nested in another
// wait) gets a thread of its own. The thread ends with the application object.
class KeptWorker {
public:
    ~KeptWorker() { stop(); }

    // Runs `job` and then `done` on the kept thread, or returns false at once when the thread is
    // busy or there is no application object. `done` runs once the thread is free for the next call.
    bool tryRun(std::function<void()> job, std::function<void()> done) {
        {
            const std::lock_guard<std::mutex> hold(lock_);
            if (busy_ || stopping_ || !QCoreApplication::instance()) return false;
            if (!thread_) {
                thread_ = QThread::create([this] { serve(); });
                thread_->start();
                qAddPostRoutine(stopKept);
            }
            busy_ = true;
            job_ = std::move(job);
            done_ = std::move(done);
        }
        wake_.notify_one();
        return true;
    }

    // Ends the thread (after the call it runs, if any).
    void stop() {
        QThread* thread = nullptr;
        {
            const std::lock_guard<std::mutex> hold(lock_);
            thread = std::exchange(thread_, nullptr);
            stopping_ = thread != nullptr;
        }
        if (!thread) return;
        wake_.notify_one();
        thread->wait();
        delete thread;
        const std::lock_guard<std::mutex> hold(lock_);
        stopping_ = false;
    }

    static KeptWorker& instance() {
        static KeptWorker worker;
        return worker;
    }

private:
    static void stopKept() { instance().stop(); }

    void serve() {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            wake_.wait(hold, [this] { return bool(job_) || stopping_; });
            if (!job_) return;
            const std::function<void()> job = std::exchange(job_, nullptr);
            const std::function<void()> done = std::exchange(done_, nullptr);
            hold.unlock();
            job();
            hold.lock();
            busy_ = false;
            hold.unlock();
            done();
            hold.lock();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::function<void()> job_;
    std::function<void()> done_;
    bool busy_ = false;
    bool stopping_ = false;
    QThread* thread_ = nullptr;
};

}  // namespace

CancelledError::CancelledError() : std::runtime_error("Cancelled") {}

// --- tasks ---------------------------------------------------------------------------------------
WaitTask::WaitTask(QString text) : text_(std::move(text)), parent_(onGuiThread() ? innermostTask() : nullptr) {
    if (!onGuiThread()) return;
    innermostTask() = this;
    if (parent_) {
        outermost()->innermost_ = this;
        changed();
    } else if (WaitDisplay* d = WaitDisplay::instance()) {
        d->started(*this);
    }
}

WaitTask::~WaitTask() {
    if (!onGuiThread() || innermostTask() != this) return;
    innermostTask() = parent_;
    if (parent_) {
        outermost()->innermost_ = parent_;
        changed();
    } else if (WaitDisplay* d = WaitDisplay::instance()) {
        d->ended(*this);
    }
}

WaitTask* WaitTask::current() { return onGuiThread() ? innermostTask() : nullptr; }

WaitTask* WaitTask::outermost() {
    WaitTask* t = this;
    while (t->parent_) t = t->parent_;
    return t;
}

const WaitTask* WaitTask::outermostConst() const {
    const WaitTask* t = this;
    while (t->parent_) t = t->parent_;
    return t;
}

void WaitTask::setText(const QString& text) {
    text_ = text;
    changed();
}

void WaitTask::setProgress(qint64 done, qint64 total) {
    done_ = done;
    total_ = total;
    changed();
}

QString WaitTask::shownText() const { return innermost_->text_; }
qint64 WaitTask::shownDone() const { return innermost_->done_; }
qint64 WaitTask::shownTotal() const { return innermost_->total_; }

void WaitTask::changed() {
    WaitTask* root = outermost();
    if (WaitDisplay* d = WaitDisplay::instance(); d && onGuiThread()) d->changed(*root);
}

void WaitTask::cancel() {
    WaitTask* root = outermost();
    if (root != this) {
        root->cancel();
        return;
    }
    if (cancelInFinishingStep()) return;
    abortNow();
}

bool WaitTask::cancelInFinishingStep() {
    WaitTask* root = outermost();
    auto* step = dynamic_cast<FinishingStep*>(root->innermost_);
    if (!step) return false;
    markCancelled();
    step->cancelled();
    return true;
}

void WaitTask::abortNow() {
    WaitTask* root = outermost();
    root->cancelRequested_ = true;
    root->abortFlag_->store(true);
    const auto aborts = root->aborts_;  // an abort may unregister itself
    for (const auto& a : aborts) a.second();
    changed();
}

void WaitTask::markCancelled() {
    outermost()->cancelRequested_ = true;
    changed();
}

bool WaitTask::cancelRequested() const { return outermostConst()->cancelRequested_; }

void WaitTask::throwIfCancelled() const {
    if (cancelRequested()) throw CancelledError();
}

int WaitTask::onAbort(std::function<void()> abort) {
    WaitTask* root = outermost();
    const int id = root->nextAbortId_++;
    root->aborts_.append({id, std::move(abort)});
    return id;
}

void WaitTask::removeOnAbort(int id) {
    WaitTask* root = outermost();
    for (int i = 0; i < root->aborts_.size(); ++i)
        if (root->aborts_[i].first == id) root->aborts_.removeAt(i--);
}

FinishingStep::FinishingStep(QString text, std::function<void()> onCancel)
    : WaitTask(std::move(text)), onCancel_(std::move(onCancel)) {}

// --- batches -------------------------------------------------------------------------------------
WaitBatch::WaitBatch(int count, QString text) : WaitTask(std::move(text)), count_(count) {}

void WaitBatch::next(const QString& name) {
    throwIfCancelled();
    ++position_;
    name_ = name;
    setProgress(0, 0);
}

void WaitBatch::cancel() {
    WaitTask* root = outermost();
    if (root != this) {
        root->cancel();
        return;
    }
    if (cancelInFinishingStep()) return;
    markCancelled();  // the item in progress finishes; next() stops the batch
}

QString WaitBatch::shownText() const {
    if (position_ == 0) return text();
    return QStringLiteral("%1 of %2: %3").arg(position_).arg(count_).arg(name_);
}

// --- display -------------------------------------------------------------------------------------
WaitDisplay* WaitDisplay::instance() { return displayHolder(); }
void WaitDisplay::install(WaitDisplay* display) { displayHolder() = display; }

void execWait(QEventLoop& loop) {
    const bool shown = WaitDisplay::instance() && WaitTask::current();
    loop.exec(shown ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (done() || (timeoutMs > 0 && clock.elapsed() >= timeoutMs)) loop.quit();
    });
    if (done()) return true;
    tick.start(10);
    execWait(loop);
    return done();
}

void runOffThread(const std::function<void()>& work, const QString& text) {
    std::optional<WaitTask> own;
    if (!WaitTask::current() && onGuiThread()) own.emplace(text.isEmpty() ? QStringLiteral("Please wait") : text);
    WaitTask* task = WaitTask::current();
    const auto flag = task ? task->abortFlag() : std::make_shared<std::atomic<bool>>(false);
    std::exception_ptr failure;
    QEventLoop loop;
    QSemaphore finished;
    const auto job = [&] {
        workerAbortFlag = flag;
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        workerAbortFlag.reset();
    };
    // Wakes the wait, then lets it end: nothing of this frame is touched after the release.
    const auto done = [&] {
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        finished.release();
    };
    std::unique_ptr<QThread> ownThread;
    if (!KeptWorker::instance().tryRun(job, done)) {
        ownThread.reset(QThread::create([&] {
            job();
            done();
        }));
        ownThread->start();
    }
    if (!finished.tryAcquire()) {
        execWait(loop);
        finished.acquire();
    }
    if (ownThread) ownThread->wait();
    if (failure && flag->load()) throw CancelledError();
    if (failure) std::rethrow_exception(failure);
}

bool transferCancelled() { return workerAbortFlag && workerAbortFlag->load(); }

}  // namespace quillon
