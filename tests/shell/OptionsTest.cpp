#include "app/AppWindows.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/ColourEdit.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/StyleManager.h"
#include "shell/HistoryData.h"
#include "shell/QuillonM.h"
#include "shell/SelColor.h"
#include "support/TestSupport.h"
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

using namespace quillon;

namespace {

struct OptionsFixture : ::testing::Test {
    test::TempFolder folder;
    test::ScopedWorkingFolder cwd{folder.path()};
    ScopedScriptedDialogs dialogs;

    static QListWidgetItem* styleItem(TQuillon1& w, const QString& name) {
        const auto found = w.ListBox7->findItems(name, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    }
    static void save(TQuillon1& w) { w.TSaveOBtn->click(); }
};

}  // namespace

TEST_F(OptionsFixture, SaveForcesNamesFindsThemRegardlessOfCaseAndTakesOnlyExistingFiles) {
    folder.write("lum/Corvella.cds", "x");       // the sibling program's own spelling
    folder.write("kes/TESSAMOR.CDS", "x");
    folder.write("org/Quenloft.cds", "x");
    TQuillon1 w;
    const QString lumBefore = w.LUMARET_PATH;
    struct Case { QLineEdit* edit; QString typed; QString shownAfter; const QString* setting; QString settingAfter; };
    const Case cases[] = {
        {w.Edit1, folder.file("lum/My Favs.cds"), folder.file("lum/Corvella.cds"), &w.LUMARET_PATH,
         folder.file("lum/Corvella.cds")},
        {w.Edit2, folder.file("kes/Tessamordtl.cds"), folder.file("kes/TESSAMOR.CDS"), &w.KESTROVA_PATH,
         folder.file("kes/TESSAMOR.CDS")},
        {w.Edit3, folder.file("org/Quenloft.cds"), folder.file("org/Quenloft.cds"), &w.DUNMOREL_PATH,
         folder.file("org/Quenloft.cds")},
        {w.Edit5, folder.file("none/Marrowby.cds"), folder.file("none/Marrowby.cds"), &w.DUNMOREL_PATH3,
         w.DUNMOREL_PATH3},  // no such file: the edit keeps it, the setting does not change
    };
    for (const Case& c : cases) c.edit->setText(c.typed);
    save(w);
    for (const Case& c : cases) {
        EXPECT_EQ(c.edit->text(), c.shownAfter);
        EXPECT_EQ(*c.setting, c.settingAfter);
    }
    EXPECT_NE(w.LUMARET_PATH, lumBefore);
    EXPECT_EQ(w.DUNMOREL_PATH2, folder.file("org/Quenloft2.cds"));

    // A forced name whose file is missing is not taken.
    w.Edit1->setText(folder.file("kes/anything.cds"));
    save(w);
    EXPECT_EQ(w.Edit1->text(), folder.file("kes/corvella.cds"));
    EXPECT_EQ(w.LUMARET_PATH, folder.file("lum/Corvella.cds"));
}

TEST_F(OptionsFixture, LoadSaveLoadKeepsTheWholeRecordIncludingColours) {
    folder.write("k/Tessamor.cds", "x");
    folder.write("k/TessamorDtl.cds", "x");
    folder.write("d/Quenloft.cds", "x");
    {
        TQuillon1 w;
        w.Edit2->setText(folder.file("k/Tessamor.cds"));
        w.Edit3->setText(folder.file("d/Quenloft.cds"));
        w.Edit6->setText("ann");
        w.CHKLMUSE->setChecked(true);
        w.CHKUSEDM2->setChecked(true);
        w.Edit38->setColour(0x80FF0000);
        w.ListBox7->setCurrentItem(styleItem(w, "Dark.style"));
        save(w);
        w.close();
    }
    TQuillon1 w;
    EXPECT_EQ(w.STYLE_NAME, "Dark.style");
    EXPECT_EQ(w.ListBox7->currentItem()->text(), "Dark.style");
    EXPECT_EQ(w.KESTROVA_PATH, folder.file("k/Tessamor.cds"));
    EXPECT_EQ(w.KESTROVA2_PATH, folder.file("k/TessamorDtl.cds"));  // derived, found in any case
    EXPECT_EQ(w.DUNMOREL_PATH, folder.file("d/Quenloft.cds"));
    EXPECT_EQ(w.DUNMOREL_PATH2, folder.file("d/Quenloft2.cds"));
    EXPECT_EQ(w.LOCAL_USER, "ann");
    EXPECT_EQ(w.Edit6->text(), "ann");
    EXPECT_TRUE(w.CHKLMUSE->isChecked());
    EXPECT_FALSE(w.CHKUSEKS->isChecked());
    EXPECT_TRUE(w.CHKUSEDM2->isChecked());
    EXPECT_EQ(w.Edit36->colour(), 0xFFF5F5DCu);
    EXPECT_EQ(w.Edit38->colour(), 0x80FF0000u);
    EXPECT_EQ(w.NUMEMAIL_READ, 12);
    ClientDataSet ds;
    ds.setFileName(folder.file("Options.cds"));
    ds.open();
    EXPECT_EQ(ds.recordCount(), 1);
    EXPECT_EQ(ds.fields(16).asLargeInt(), 4294309340LL);  // stored as the unsigned 32-bit number
    EXPECT_FALSE(ds.fields(20).isNull());
}

TEST_F(OptionsFixture, SaveWithoutASelectedStyleStoresAir) {
    TQuillon1 w;
    w.ListBox7->clearSelection();
    w.ListBox7->setCurrentRow(-1);
    save(w);
    EXPECT_EQ(w.STYLE_NAME, "Air.Style");
    EXPECT_EQ(w.ListBox7->currentRow(), 0);
}

TEST_F(OptionsFixture, StyleClickAppliesAtOnceAndPhotosTabBringsBackTheStoredStyle) {
    TQuillon1 w;
    w.show();
    ASSERT_TRUE(QFileInfo::exists(w.STYLE_PATH + "Air.Style"));
    EXPECT_EQ(appliedStyleFile(), w.STYLE_PATH + "Air.Style");
    w.TabControl1->setCurrentWidget(w.TabOptions);
    QListWidgetItem* jet = styleItem(w, "Jet.Style");
    emit w.ListBox7->itemClicked(jet);
    EXPECT_EQ(appliedStyleFile(), w.STYLE_PATH + "Jet.Style");
    EXPECT_TRUE(qApp->styleSheet().contains("Jet"));
    emit w.ListBox7->itemClicked(styleItem(w, "Mac.Style"));  // no such file: nothing happens
    EXPECT_EQ(appliedStyleFile(), w.STYLE_PATH + "Jet.Style");
    w.TabControl1->setCurrentWidget(w.TabPhotos);
    EXPECT_EQ(appliedStyleFile(), w.STYLE_PATH + "Air.Style");
    w.close();
}

TEST_F(OptionsFixture, PathPickOpensOnTheSettingInForceNotOnTheTypedText) {
    TQuillon1 w;
    w.Edit1->setText("/typed/elsewhere.cds");
    dialogs->chooseFile(QString("/chosen/Corvella.cds"));
    QTest::mouseDClick(w.Edit1, Qt::LeftButton);
    ASSERT_EQ(dialogs->shown().size(), 1u);
    const FileRequest& r = dialogs->shown().front().request;
    EXPECT_EQ(r.fileName, w.LUMARET_PATH);
    EXPECT_EQ(r.initialDir, w.STARTPATH + "Downloads/");
    EXPECT_EQ(r.filter, "Lumaret Favorites|*.cds");
    EXPECT_EQ(w.Edit1->text(), "/chosen/Corvella.cds");
    EXPECT_NE(w.LUMARET_PATH, "/chosen/Corvella.cds");  // taken only by Save

    w.Edit5->setText("kept");
    QTest::mouseDClick(w.Edit5, Qt::LeftButton);  // cancelled: nothing changes
    EXPECT_EQ(w.Edit5->text(), "kept");
}

TEST_F(OptionsFixture, ColourPickerHandShake) {
    createAppWindows();
    TQuillon1& w = *Quillon1;
    struct Case { const char* how; quint32 pick; quint32 expected; };
    const Case cases[] = {
        {"select", 0xFFFF0000, 0xFFFF0000},  // Select takes the panel's colour
        {"close", 0xFF00FF00, 0xFFFF0000},   // Close keeps the edit's colour
        {"closebox", 0xFF0000FF, 0xFFFF0000},
    };
    for (const Case& c : cases) {
        QTimer::singleShot(0, [&] {
            EXPECT_TRUE(SelColor1->isVisible());
            EXPECT_TRUE(w.CANCEL_FLG);
            EXPECT_EQ(SelColor1->colour(), w.WKCOLOR);  // the panel starts on the edit's colour
            SelColor1->ColorPanel1->setCurrentColor(QColor::fromRgba(c.pick));
            if (QString(c.how) == "select") SelColor1->SelectBtn->click();
            else if (QString(c.how) == "close") SelColor1->ExitBtn->click();
            else SelColor1->close();
        });
        emit w.Edit37->clicked();
        EXPECT_EQ(w.Edit37->colour(), c.expected) << c.how;
        EXPECT_FALSE(w.CANCEL_FLG) << c.how;
    }
    // From the keyboard, Enter or Space opens the picker as a click does; other keys do not.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        w.Edit38->setColour(0xFF000000);
        QTimer::singleShot(0, [&] {
            SelColor1->ColorPanel1->setCurrentColor(QColor::fromRgba(0xFF123456));
            SelColor1->SelectBtn->click();
        });
        QTest::keyClick(w.Edit38, key);
        EXPECT_EQ(w.Edit38->colour(), 0xFF123456u) << key;
    }
    bool opened = false;
    QTimer::singleShot(0, [&] {
        if (!SelColor1->isVisible()) return;
        opened = true;
        SelColor1->close();
    });
    QTest::keyClick(w.Edit38, Qt::Key_A);
    QApplication::processEvents();
    EXPECT_FALSE(opened);
    destroyAppWindows();
}
