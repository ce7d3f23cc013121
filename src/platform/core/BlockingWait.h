#pragma once
// Blocking calls in a window's handler: start the work, then wait in a local event loop that takes
// no user input, so the window repaints and timers tick but no click re-enters a handler.
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>

namespace quillon {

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
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    QObject::disconnect(c);
    return fired;
}

// Waits until `done()` is true, checking after every event batch and at least every 10 ms.
bool waitUntil(const std::function<bool()>& done, int timeoutMs);

// Runs `work` on a worker thread and waits for it as above. An exception thrown by the work is
// rethrown here. The work must end by itself (its own timeouts): the wait has none.
void runOffThread(const std::function<void()>& work);

template <typename T>
T runOffThreadFor(const std::function<T()>& work) {
    std::optional<T> result;
    runOffThread([&] { result.emplace(work()); });
    return std::move(*result);
}

}  // namespace quillon
