#include "platform/core/BlockingWait.h"

#include <gtest/gtest.h>

#include <QThread>
#include <QTimer>

#include <atomic>

using namespace quillon;

namespace {

// Calls run so far on the calling thread.
thread_local int callsOnThisThread = 0;

int countCall() { return ++callsOnThisThread; }

}  // namespace

TEST(BlockingWait, WaitsForASignalOrItsTimeout) {
    QTimer t;
    t.setSingleShot(true);
    t.start(20);
    EXPECT_TRUE(waitForSignal(&t, &QTimer::timeout, 5000));
    QTimer never;
    EXPECT_FALSE(waitForSignal(&never, &QTimer::timeout, 30));
}

TEST(BlockingWait, RunsWorkOffThreadAndRethrowsItsError) {
    EXPECT_EQ(runOffThreadFor<int>([] { return 42; }), 42);
    EXPECT_THROW(runOffThread([] { throw std::runtime_error("boom"); }), std::runtime_error);
    bool ticked = false;
    QTimer::singleShot(0, [&] { ticked = true; });
    runOffThread([] { QThread::msleep(50); });
    EXPECT_TRUE(ticked);  // the event loop ran while waiting
}

// A mail session runs one call per command: each call goes to the same kept thread instead of
// waiting for a new one, whatever the call before it did.
TEST(BlockingWait, CallsOneAfterAnotherShareOneWorkerThread) {
    struct Case {
        const char* before;
        std::function<void()> call;
    };
    const std::vector<Case> cases = {
        {"a call that returned", [] { runOffThread([] { countCall(); }); }},
        {"a call that threw",
         [] {
             EXPECT_THROW(runOffThread([] {
                              countCall();
                              throw std::runtime_error("boom");
                          }),
                          std::runtime_error);
         }},
        {"a cancelled call",
         [] {
             WaitTask task("Reading");
             QTimer::singleShot(20, [&] { task.cancel(); });
             EXPECT_THROW(runOffThread([] {
                              countCall();
                              while (!transferCancelled()) QThread::msleep(1);
                              throw std::runtime_error("aborted");
                          }),
                          CancelledError);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        c.call();
        const int first = runOffThreadFor<int>(countCall);
        EXPECT_EQ(runOffThreadFor<int>(countCall), first + 1);
        EXPECT_GT(first, 1);  // the call before ran there too
        EXPECT_FALSE(runOffThreadFor<bool>(transferCancelled));  // a cancel ends with its call
    }
}

// A wait nested in another (a timer's handler calling out while the window waits) must not wait
// for the outer call's thread: both run at once, and the outer one sees the inner one's result.
TEST(BlockingWait, AWaitInsideAnotherRunsAtTheSameTime) {
    std::atomic<bool> innerDone = false;
    bool innerRan = false;
    QTimer::singleShot(10, [&] {
        runOffThread([&] { innerDone = true; });
        innerRan = true;
    });
    const bool outerSaw = runOffThreadFor<bool>([&] {
        for (int i = 0; i < 500 && !innerDone; ++i) QThread::msleep(10);
        return innerDone.load();
    });
    EXPECT_TRUE(outerSaw);
    EXPECT_TRUE(innerRan);
    const int first = runOffThreadFor<int>(countCall);
    EXPECT_EQ(runOffThreadFor<int>(countCall), first + 1);  // the kept thread is free again
}
