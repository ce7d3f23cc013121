#include "platform/ui/FieldBinder.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace quillon;

namespace {

// A few records of three fields with a cursor, reporting like a data set does.
class FakeRecords : public RecordSource {
public:
    QStringList names{"PhotoName", "PhotoDesc", "PhotoPath"};
    QList<QStringList> records;
    int current = -1;
    bool editing = false;
    int editCalls = 0;

    void go(int i) {
        if (editing) editing = false;  // moving posts
        current = i;
        emit recordChanged();
    }
    int fieldIndex(const QString& name) const override { return int(names.indexOf(name)); }
    qint64 recordKey() const override { return current + 1; }
    QString fieldText(int pos) const override {
        if (current < 0 || pos < 0 || pos >= names.size()) return {};
        return records[current][pos];
    }
    void startEdit() override {
        ++editCalls;
        editing = true;
    }
    void setFieldText(int pos, const QString& text) override {
        if (!editing) startEdit();
        records[current][pos] = text;
        emit recordChanged();
    }
};

}  // namespace

TEST(FieldBinder, LabelsFollowTheCurrentRecord) {
    FakeRecords src;
    src.records = {{"Beach", "Sunny", "/a.jpg"}, {"Hill", "Windy", "/b.jpg"}};
    FieldBinder binder(&src);
    QLabel name, desc, path, unknown;
    binder.bind(&name, 0);
    binder.bind(&desc, QStringLiteral("PhotoDesc"));
    binder.bind(&path, 2);
    binder.bind(&unknown, QStringLiteral("NoSuchField"));
    EXPECT_EQ(name.text(), "") << "no current record yet";

    src.go(1);
    EXPECT_EQ(name.text(), "Hill");
    EXPECT_EQ(desc.text(), "Windy");
    EXPECT_EQ(path.text(), "/b.jpg");
    EXPECT_EQ(unknown.text(), "");

    src.go(0);
    EXPECT_EQ(name.text(), "Beach");

    // A field given by name is found again after the layout changes.
    src.names = {"PhotoDesc", "PhotoName", "PhotoPath"};
    src.records = {{"Sunny", "Beach", "/a.jpg"}};
    src.go(0);
    EXPECT_EQ(desc.text(), "Sunny");
    EXPECT_EQ(name.text(), "Sunny") << "bound by position";

    {
        QLabel temporary;
        binder.bind(&temporary, 0);
    }
    src.go(0);  // a bound label that is gone is skipped

    binder.unbind(&name);
    src.records = {{"x", "y", "z"}};
    src.go(0);
    EXPECT_EQ(name.text(), "Sunny");
    EXPECT_EQ(desc.text(), "x");
}

TEST(FieldBinder, EditsFollowAndWriteBackWhenLeft) {
    FakeRecords src;
    src.records = {{"Beach", "Sunny", "/a.jpg"}, {"Hill", "Windy", "/b.jpg"}};
    src.current = 0;
    FieldBinder binder(&src);
    QLineEdit edit;
    QLabel label;
    binder.bind(&edit, QStringLiteral("PhotoName"));
    binder.bind(&label, 0);
    EXPECT_EQ(edit.text(), "Beach");

    src.go(1);
    EXPECT_EQ(edit.text(), "Hill");
    EXPECT_EQ(src.editCalls, 0);

    // Typing puts the record into edit once; the field is written only when the edit is left.
    QTest::keyClicks(&edit, "side");
    EXPECT_EQ(src.editCalls, 1);
    EXPECT_TRUE(src.editing);
    EXPECT_EQ(src.records[1][0], "Hill");
    src.emit recordChanged();  // a change report while typing does not undo the typing
    EXPECT_EQ(edit.text(), "Hillside");

    emit edit.editingFinished();
    EXPECT_EQ(src.records[1][0], "Hillside");
    EXPECT_EQ(label.text(), "Hillside");
    EXPECT_EQ(src.editCalls, 1);

    // Leaving again without typing writes nothing; moving shows the next record.
    src.records[1][0] = "changed elsewhere";
    emit edit.editingFinished();
    EXPECT_EQ(src.records[1][0], "changed elsewhere");
    src.go(0);
    EXPECT_EQ(edit.text(), "Beach");

    // Typing, then the record moves before the edit is left: the typing never reaches a record.
    QTest::keyClicks(&edit, "XYZ");
    src.go(1);
    EXPECT_EQ(edit.text(), "changed elsewhere");
    emit edit.editingFinished();
    EXPECT_EQ(src.records[0][0], "Beach");
    EXPECT_EQ(src.records[1][0], "changed elsewhere");
}
