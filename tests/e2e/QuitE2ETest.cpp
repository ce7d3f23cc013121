// The real program ends when its main window is closed, as a user closes it, whatever else is open.
#include "E2ESupport.h"
#include "platform/core/BlockingWait.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>

using namespace quillon::test;

TEST(QuitEndToEnd, ClosingTheMainWindowEndsTheProgramWithHelpOpen) {
    Desktop desktop;
    QString why;
    if (!desktop.start(&why)) GTEST_SKIP() << why.toStdString();
    TempFolder folder;
    Copy copy(desktop, folder.path(), "discovery_port=30640\n");
    copy.start();
    ASSERT_TRUE(copy.windowShows("Quillon 3"));
    ASSERT_TRUE(copy.drive({"click", "Help"}));
    ASSERT_TRUE(copy.windowShows("Quillon Help"));

    // A close that arrives while a wait of the program blocks its window is dropped: the user
    // clicks again, as long as the window is there.
    bool closed = false;
    for (int attempt = 0; attempt < 3 && !closed; ++attempt) {
        ASSERT_TRUE(copy.closeWindow("Quillon 3"));
        closed = quillon::waitUntil([&] { return !copy.windowTitles().contains("Quillon 3"); }, 5000);
    }
    ASSERT_TRUE(closed) << "the main window did not close";
    EXPECT_TRUE(copy.endsCleanly(20'000)) << "still running, with: " << copy.windowTitles().join(", ").toStdString();
    // The close ran through: the window's bounds went into the options file.
    EXPECT_TRUE(QFileInfo::exists(folder.file("Options.cds")));
}
