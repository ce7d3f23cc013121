#include "platform/core/BlockingWait.h"

#include <QElapsedTimer>
#include <QThread>

#include <atomic>

namespace quillon {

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
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return done();
}

void runOffThread(const std::function<void()>& work) {
    std::exception_ptr failure;
    QEventLoop loop;
    QThread* thread = QThread::create([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    thread->start();
    if (!thread->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    thread->wait();
    delete thread;
    if (failure) std::rethrow_exception(failure);
}

}  // namespace quillon
