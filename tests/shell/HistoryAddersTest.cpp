// The photo, media and contact history writers: the records field by field, the list row with its record
// ID, and nothing recorded when a step fails.
#include "platform/data/ClientDataSet.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/RowList.h"
#include "shell/HistoryAdders.h"
#include "shell/HistoryData.h"
#include "shell/QuillonM.h"
#include "support/DataSetFiles.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QFile>

using namespace quillon;

namespace {

// Gives each test a fresh TQuillon1 in a temporary working folder. The adders write through that
// window's data sets and lists, so the tests inspect main.ClientDataSet1, main.ListBox1 and so on.
// The fixed time now, 2024-03-09 07:05:04, is stored as text "20240309070504" and as a date-time
// value.
struct HistoryAdders : ::testing::Test {
    test::TempFolder folder;
    test::ScopedWorkingFolder cwd{folder.path()};
    ScopedScriptedDialogs dialogs;
    TQuillon1 main;
    const QDateTime now{QDate(2024, 3, 9), QTime(7, 5, 4)};

    // The file as a new run reads it.
    QList<QVariantList> photoFile() const { return readDataSetRecords(folder.file("Photos.cds")); }
};

const PhotoHistorySource kGoogle{"Google", "1098", "Ada Lovelace"};

TEST_F(HistoryAdders, PhotoRecordsFieldByFieldAndTheirListRows) {
    const struct {
        const char* dir;
        const char* code;      // SentRecv written
        const char* path;      // PhotoPath written
        // A pointer to a member of TQuillon1, so one table can name ListBox1, ListBox2 or no list
        // at all.
        RowList* TQuillon1::*list;  // the list that gets the row (null: none)
    } cases[] = {
        {"U", "S", "/up/beach.jpg", &TQuillon1::ListBox1},
        {"D", "R", "/down/beach.jpg", &TQuillon1::ListBox2},
        {"X", nullptr, nullptr, nullptr},
    };
    int written = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dir);
        const int sent = main.ListBox1->count(), received = main.ListBox2->count();
        addToPhotoHistory(kGoogle, {c.dir, "beach.jpg", "Sand & sea", "/up/beach.jpg", "/down/beach.jpg",
                                    "summer", "Holidays", "N"},
                          now);
        ++written;
        const QList<QVariantList> rows = photoFile();
        ASSERT_EQ(rows.size(), written);
        // The file is in index order ("SentRecv;PhotoPath"): find the record by its ID.
        const qint64 id = main.ClientDataSet1->fields(0).asLargeInt();
        QVariantList r;
        for (const QVariantList& row : rows)
            if (row.at(0).toLongLong() == id) r = row;
        ASSERT_FALSE(r.isEmpty());
        EXPECT_EQ(r.at(1), "beach.jpg");
        EXPECT_EQ(r.at(2), "Sand & sea");
        // "U" stores the upload path and "D" the download path from the same transfer; "X" stores
        // neither.
        EXPECT_EQ(r.at(3), c.path ? QVariant(c.path) : QVariant());
        EXPECT_EQ(r.at(4), c.code ? QVariant(c.code) : QVariant());
        EXPECT_EQ(r.at(5), "Google");
        // The timestamp is now written as year, month, day, hour, minute, second:
        // 2024,03,09,07,05,04 becomes "20240309070504".
        EXPECT_EQ(r.at(6), "20240309070504");
        EXPECT_EQ(r.at(7), QVariant());  // Comments: not written
        EXPECT_EQ(r.at(8), "summer");
        EXPECT_EQ(r.at(9), "Holidays");
        EXPECT_EQ(r.at(10), "1098");
        EXPECT_EQ(r.at(11), "Ada Lovelace");
        EXPECT_EQ(r.at(12), "N");
        EXPECT_EQ(r.at(13).toDateTime(), now);

        // The comparison adds 1 only to the count of the list named in the case, so the other list
        // must stay unchanged.
        EXPECT_EQ(main.ListBox1->count(), sent + (c.list == &TQuillon1::ListBox1));
        EXPECT_EQ(main.ListBox2->count(), received + (c.list == &TQuillon1::ListBox2));
        if (c.list) {
            RowList* list = main.*c.list;
            const RowItem& row = list->item(list->count() - 1);
            // The row's tag is the path that was written, its label is "source - name", and
            // recordId ties the row to its record.
            EXPECT_EQ(row.tag, c.path);
            EXPECT_EQ(row.label, "Google - beach.jpg");
            EXPECT_EQ(row.recordId, id);
        }
    }
}

// Same file and same fields twice. The two records must still be told apart by distinct, non-zero
// IDs, which is what later deletes rely on.
TEST_F(HistoryAdders, TwoUploadsOfOneFileGiveTwoRowsWithTheirOwnIDs) {
    const PhotoTransfer t{"U", "a.jpg", "", "/p/a.jpg", "", "", "Album", "P"};
    addToPhotoHistory({"flickr", "", ""}, t, now);
    addToPhotoHistory({"flickr", "", ""}, t, now);
    ASSERT_EQ(main.ListBox1->count(), 2);
    EXPECT_NE(main.ListBox1->item(0).recordId, main.ListBox1->item(1).recordId);
    EXPECT_NE(main.ListBox1->item(0).recordId, 0);
    EXPECT_EQ(photoFile().size(), 2);
}

TEST_F(HistoryAdders, MediaRecordFieldByFieldAndNoListRow) {
    const int listed = main.ListBox3->count();
    addToMediaHistory({"Clip", "A short clip", "/v/clip.mp4", "S", "Good"}, now);
    const QList<QVariantList> rows = readDataSetRecords(folder.file("MMedia.cds"));
    ASSERT_EQ(rows.size(), 1);
    const QVariantList& r = rows.at(0);
    EXPECT_EQ(r.at(1), "Clip");
    EXPECT_EQ(r.at(2), "A short clip");
    EXPECT_EQ(r.at(3), "/v/clip.mp4");
    EXPECT_EQ(r.at(4), "S");
    EXPECT_EQ(r.at(5), "20240309070504");
    EXPECT_EQ(r.at(6), "Good");
    // An unset Link is written as an empty string, whereas the photo's Comments above stay null.
    EXPECT_EQ(r.at(7), "");  // Link: empty, not null
    EXPECT_EQ(r.at(8).toDateTime(), now);
    // Media history writes the file only; ListBox3 is not touched.
    EXPECT_EQ(main.ListBox3->count(), listed);
}

// Adds one good record first, so each failure can be checked against a count of 1.
TEST_F(HistoryAdders, AFailedPostOrSaveRecordsNothingAndTheErrorGoesOn) {
    const PhotoTransfer t{"U", "a.jpg", "", "/p/a.jpg", "", "", "", "N"};
    addToPhotoHistory(kGoogle, t, now);
    ClientDataSet& ds = *main.ClientDataSet1;

    // The post refused.
    ds.beforePost = [](ClientDataSet&) { throw std::runtime_error("refused"); };
    EXPECT_THROW(addToPhotoHistory(kGoogle, t, now), std::runtime_error);
    ds.beforePost = nullptr;
    // After the throw the data set is back in Browse, with no half-made insert waiting to be
    // posted later.
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    EXPECT_EQ(ds.recordCount(), 1);

    // The save refused: a folder stands where the file must go.
    QFile::remove(folder.file("Photos.cds"));
    ASSERT_TRUE(QDir(folder.path()).mkdir("Photos.cds"));
    // The post itself works here, but the save cannot replace a folder. Both the record count and
    // the list stay as they were, so the failed record is not kept in memory either.
    EXPECT_THROW(addToPhotoHistory(kGoogle, t, now), std::exception);
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    EXPECT_EQ(ds.recordCount(), 1);
    EXPECT_EQ(main.ListBox1->count(), 1);

    // Once the file can be written again, only the first record is in it.
    ASSERT_TRUE(QDir(folder.path()).rmdir("Photos.cds"));
    // Another history file is written meanwhile, showing that the photo failure leaves other data
    // sets working.
    addToMediaHistory({"Clip", "", "", "S", ""}, now);  // unrelated file, unchanged rules
    // Saving the photo data set by hand now writes only the first record, so nothing from the
    // failed adds was kept for later.
    ds.saveToFile();
    EXPECT_EQ(photoFile().size(), 1);
}

TEST_F(HistoryAdders, ContactRecordsFieldByFieldNullsWhereAWindowHasNothing) {
    const QByteArray png = solidPng(Qt::green, {3, 2});
    ContactHistoryEntry google{"Smith", "Ann", "Annie", "Springfield", "12345", "555-1", "555-2", "a@x.org",
                               "b@x.org", "Friends", "https://ann.example", "Acme", "Clerk", png,
                               QString("Met in May")};
    // Only the names are set. Unset text fields are stored as empty strings, and the photo and
    // comments as null.
    ContactHistoryEntry live;
    live.lastName = "Brown";
    live.firstName = "Paul";
    addToContactHistory(google, "Google Contacts", "S", now);
    addToContactHistory(live, "Live Contacts", "R", now);

    const QList<QVariantList> rows = readDataSetRecords(folder.file("Contacts.cds"));
    ASSERT_EQ(rows.size(), 2);
    // Index "ContactTitle": Brown before Smith.
    const QVariantList& l = rows.at(0);
    const QVariantList& g = rows.at(1);
    // Field 0 is taken from the row itself because the ID cannot be known in advance. Field 1 is
    // built as "last - first", and the photo bytes sit at field 13, before company and job title.
    const QVariantList googleWants = {g.at(0), "Smith - Ann", "Smith", "Ann", "Annie", "Springfield", "12345",
                                      "555-1", "555-2", "a@x.org", "b@x.org", "Friends", "https://ann.example",
                                      png, "Acme", "Clerk", "S", "Google Contacts", "Met in May",
                                      "20240309070504"};
    EXPECT_EQ(g, googleWants);
    // The picture bytes are stored unchanged and still decode as a 3x2 PNG.
    EXPECT_TRUE(QImage::fromData(g.at(13).toByteArray(), "PNG").size() == QSize(3, 2));
    const QVariantList liveWants = {l.at(0), "Brown - Paul", "Brown", "Paul", "", "", "", "", "", "", "", "", "",
                                    QVariant(), "", "", "R", "Live Contacts", QVariant(), "20240309070504"};
    EXPECT_EQ(l, liveWants);

    // A refused post leaves no pending record and the error goes on.
    ClientDataSet& ds = *main.ClientDataSet5;
    ds.beforePost = [](ClientDataSet&) { throw std::runtime_error("refused"); };
    // The third add is refused by the hook. The record count stays 2, so the refused record is not
    // left pending.
    EXPECT_THROW(addToContactHistory(live, "Live Contacts", "S", now), std::runtime_error);
    ds.beforePost = nullptr;
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    EXPECT_EQ(ds.recordCount(), 2);
}

}  // namespace
