#include "app/AppWindows.h"
#include "platform/data/ClientDataSet.h"
#include "platform/net/TokenStore.h"
#include "platform/secrets/SecretStore.h"
#include "platform/ui/ColourEdit.h"
#include "platform/ui/Dialogs.h"
#include "shell/HistoryData.h"
#include "shell/QuillonM.h"
#include "shell/TextFunctions.h"

#include <QThread>
#include "support/TestSupport.h"
#include "support/ScriptedDialogs.h"
#include "support/DataSetFiles.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>

#include <QCheckBox>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

using namespace quillon;

namespace {

// A main window created in a fresh working folder, with scripted dialogs.
struct MainWindowFixture : ::testing::Test {
    test::TempFolder folder;
    test::ScopedWorkingFolder cwd{folder.path()};
    ScopedScriptedDialogs dialogs;

};

}  // namespace

TEST_F(MainWindowFixture, CreationSetsFoldersDefaultsAndOpensTheHistoryFiles) {
    TQuillon1 w;
    EXPECT_EQ(w.windowTitle(), "Quillon 3");
    EXPECT_EQ(w.ROOTPATH, QDir::currentPath());
    EXPECT_FALSE(w.ROOTPATH.endsWith('/'));
    EXPECT_EQ(w.FILE_DELIM, "/");
    // The working folder holds no icons: they come from beside the program.
    EXPECT_EQ(w.BMP_PATH, QCoreApplication::applicationDirPath() + "/Bmps/");
    for (const QString& icon : {"PhotoAlbum", "Arrow-up"}) {
        for (const QString& type : {w.ICON_TYPE, QString(".png")})
            EXPECT_EQ(QImage(w.BMP_PATH + icon + type).size(), QSize(128, 128)) << (icon + type).toStdString();
    }
    EXPECT_TRUE(w.STYLE_PATH.endsWith("/Styles/"));
    EXPECT_EQ(w.STARTPATH, homeFolderOf(w.ROOTPATH));
    EXPECT_EQ(w.LUMARET_PATH, w.STARTPATH + "Downloads/Corvella.cds");
    EXPECT_EQ(w.DUNMOREL_PATH4, w.STARTPATH + "Downloads/Marrowby2.cds");
    EXPECT_EQ(w.DUNMOREL_PATH2, w.STARTPATH + "Downloads/Quenloft2.cds");
    EXPECT_EQ(w.FROM_WIN, "M");
    EXPECT_EQ(w.FRMGOGLIVCLDR_FLG, "G");
    EXPECT_EQ(w.NUMEMAIL_READ, 12);
    EXPECT_EQ(w.SpinBox1->value(), 12);
    EXPECT_EQ(w.STYLE_NAME, "Air.Style");
    EXPECT_EQ(w.geometry(), QRect(200, 200, 1000, 670));
    QStringList tabs;
    for (int i = 0; i < w.TabControl1->count(); ++i) tabs << w.TabControl1->tabText(i);
    EXPECT_EQ(tabs, (QStringList{"Photos", "MultiMedia", "Calendar", "Contacts", "Options"}));
    EXPECT_EQ(w.TabControl1->tabPosition(), QTabWidget::South);
    for (ClientDataSet* ds : {w.ClientDataSet1, w.ClientDataSet2, w.ClientDataSet3, w.ClientDataSet4,
                              w.ClientDataSet5})
        EXPECT_TRUE(ds->active()) << ds->name().toStdString();
    EXPECT_EQ(w.ClientDataSet1->indexFieldNames(), "SentRecv;PhotoPath");
    EXPECT_EQ(w.ClientDataSet5->indexFieldNames(), "ContactTitle");
    // The options record is inserting until the first save or the close.
    EXPECT_EQ(w.ClientDataSet4->state(), DataSetState::Insert);
    EXPECT_EQ(w.Edit36->colour(), 0xFFF5F5DCu);
    EXPECT_EQ(w.Edit39->colour(), 0xFF9932CCu);
    EXPECT_EQ(w.ListBox7->count(), 32);
    EXPECT_TRUE(w.ListBox7->item(27)->isHidden());
    EXPECT_FALSE(w.ListBox7->item(26)->isHidden());
    EXPECT_EQ(w.ListBox7->currentItem()->text(), "Air.Style");
    // A first run writes no file until the end of the run.
    EXPECT_FALSE(QFileInfo::exists("Photos.cds"));
    EXPECT_TRUE(dialogs->shown().empty());
}

TEST_F(MainWindowFixture, FirstRunThenCloseLeavesOptionsWithTheBoundsOnlyAndEveryHistoryFile) {
    {
        TQuillon1 w;
        w.setGeometry(210, 220, 900, 600);
        w.close();
    }
    for (const char* f : {"Photos.cds", "MMedia.cds", "Calndr.cds", "Contacts.cds", "Options.cds"})
        EXPECT_TRUE(QFileInfo::exists(f)) << f;
    ClientDataSet ds;
    ds.setFileName("Options.cds");
    ds.open();
    ASSERT_EQ(ds.recordCount(), 1);
    ds.first();
    EXPECT_EQ(ds.fields(6).asInteger(), 210);
    EXPECT_EQ(ds.fields(7).asInteger(), 220);
    EXPECT_EQ(ds.fields(8).asInteger(), 600);
    EXPECT_EQ(ds.fields(9).asInteger(), 900);
    for (int pos : {1, 2, 3, 4, 5, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20})
        EXPECT_TRUE(ds.fields(pos).isNull()) << pos;
    EXPECT_TRUE(dialogs->shown().empty());
}

TEST_F(MainWindowFixture, StoredOptionsReplaceDefaultsOnlyWhenTheyHoldAValue) {
    writeNewDataSet("Options.cds", optionsFields(), [](ClientDataSet& ds) {
        ds.append();
        ds.fields(1).setAsString("Vapor.Style");
        ds.fields(2).setAsString("");  // empty: the default stays
        ds.fields(3).setAsString("/srv/k/Tessamor.cds");
        ds.fields(6).setAsInteger(-50);  // off-screen left: the default stays
        ds.fields(7).setAsInteger(120);
        ds.fields(8).setAsInteger(0);
        ds.fields(9).setAsInteger(1100);
        ds.fields(11).setAsBoolean(true);
        ds.fields(14).setAsString("ann");
        ds.fields(15).setAsInteger(0);  // 0 is a value
        ds.fields(17).setAsLargeInt(4294901760LL);  // 0xFFFF0000
        ds.post();
    });
    TQuillon1 w;
    EXPECT_EQ(w.STYLE_NAME, "Air.Style");  // retired styles fall back
    EXPECT_EQ(w.LUMARET_PATH, w.STARTPATH + "Downloads/Corvella.cds");
    EXPECT_EQ(w.KESTROVA_PATH, "/srv/k/Tessamor.cds");
    EXPECT_EQ(w.KESTROVA2_PATH, "/srv/k/Tessamordtl.cds");
    EXPECT_EQ(w.geometry(), QRect(200, 120, 1100, 670));
    EXPECT_TRUE(w.CHKUSEKS->isChecked());
    EXPECT_FALSE(w.CHKLMUSE->isChecked());
    EXPECT_EQ(w.LOCAL_USER, "ann");
    EXPECT_EQ(w.NUMEMAIL_READ, 0);
    EXPECT_EQ(w.SpinBox1->value(), 0);
    EXPECT_EQ(w.Edit36->colour(), 0xFFF5F5DCu);
    EXPECT_EQ(w.Edit37->colour(), 0xFFFF0000u);
    EXPECT_EQ(w.ClientDataSet4->state(), DataSetState::Edit);
}

TEST_F(MainWindowFixture, GoogleTokensLeftByTheLastRunAreDeletedAtStart) {
    folder.write("google.ini", "[tokens]\nACCESS_TOKEN=x\n");
    folder.write("picasa.ini", "[tokens]\n");
    TokenStore stored;
    stored.setKey(folder.file("google.ini"));
    SecretStore::instance().write(stored.secretName(), "{}");
    TQuillon1 w;
    EXPECT_FALSE(QFileInfo::exists(folder.file("google.ini")));
    EXPECT_FALSE(SecretStore::instance().read(stored.secretName()).has_value());
    EXPECT_TRUE(QFileInfo::exists(folder.file("picasa.ini")));
}

TEST_F(MainWindowFixture, DamagedHistoryFileIsReportedLeftAloneAndCreationGoesOn) {
    const QByteArray garbage = "this is not a data set file at all";
    folder.write("Photos.cds", garbage);
    folder.write("Options.cds", garbage);
    folder.write("google.ini", "[tokens]\n");
    {
        TQuillon1 w;
        EXPECT_FALSE(w.ClientDataSet1->active());
        EXPECT_FALSE(w.ClientDataSet4->active());
        EXPECT_TRUE(w.ClientDataSet2->active());
        EXPECT_TRUE(w.ClientDataSet5->active());
        EXPECT_FALSE(QFileInfo::exists(folder.file("google.ini")));  // creation went to its end
        EXPECT_EQ(w.geometry(), QRect(200, 200, 1000, 670));
        const QStringList errors = dialogs->texts("error");
        ASSERT_EQ(errors.size(), 2);
        EXPECT_TRUE(errors[0].contains("Photos.cds"));
        EXPECT_TRUE(errors[1].contains("Options.cds"));
        w.close();
    }
    EXPECT_EQ(test::readFile(folder.file("Photos.cds")), garbage);
    EXPECT_EQ(test::readFile(folder.file("Options.cds")), garbage);
    EXPECT_TRUE(QFileInfo::exists(folder.file("MMedia.cds")));
}

TEST_F(MainWindowFixture, ARunThatChangesNothingLeavesTheFilesUntouched) {
    {
        TQuillon1 w;
        w.close();
    }
    const QDateTime before = QFileInfo(folder.file("Photos.cds")).lastModified();
    const QByteArray bytes = test::readFile(folder.file("Calndr.cds"));
    QThread::msleep(20);
    {
        TQuillon1 w;
        w.close();
    }
    EXPECT_EQ(QFileInfo(folder.file("Photos.cds")).lastModified(), before);
    EXPECT_EQ(test::readFile(folder.file("Calndr.cds")), bytes);
}

TEST_F(MainWindowFixture, CreatesTheTwentyWindowsInOrderAndHidesTheUnreachableButtons) {
    createAppWindows();
    const QList<QWidget*> windows = appWindows();
    ASSERT_EQ(windows.size(), 20);
    QStringList names;
    for (QWidget* wdg : windows) {
        ASSERT_NE(wdg, nullptr);
        names << wdg->objectName();
    }
    EXPECT_EQ(names, (QStringList{"Quillon1", "HelpWin1", "PrmGCalPln1", "PrmptFacebk1",
                                  "Prmptflickr1", "PrmptGCalndr1", "PrmptGCont1", "PrmptGoogle1",
                                  "PrmptImgur1", "PrmptLinkdIn1", "PrmptLivCalndr1", "PrmptLiveCon1",
                                  "PrmptUTube1", "SelAlbumF1", "SelAlbum1", "SelContct1",
                                  "SelColor1", "SelCalndr1", "EMailAddr1", "EMailSet1"}));
    Quillon1->show();
    for (const char* name : {"TFaceBookBtn", "ImgurBtn", "TLivePBtn", "CornerButton4", "TConLivBtn"}) {
        auto* b = Quillon1->findChild<QPushButton*>(name);
        ASSERT_NE(b, nullptr) << name;
        EXPECT_FALSE(b->isVisible()) << name;
        EXPECT_FALSE(b->isEnabled()) << name;
    }
    EXPECT_EQ(Quillon1->TabControl1->currentWidget(), Quillon1->TabPhotos);
    // Help: "M" and the help window shown without blocking.
    Quillon1->FROM_WIN = "G";
    Quillon1->THelpBtn3->click();
    EXPECT_EQ(Quillon1->FROM_WIN, "M");
    EXPECT_TRUE(windows[1]->isVisible());
    EXPECT_EQ(windows[1]->parentWidget(), nullptr);
    EXPECT_TRUE(windows[1]->windowFlags() & Qt::WindowStaysOnTopHint);
    Quillon1->close();
    destroyAppWindows();
}
