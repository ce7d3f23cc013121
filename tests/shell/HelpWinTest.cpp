/*
 * Tests the help window in two parts. The first checks two pure lookups: a window code plus a tab
 * index gives a topic number, and a topic number gives its text. The rest drive the live window
 * through the main window's help buttons, its Next, Previous and Contents buttons, and its closing
 * rule for the contact picker. The fixture creates every app window inside a temporary working
 * folder with scripted dialogs and destroys them after each test. The tests therefore reach the
 * windows through the global pointers Quillon1, HelpWin1 and SelContct1.
 */
#include "app/AppWindows.h"
#include "pim/SelContct.h"
#include "platform/ui/Dialogs.h"
#include "shell/HelpWin.h"
#include "shell/QuillonM.h"
#include "support/TestSupport.h"
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>

using namespace quillon;

TEST(HelpTopics, CodesSelectTheirTopics) {
    struct Case { const char* code; int tab; int topic; };
    // The tab index changes the topic only for "M". Codes are case-sensitive ("m" gives 0), and
    // unknown or empty codes give topic 0.
    const Case cases[] = {
        {"M", 0, 1},  {"M", 1, 2},  {"M", 2, 3},  {"M", 3, 12}, {"M", 4, 4},
        {"CP", 0, 3}, {"GP", 0, 5}, {"FP", 0, 6}, {"LM", 0, 7}, {"KS", 0, 8},
        {"U", 0, 9},  {"FB", 0, 12}, {"LT", 0, 12}, {"GT", 0, 12},
        {"G", 0, 0},  {"L", 0, 0},  {"", 0, 0},  {"m", 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(THelpWin1::topicForCode(c.code, c.tab), c.topic) << c.code;
    // Topic 11 is left out here because its text is the same as topic 12's. Topics 0 and 13 lie
    // outside the range and give empty text.
    for (int t : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12}) EXPECT_FALSE(THelpWin1::topicText(t).isEmpty()) << t;
    EXPECT_EQ(THelpWin1::topicText(11), THelpWin1::topicText(12));
    EXPECT_TRUE(THelpWin1::topicText(0).isEmpty());
    EXPECT_TRUE(THelpWin1::topicText(13).isEmpty());
}

namespace {
struct HelpFixture : ::testing::Test {
    test::TempFolder folder;
    test::ScopedWorkingFolder cwd{folder.path()};
    ScopedScriptedDialogs dialogs;
    HelpFixture() { createAppWindows(); }
    ~HelpFixture() override {
        destroyAppWindows();
    }
    // Reads what the help memo displays now, so it can be compared with topicText for the topic
    // that should have been chosen.
    QString shown() const { return HelpWin1->Memo1->toPlainText(); }
};
}  // namespace

TEST_F(HelpFixture, MainWindowHelpFollowsTheActiveTab) {
    EXPECT_TRUE(Quillon1->HELPWIN_FLG);
    Quillon1->TabControl1->setCurrentWidget(Quillon1->TabOptions);
    Quillon1->THelpBtn4->click();
    EXPECT_EQ(shown(), THelpWin1::topicText(4));
    HelpWin1->close();
    Quillon1->TabControl1->setCurrentWidget(Quillon1->TabContacts);
    Quillon1->EMHelpBtn->click();
    EXPECT_EQ(shown(), THelpWin1::topicText(12));
    HelpWin1->close();
    // Showing the help window picks its topic from FROM_WIN. "G" maps to topic 0, so the memo is
    // left empty.
    Quillon1->FROM_WIN = "G";  // left by a contacts window for the contact picker
    HelpWin1->show();
    EXPECT_EQ(shown(), "");
}

TEST_F(HelpFixture, NextAndPreviousStopAtTheEnds) {
    HelpWin1->show();
    ASSERT_EQ(HelpWin1->ListBox1->currentRow(), 0);
    HelpWin1->PreviousBtn->click();
    EXPECT_EQ(HelpWin1->ListBox1->currentRow(), 0);
    HelpWin1->NextBtn->click();
    EXPECT_EQ(HelpWin1->ListBox1->currentRow(), 1);
    EXPECT_EQ(shown(), THelpWin1::topicText(2));
    // Seven more clicks from row 1 reach row 8.
    for (int i = 0; i < 7; ++i) HelpWin1->NextBtn->click();  // to entry 8
    const QString youTube = shown();
    HelpWin1->NextBtn->click();  // entry 9, the blank separator, has no topic
    EXPECT_EQ(HelpWin1->ListBox1->currentRow(), 9);
    EXPECT_EQ(shown(), youTube);
    HelpWin1->NextBtn->click();
    EXPECT_EQ(shown(), THelpWin1::topicText(10));
    // Row 10 is the last row, so Next leaves the selection and the text where they are.
    HelpWin1->NextBtn->click();
    EXPECT_EQ(HelpWin1->ListBox1->currentRow(), 10);
    EXPECT_EQ(shown(), THelpWin1::topicText(10));

    // Contents toggles both the list's visibility and its own caption.
    HelpWin1->ContentBtn->click();
    EXPECT_TRUE(HelpWin1->ListBox1->isVisible());
    EXPECT_EQ(HelpWin1->ContentBtn->text(), "Contents Off");
    HelpWin1->ContentBtn->click();
    EXPECT_FALSE(HelpWin1->ListBox1->isVisible());
    EXPECT_EQ(HelpWin1->ContentBtn->text(), "Contents");
}

TEST_F(HelpFixture, ClosingHelpClosesTheContactPickerOnlyWhenItAskedForHelp) {
    // Both codes map to topic 12. Only "LT" makes closing the help window also hide the picker;
    // after "GT" the picker stays visible.
    for (const char* code : {"LT", "GT"}) {
        SelContct1->show();
        Quillon1->FROM_WIN = code;
        HelpWin1->show();
        HelpWin1->close();
        EXPECT_EQ(SelContct1->isVisible(), QString(code) != "LT") << code;
        SelContct1->hide();
    }
}
