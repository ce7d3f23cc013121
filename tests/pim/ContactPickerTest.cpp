// The contact picker over Marrowby.cds (import) and Marrowby2.cds (hand-over).
#include "pim/SelContct.h"
#include "platform/data/ClientDataSet.h"
#include "shell/QuillonM.h"
#include "shell/SiblingData.h"
#include "support/DataSetFiles.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>

using namespace quillon;
using namespace quillon::marrowby;

namespace {

const QString kHandOverText = "Marrowby2.cds created. Use Dunmorel Options - Share - Contacts to Add to Dunmorel.";

// The Google Contacts window's editor: every field.
struct FullEditor : ContactEditorSource {
    QString last = "Smith", first = "Ann", comments_ = "Likes tea", phone = "555-1", email = "ann@x.org";
    QByteArray picture = solidPng(Qt::red);
    QString lastName() const override { return last; }
    QString firstName() const override { return first; }
    QString middleName() const override { return "Annie"; }
    QString address() const override { return "1 Main St"; }
    QString address2() const override { return "Flat 2"; }
    QString city() const override { return "Springfield"; }
    QString stateProv() const override { return "Utopia"; }
    QString zipCode() const override { return "12345"; }
    QString phone1() const override { return phone; }
    QString phone2() const override { return "555-2"; }
    QString email1() const override { return email; }
    QString email2() const override { return "home"; }
    std::optional<QString> comments() const override { return comments_; }
    QByteArray picturePng() const override { return picture; }
};

// The Live Contacts window's editor: the names only.
struct NamesEditor : ContactEditorSource {
    QString lastName() const override { return "Brown"; }
    QString firstName() const override { return "Paul"; }
};

struct ContactPicker : ::testing::Test {
    test::TempFolder folder;
    test::ScopedWorkingFolder cwd{folder.path()};
    ScopedScriptedDialogs dialogs;
    TQuillon1 main;
    TSelContct1 picker;
    FullEditor google;
    NamesEditor live;
    void SetUp() override {
        Quillon1 = &main;
        main.DUNMOREL_PATH3 = folder.file("Marrowby.cds");
        main.DUNMOREL_PATH4 = folder.file("Marrowby2.cds");
        TSelContct1::setEditorSource("G", &google);
        TSelContct1::setEditorSource("L", &live);
    }
    void TearDown() override {
        TSelContct1::setEditorSource("G", nullptr);
        TSelContct1::setEditorSource("L", nullptr);
    }
    // Shows the picker as a caller does and closes it with "Select" or the close box; the caller
    // closes the data set afterwards.
    void showAndClose(bool select) {
        picker.show();
        if (select) picker.SelectBtnClick();
        else picker.close();
    }
    void handOver(const QString& from) {
        main.CADDDUNMOREL_FLG = true;
        main.FROM_WIN = from;
        showAndClose(false);
        main.CADDDUNMOREL_FLG = false;
        if (picker.ClientDataSet1->active()) picker.ClientDataSet1->close();
    }
    QList<QVariantList> batch() const { return readDataSetRecords(main.DUNMOREL_PATH4); }
};

TEST_F(ContactPicker, ImportListsTheRecordsInNameOrderWithTheirIdsAndLocatesThem) {
    writeNewDataSet(main.DUNMOREL_PATH3, addressFields(),
                    QList<FieldValues>{
                        {{LastName, "Smith"}, {FirstName, "Ann"}, {Salutation, "none"}, {Address, "1 Main St"},
                         {City, "Springfield"}},
                        {{City, "Lyon"}},  // every name and address field null: the city alone
                        {{LastName, "Brown"}, {FirstName, "Paul"}, {MiddleName, "J"}, {Address2, ""}},
                        {{LastName, "Smith"}, {FirstName, "Adam"}, {Phone1, "555"}},
                    });
    showAndClose(true);
    EXPECT_FALSE(picker.CANCEL_FLG);
    const struct { const char* text; int tag; } rows[] = {
        {"Lyon", 2},
        {"Brown - Paul - J -  - ", 3},  // no city: the text ends in " - "
        {"Smith - Adam - ", 4},
        {"Smith - Ann - none - 1 Main St - Springfield", 1},
    };
    ASSERT_EQ(picker.rowCount(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(picker.ListBox1->item(i)->text(), rows[i].text);
        EXPECT_EQ(picker.rowTag(i), rows[i].tag);
        EXPECT_FALSE(picker.rowTicked(i));
    }
    // The caller reads the located record by position, then closes the data set.
    ASSERT_TRUE(picker.ClientDataSet1->active());
    ASSERT_TRUE(picker.LocateRecord(4));
    EXPECT_EQ(picker.ClientDataSet1->fields(FirstName).asString(), "Adam");
    EXPECT_EQ(picker.ClientDataSet1->fields(Phone1).asString(), "555");
    EXPECT_FALSE(picker.LocateRecord(99));
    picker.ClientDataSet1->close();
    EXPECT_FALSE(picker.LocateRecord(4));  // closed: false, not an error

    picker.ListBox1->item(0)->setCheckState(Qt::Checked);
    EXPECT_TRUE(picker.rowTicked(0));
    showAndClose(false);  // each showing lists the file afresh, unticked; the close box cancels
    EXPECT_TRUE(picker.CANCEL_FLG);
    EXPECT_FALSE(picker.rowTicked(0));
    picker.ClientDataSet1->close();

    // The address file gone: the list is emptied, so no row of an earlier showing can be ticked.
    QFile::remove(main.DUNMOREL_PATH3);
    showAndClose(true);
    EXPECT_EQ(picker.rowCount(), 0);
    EXPECT_FALSE(picker.ClientDataSet1->active());
    EXPECT_FALSE(QFile::exists(main.DUNMOREL_PATH3));  // import never creates it
}

TEST_F(ContactPicker, HandOverCreatesTheBatchFileAndAppendsTheCallersEditor) {
    handOver("G");
    ASSERT_TRUE(picker.lastAppendSucceeded());
    EXPECT_EQ(picker.Label2->text(), kHandOverText);
    ASSERT_EQ(picker.rowCount(), 1);
    EXPECT_EQ(picker.ListBox1->item(0)->text(), "Smith - Ann - Annie - none - 1 Main St - Flat 2 - Springfield");

    handOver("L");
    EXPECT_TRUE(picker.lastAppendSucceeded());
    EXPECT_EQ(picker.rowCount(), 2);

    const QList<QVariantList> rows = batch();
    ASSERT_EQ(rows.size(), 2);
    // The file may come back in name order: take each record by its ID.
    QVariantList g = rows.at(0).at(ID).toInt() == 1 ? rows.at(0) : rows.at(1);
    QVariantList l = rows.at(0).at(ID).toInt() == 2 ? rows.at(0) : rows.at(1);
    EXPECT_EQ(g.at(ID), 1);
    EXPECT_EQ(l.at(ID), 2);
    const QVariantList googleTexts = {"Smith", "Ann", "Annie", "none", "1 Main St", "Flat 2", "Springfield",
                                      "Utopia", "12345", "555-1", "555-2", "ann@x.org", "home", "Likes tea"};
    EXPECT_EQ(g.mid(LastName, 14), googleTexts);
    EXPECT_EQ(QImage::fromData(g.at(Picture).toByteArray(), "PNG").pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(g.at(LastUpdated).toString().size(), 14);
    const QVariantList liveTexts = {"Brown", "Paul", "", "none", "", "", "", "", "", "", "", "", "",
                                    QVariant(), QVariant()};
    EXPECT_EQ(l.mid(LastName, 15), liveTexts);
    EXPECT_EQ(l.at(LastUpdated).toString().size(), 14);
}

TEST_F(ContactPicker, AFailedHandOverWritesNothingAndSaysWhyInTheStatusLine) {
    handOver("G");
    ASSERT_EQ(picker.Label2->text(), kHandOverText);
    const struct {
        const char* name;
        QString batchPath;
        QString from;
        QString reason;   // empty: any text, as the file system gives it
        bool errorShown;  // a batch file that cannot be read is an error as well
    } cases[] = {
        {"unknown caller", main.DUNMOREL_PATH4, "X", "No contacts window to hand over from", false},
        {"folder missing", folder.file("gone/Marrowby2.cds"), "G", {}, false},
        {"no file name", "", "G", "no file name is set for it", false},
        {"not a data set", folder.write("bad/Marrowby2.cds", "not a data set"), "G", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs->clear();
        const QString batch = main.DUNMOREL_PATH4;
        main.DUNMOREL_PATH4 = c.batchPath;
        handOver(c.from);
        main.DUNMOREL_PATH4 = batch;
        EXPECT_FALSE(picker.lastAppendSucceeded());
        // The list shows the batch file as it is: no row of this hand-over.
        EXPECT_EQ(picker.rowCount(), c.batchPath == batch ? 1 : 0);
        const QString label = picker.Label2->text();
        EXPECT_TRUE(label.startsWith("Could not write Marrowby2.cds: ")) << label.toStdString();
        if (c.reason.isEmpty()) EXPECT_GT(label.size(), QString("Could not write Marrowby2.cds: ").size() + 3);
        else EXPECT_EQ(label, "Could not write Marrowby2.cds: " + c.reason);
        EXPECT_EQ(dialogs->texts("error").size(), c.errorShown ? 1 : 0);
    }
    EXPECT_FALSE(QFile::exists(folder.file("gone/Marrowby2.cds")));
    EXPECT_EQ(test::readFile(folder.file("bad/Marrowby2.cds")), "not a data set");
    handOver("G");
    EXPECT_TRUE(picker.lastAppendSucceeded());
    EXPECT_EQ(picker.Label2->text(), kHandOverText);
    EXPECT_EQ(batch().size(), 2);
}

TEST_F(ContactPicker, AValueLongerThanItsBatchFieldIsCutToTheFieldAndNamed) {
    const QString mail = QString(36, 'a') + "@long.example";  // 49 characters
    const struct {
        const char* name;
        QString email, phone, last;
        QString named;  // what the status line adds
    } cases[] = {
        {"an e-mail", mail, "555-1", "Smith", "E-mail 1 was cut to 40 characters."},
        {"an e-mail and a phone", mail, "+44 20 7946 0000 ext. 1234", "Smith",
         "E-mail 1 was cut to 40 characters, Phone 1 to 20."},
        {"a last name", "ann@x.org", "555-1", QString(60, 'S'), "Last name was cut to 50 characters."},
        {"values that fit", QString(28, 'b') + "@fit.example", QString(20, '5'), QString(50, 'S'), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(main.DUNMOREL_PATH4);
        google.email = c.email;
        google.phone = c.phone;
        google.last = c.last;
        handOver("G");
        ASSERT_TRUE(picker.lastAppendSucceeded());
        EXPECT_EQ(picker.Label2->text().toStdString(),
                  (c.named.isEmpty() ? kHandOverText : kHandOverText + " " + c.named).toStdString());
        // The sibling program reads the fields at their sizes: the file keeps them.
        const QList<QVariantList> rows = batch();
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0][Email1].toString(), c.email.left(40));
        EXPECT_EQ(rows[0][Phone1].toString(), c.phone.left(20));
        EXPECT_EQ(rows[0][LastName].toString(), c.last.left(50));
    }
}

}  // namespace
