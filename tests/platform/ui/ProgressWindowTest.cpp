// Waiting in a handler: the busy cursor, the progress window after a moment, Cancel, and input
// reaching only the progress window.
#include "platform/core/BlockingWait.h"
#include "platform/ui/ErrorGuard.h"
#include "platform/ui/ProgressWindow.h"
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

using namespace quillon;

namespace {

class Waiting : public ::testing::Test {
protected:
    void SetUp() override {
        WaitDisplay::install(&display);
        window.resize(300, 200);
        button = new QPushButton("Go", &window);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
    }
    void TearDown() override { WaitDisplay::install(nullptr); }

    ProgressDisplay display{100};
    QWidget window;
    QPushButton* button = nullptr;
    int clicks = 0;
};

// Work that runs until the user cancels it (or 10 s pass).
void workUntilCancelled() {
    for (int i = 0; i < 1000 && !transferCancelled(); ++i) QThread::msleep(10);
    throw std::runtime_error("the transfer stopped");
}

}  // namespace

TEST_F(Waiting, CancelInTheProgressWindowStopsTheWorkAndOnlyThatWindowTakesInput) {
    bool busyAtOnce = false;
    QString text;
    int barMax = -1;
    QTimer::singleShot(0, [&] { busyAtOnce = QApplication::overrideCursor() != nullptr && !display.window(); });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        ProgressWindow* w = display.window();
        if (!w || !w->isVisible()) return;
        poll.stop();
        text = w->TextLabel->text();
        barMax = w->Bar->maximum();
        QTest::mouseClick(button, Qt::LeftButton);  // held back
        QTest::keyClick(button, Qt::Key_Space);     // held back
        QTest::mouseClick(w->CancelBtn, Qt::LeftButton);
    });
    poll.start(20);
    {
        WaitTask task("Reading albums");
        EXPECT_THROW(runOffThread(workUntilCancelled), CancelledError);
    }
    EXPECT_TRUE(busyAtOnce);
    EXPECT_EQ(text, "Reading albums");
    EXPECT_EQ(barMax, 0);  // busy: no size known
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(display.window(), nullptr);
    QTest::mouseClick(button, Qt::LeftButton);  // input flows again
    EXPECT_EQ(clicks, 1);
}

// A screen reader presses a button through the accessibility interface (the action the AT-SPI
// bridge runs), not through input events: during a wait that press starts no handler either, not
// even once the wait is over, and a checkable button keeps its state. Cancel still works that way.
TEST_F(Waiting, APressThroughAccessibilityDuringAWaitStartsNoHandler) {
    auto* toggle = new QPushButton("Stays pressed", &window);
    toggle->setCheckable(true);
    int toggles = 0;
    QObject::connect(toggle, &QPushButton::clicked, [&] { ++toggles; });
    const auto press = [](QWidget* w) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        ASSERT_TRUE(a && a->actionInterface());
        a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    };
    // Before the progress window shows, and while it shows.
    for (const int at : {20, 300}) {
        clicks = toggles = 0;
        QTimer::singleShot(at, [&] {
            press(button);
            press(toggle);
        });
        {
            WaitTask task("Reading albums");
            runOffThread([] { QThread::msleep(700); });
        }
        EXPECT_EQ(clicks, 0) << at;
        EXPECT_EQ(toggles, 0) << at;
        EXPECT_FALSE(toggle->isChecked()) << at;
        waitUntil([] { return false; }, 400);  // a press held back does not come later
        EXPECT_EQ(clicks, 0) << at;
        EXPECT_EQ(toggles, 0) << at;
    }
    // Cancel in the progress window is pressed that way too.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (ProgressWindow* w = display.window(); w && w->isVisible()) {
            poll.stop();
            press(w->CancelBtn);
        }
    });
    poll.start(20);
    {
        WaitTask task("Reading albums");
        EXPECT_THROW(runOffThread(workUntilCancelled), CancelledError);
    }
    // No wait: the press clicks.
    press(button);
    EXPECT_TRUE(waitUntil([&] { return clicks == 1; }, 1000));
}

TEST_F(Waiting, TheWindowShowsBytesAndABatchStopsAfterItsItem) {
    WaitBatch batch(12, "Uploading");
    batch.next("a.jpg");
    batch.next("b.jpg");
    batch.next("holiday.jpg");
    batch.setProgress(250, 1000);
    ASSERT_TRUE(waitUntil([&] { return display.window() && display.window()->isVisible(); }, 3000));
    ProgressWindow* w = display.window();
    EXPECT_EQ(w->TextLabel->text(), "3 of 12: holiday.jpg");
    EXPECT_EQ(w->Bar->maximum(), 1000);
    EXPECT_EQ(w->Bar->value(), 250);
    EXPECT_EQ(w->parentWidget(), &window);
    QTest::mouseClick(w->CancelBtn, Qt::LeftButton);
    EXPECT_TRUE(batch.cancelRequested());
    EXPECT_FALSE(batch.abortFlag()->load());  // the item in progress goes on
    EXPECT_FALSE(w->CancelBtn->isEnabled());
    EXPECT_TRUE(w->TextLabel->text().endsWith("Stopping after this item…"));
    EXPECT_THROW(batch.next("d.jpg"), CancelledError);
}

TEST_F(Waiting, ACancelSaysCancelledInTheWindowsMessageLabelNotInABox) {
    ScopedScriptedDialogs dialogs;
    QWidget main;
    auto* label2 = new QLabel(&main);
    setMessageLabel(&main, label2);
    auto* clock = new QLabel("12:00", &window);
    auto* status = new QLabel(&window);
    setMessageLabel(&window, status);
    {
        WaitTask task("Reading albums");
        EXPECT_FALSE(runGuarded([] { throw CancelledError(); }));
    }
    EXPECT_EQ(status->text(), "Cancelled");
    EXPECT_EQ(clock->text(), "12:00");
    EXPECT_TRUE(dialogs->shown().empty());
    // A window without a label of its own uses its opener's, then the main window's.
    QDialog child(&window);
    EXPECT_EQ(messageLabelFor(&child), status);
    QWidget stray;
    EXPECT_EQ(messageLabelFor(&stray), label2);
    runGuarded([] { throw std::runtime_error("boom"); });
    EXPECT_EQ(dialogs->texts("error"), QStringList{"boom"});
}
