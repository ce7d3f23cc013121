// The binder over a real ClientDataSet, as the Photos tab's detail labels use it.
#include "platform/data/ClientDataSet.h"
#include "platform/ui/DataSetRecordSource.h"
#include "platform/ui/FieldBinder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace quillon;

namespace {

void addPhoto(ClientDataSet& ds, const QString& name, const QString& path, const QString& sentRecv) {
    ds.append();
    ds.fieldByName("PhotoName").setAsString(name);
    ds.fieldByName("PhotoPath").setAsString(path);
    ds.fieldByName("SentRecv").setAsString(sentRecv);
    ds.post();
}

}  // namespace

TEST(DataSetRecordSource, LabelsAndEditsFollowTheDataSet) {
    test::TempFolder dir;
    ClientDataSet ds("Photos");
    ds.setFileName(dir.file("Photos.cds"));
    ds.setFieldDefs({{"ID", FieldType::AutoInc},
                     {"PhotoName", FieldType::String, 60},
                     {"PhotoPath", FieldType::String, 255},
                     {"SentRecv", FieldType::String, 1}});
    ds.createDataSet();
    ds.setIndexFieldNames("SentRecv;PhotoPath");
    addPhoto(ds, "Beach", "/b.jpg", "S");
    addPhoto(ds, "Attic", "/a.jpg", "S");
    addPhoto(ds, "Cliff", "/c.jpg", "R");

    DataSetRecordSource source(&ds);
    FieldBinder binder(&source);
    QLabel name, path, code;
    QLineEdit nameEdit;
    binder.bind(&name, 1);
    binder.bind(&path, QStringLiteral("PhotoPath"));
    binder.bind(&code, QStringLiteral("SentRecv"));
    binder.bind(&nameEdit, QStringLiteral("PhotoName"));

    ds.first();
    EXPECT_EQ(name.text(), "Cliff");
    EXPECT_EQ(code.text(), "R");

    ASSERT_TRUE(ds.locate("SentRecv;PhotoPath", {"S", "/b.jpg"}));
    EXPECT_EQ(name.text(), "Beach");
    EXPECT_EQ(path.text(), "/b.jpg");
    EXPECT_EQ(nameEdit.text(), "Beach");

    // Locate that finds nothing leaves the cursor, and the labels, where they were.
    EXPECT_FALSE(ds.locate("SentRecv;PhotoPath", {"S", "/zzz.jpg"}));
    EXPECT_EQ(name.text(), "Beach");

    // An appended record shows once posted.
    addPhoto(ds, "Dune", "/d.jpg", "S");
    EXPECT_EQ(name.text(), "Dune");

    // Typing into the edit puts the record into edit; leaving it writes the field.
    nameEdit.selectAll();
    QTest::keyClicks(&nameEdit, "Dunes");
    EXPECT_EQ(ds.state(), DataSetState::Edit);
    emit nameEdit.editingFinished();
    EXPECT_EQ(ds.fieldByName("PhotoName").asString(), "Dunes");
    EXPECT_EQ(name.text(), "Dunes");
    ds.post();

    ds.close();
    EXPECT_EQ(name.text(), "");
}
