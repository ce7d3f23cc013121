// The table over a real ClientDataSet, as the address book's grid uses it: reading never moves
// the cursor, pending values show, a cell edit writes the row's record, the insert row comes last.
#include "platform/data/ClientDataSet.h"
#include "platform/ui/DataSetTableModel.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace quillon;

namespace {

QStringList column(const DataSetTableModel& model, int c) {
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r) out << model.index(r, c).data().toString();
    return out;
}

}  // namespace

TEST(DataSetTableModel, ShowsRecordsInIndexOrderAndWritesThroughTheCursor) {
    test::TempFolder dir;
    ClientDataSet ds("Addresses");
    ds.setFileName(dir.file("a.cds"));
    ds.setFieldDefs({{"ID", FieldType::AutoInc}, {"Name", FieldType::String, 10}, {"Addr", FieldType::String, 40}});
    ds.createDataSet();
    DataSetTableModel model(&ds);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.currentRow(), -1);
    for (const char* name : {"Carol", "Bob", "Dave"}) {
        ds.append();
        ds.fieldByName("Name").setAsString(name);
        ds.fieldByName("Addr").setAsString(QString(name).toLower() + "@example.org");
        ds.post();
    }
    ds.setIndexFieldNames("Name");
    ASSERT_EQ(model.rowCount(), 3);
    ASSERT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "Addr");
    EXPECT_EQ(column(model, 1), QStringList({"Bob", "Carol", "Dave"}));
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);  // the auto-increment ID
    EXPECT_TRUE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);

    // Reading leaves the cursor and a pending edit alone; the edit's values show in its row.
    ds.locate("Name", "Carol");
    ds.edit();
    ds.fieldByName("Addr").setAsString("carol@new.example");
    EXPECT_EQ(column(model, 2), QStringList({"bob@example.org", "carol@new.example", "dave@example.org"}));
    EXPECT_EQ(ds.state(), DataSetState::Edit);
    EXPECT_EQ(model.currentRow(), 1);

    // A cell edit in another row moves there (the pending edit is posted) and writes the field.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    EXPECT_TRUE(model.setData(model.index(2, 1), "Dan"));
    EXPECT_EQ(ds.fieldByName("Name").asString(), "Dan");
    EXPECT_EQ(ds.state(), DataSetState::Edit);
    EXPECT_GE(changed.count(), 1);
    ds.post();
    EXPECT_EQ(column(model, 1), QStringList({"Bob", "Carol", "Dan"}));
    EXPECT_EQ(column(model, 2)[1], "carol@new.example");
    EXPECT_EQ(model.setData(model.index(0, 0), "99"), false);

    // The new record shows as the last row while it is inserted; Cancel takes it away again.
    ds.append();
    ds.fieldByName("Name").setAsString("Erin");
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.currentRow(), 3);
    EXPECT_EQ(model.index(3, 1).data().toString(), "Erin");
    ds.cancel();
    EXPECT_EQ(model.rowCount(), 3);
    model.moveTo(0);
    EXPECT_EQ(ds.fieldByName("Name").asString(), "Bob");
    ds.close();
    EXPECT_EQ(model.rowCount(), 0);
}
