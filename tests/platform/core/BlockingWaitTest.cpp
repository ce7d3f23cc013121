#include "platform/core/BlockingWait.h"

#include <gtest/gtest.h>

#include <QThread>
#include <QTimer>

using namespace quillon;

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
