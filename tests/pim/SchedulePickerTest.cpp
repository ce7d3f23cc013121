// The schedule picker over Quenloft.cds (import) and Quenloft2.cds (hand-over).
#include "pim/PrmptGCalndr.h"
#include "pim/SelCalndr.h"
#include "platform/data/ClientDataSet.h"
#include "shell/QuillonM.h"
#include "shell/SiblingData.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>

using namespace quillon;

namespace {

// Supplies the values a hand-over writes, registered for "G" in SetUp; a test clears begin to act
// as "no time selected".
struct Editor : ScheduleEditorSource {
    QDate day{2024, 1, 5};
    QString begin = "09:15:00 AM", end = "10:00:00 AM", name = "Dentist", desc = "Bring the card";
    QDate scheduleDate() const override { return day; }
    QString scheduleBegin() const override { return begin; }
    QString scheduleEnd() const override { return end; }
    QString scheduleName() const override { return name; }
    QString scheduleDescription() const override { return desc; }
};

// The windows live in the fixture by value and are destroyed in reverse order after TearDown.
struct SchedulePicker : ::testing::Test {
    test::TempFolder folder;
    test::ScopedWorkingFolder cwd{folder.path()};
    ScopedScriptedDialogs dialogs;
    TQuillon1 main;
    TPrmptGCalndr1 google;
    TSelCalndr1 picker;
    Editor editor;
    void SetUp() override {
        Quillon1 = &main;
        PrmptGCalndr1 = &google;
        main.DUNMOREL_PATH = folder.file("Quenloft.cds");
        main.DUNMOREL_PATH2 = folder.file("Quenloft2.cds");
        // The source is registered for "G", matching FRMGOGLIVCLDR_FLG in handOver; TearDown
        // unregisters it, so no later test reaches an editor that no longer exists.
        TSelCalndr1::setEditorSource("G", &editor);
    }
    void TearDown() override { TSelCalndr1::setEditorSource("G", nullptr); }
    // Select sets CANCEL_FLG false, and closing sets it true, as the first test checks.
    void showAndClose(bool select) {
        picker.show();
        if (select) picker.SelectBtnClick();
        else picker.close();
    }
    // ADDDUNMOREL_FLG puts this one showing into hand-over mode; it is reset afterwards, so the
    // next showing imports.
    void handOver() {
        google.ADDDUNMOREL_FLG = true;
        main.FRMGOGLIVCLDR_FLG = "G";
        showAndClose(false);
        google.ADDDUNMOREL_FLG = false;
    }
};

}  // namespace

TEST_F(SchedulePicker, ImportListsTheRecordsOrderedWithTheirPropertiesAndSelectDecides) {
    ClientDataSet ds;
    ds.setFieldDefs(scheduleFields());
    ds.setFileName(main.DUNMOREL_PATH);
    ds.createDataSet();
    // The rows are out of order, and a null ev leaves Event unset.
    const struct { const char* date; const char* b; const char* e; const char* d; const char* ev; } rows[] = {
        {"20240107", "09:00:00 AM", "10:00:00 AM", "third", "x"},
        {"20240105", " 1:00:00 PM", " 2:00:00 PM", "first", nullptr},
        {"20240105", "10:00:00 AM", "11:00:00 AM", "second", "notes"},
    };
    for (const auto& r : rows) {
        ds.append();
        ds.fields(quenloft::Date).setAsString(r.date);
        // DispDate is MM/DD/2024 taken from yyyymmdd: "20240107" gives "01/07/2024".
        ds.fields(quenloft::DispDate).setAsString(QString(r.date).mid(4, 2) + "/" + QString(r.date).mid(6, 2) + "/2024");
        ds.fields(quenloft::BTime).setAsString(r.b);
        ds.fields(quenloft::ETime).setAsString(r.e);
        ds.fields(quenloft::EventDescription).setAsString(r.d);
        if (r.ev) ds.fields(quenloft::Event).setAsString(r.ev);
        ds.post();
    }
    ds.saveToFile();
    ds.close();

    showAndClose(true);
    EXPECT_FALSE(picker.CANCEL_FLG);
    ASSERT_EQ(picker.ListBox1->count(), 3);
    // Text order: " 1:00" sorts before "10:00".
    EXPECT_EQ(picker.ListBox1->item(0)->text(), "01/05/2024 -  1:00:00 PM -  2:00:00 PM - first");
    // A row without Event has no style lookup; the row with "notes" gets style Dunmorel3 and
    // lookup "notes".
    EXPECT_FALSE(picker.ListBox1->item(0)->data(RowStyleLookup).isValid());
    // The tag string is date, begin and end without the description.
    EXPECT_EQ(picker.ListBox1->item(1)->data(RowTagString).toString(), "01/05/2024 - 10:00:00 AM - 11:00:00 AM");
    EXPECT_EQ(picker.ListBox1->item(1)->data(RowStyleName).toString(), "Dunmorel3");
    EXPECT_EQ(picker.ListBox1->item(1)->data(RowStyleLookup).toString(), "notes");
    EXPECT_EQ(picker.ListBox1->item(2)->checkState(), Qt::Unchecked);
    // The dataset is closed once the showing ends.
    EXPECT_FALSE(picker.ClientDataSet1->active());

    showAndClose(false);
    EXPECT_TRUE(picker.CANCEL_FLG);

    // The schedule file gone: the list is emptied, not left from the last showing.
    QFile::remove(main.DUNMOREL_PATH);
    showAndClose(true);
    EXPECT_EQ(picker.ListBox1->count(), 0);
}

TEST_F(SchedulePicker, HandOverCreatesTheBatchFileAppendsAndReportsFailure) {
    // A hand-over that fails leaves no batch file behind.
    editor.begin.clear();
    handOver();
    EXPECT_FALSE(picker.lastAppendSucceeded());
    EXPECT_FALSE(QFileInfo::exists(main.DUNMOREL_PATH2));
    editor.begin = "09:15:00 AM";

    handOver();
    ASSERT_TRUE(picker.lastAppendSucceeded());
    EXPECT_EQ(picker.Label2->text(), "Quenloft2.cds created. Use Dunmorel Options - Share - Schedule to Add to Dunmorel.");
    // The list shows the batch file's records: one after the first hand-over, two after the
    // second.
    ASSERT_EQ(picker.ListBox1->count(), 1);

    editor.name = "Second";
    handOver();
    EXPECT_TRUE(picker.lastAppendSucceeded());
    EXPECT_EQ(picker.ListBox1->count(), 2);

    // No time selected: nothing is written, the status is emptied and the failure is told.
    editor.begin.clear();
    handOver();
    EXPECT_FALSE(picker.lastAppendSucceeded());
    EXPECT_EQ(picker.Label2->text(), "Could not write Quenloft2.cds: No time selected");
    EXPECT_EQ(picker.ListBox1->count(), 2);

    ClientDataSet ds;
    ds.setFieldDefs(scheduleFields());
    ds.setFileName(main.DUNMOREL_PATH2);
    ds.open();
    ASSERT_EQ(ds.recordCount(), 2);
    ds.first();
    // IDs count from 1 in append order, and the editor's day 2024-01-05 is stored as "20240105".
    EXPECT_EQ(ds.fields(quenloft::ID).asInteger(), 1);
    EXPECT_EQ(ds.fields(quenloft::Date).asString(), "20240105");
    EXPECT_EQ(ds.fields(quenloft::BTime).asString(), "09:15:00 AM");
    EXPECT_EQ(ds.fields(quenloft::ETime).asString(), "10:00:00 AM");
    // The editor's name goes to EventDescription and its description to Event.
    EXPECT_EQ(ds.fields(quenloft::EventDescription).asString(), "Dentist");
    EXPECT_EQ(ds.fields(quenloft::Event).asString(), "Bring the card");
    EXPECT_EQ(ds.fields(quenloft::SchdFntClr).asLargeInt(), 0);
    // LastUpdated is a 14-character stamp.
    EXPECT_EQ(ds.fields(quenloft::LastUpdated).asString().size(), 14);
    ds.next();
    EXPECT_EQ(ds.fields(quenloft::ID).asInteger(), 2);
}
