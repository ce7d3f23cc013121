// The mail address book window over EMailAddr.cds: the grid and the bound edits, New, Save and
// Delete written to the file at once, Select into the compose area's To field.
#include "MailTestSupport.h"

#include "mail/EMailAddr.h"
#include "platform/ui/DataSetTableModel.h"

#include <QHeaderView>
#include <QTableView>

using namespace quillon;
using test::MailFixture;

namespace {

struct AddressBook : MailFixture {
    TEMailAddr1* book() const { return EMailAddr1; }
    void open() {
        w()->EMAddrBtn->click();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(book()));
    }
    // Types into a bound edit as a user does and leaves it.
    void type(QLineEdit* edit, const QString& text) {
        edit->setFocus(Qt::TabFocusReason);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
        book()->Grid1->setFocus(Qt::TabFocusReason);
    }
    // The entries of the file as another program run would read them.
    QStringList fileEntries() const {
        ClientDataSet ds("check");
        ds.setFileName(folder.file("EMailAddr.cds"));
        ds.open();
        ds.setIndexFieldNames("ID");
        QStringList out;
        for (ds.first(); !ds.eof(); ds.next())
            out << ds.fieldByName("EMailName").asString() + "|" + ds.fieldByName("EMailAddr").asString();
        ds.close();
        return out;
    }
    QString cell(int row, int column) const { return book()->Grid1->model()->index(row, column).data().toString(); }
};

TEST_F(AddressBook, EntriesAreWrittenAtOnceAndSelectFillsTheToField) {
    open();
    EXPECT_EQ(book()->windowTitle(), "EMail Contacts");
    EXPECT_EQ(book()->size(), QSize(338, 212));
    ClientDataSet* ds = w()->ClientDataSet8;
    // An empty book starts with a new entry to type into; ID and DateCreated are hidden.
    EXPECT_EQ(ds->state(), DataSetState::Insert);
    EXPECT_TRUE(book()->Grid1->isColumnHidden(0));
    EXPECT_TRUE(book()->Grid1->isColumnHidden(3));
    EXPECT_FALSE(book()->Grid1->isColumnHidden(1));
    EXPECT_FALSE(book()->Grid1->isColumnHidden(4));
    EXPECT_EQ(book()->Grid1->columnWidth(1), 150);
    EXPECT_EQ(book()->Grid1->model()->headerData(4, Qt::Horizontal).toString(), "LastUpdated");
    EXPECT_TRUE(book()->Edit1->hasFocus());

    type(book()->Edit1, "Bob");
    type(book()->Edit2, "bob@example.net");
    EXPECT_EQ(cell(0, 1), "Bob");  // the grid shows the pending entry
    book()->SaveBtn->click();
    EXPECT_EQ(fileEntries(), QStringList({"Bob|bob@example.net"}));

    book()->AddBtn->click();
    type(book()->Edit1, "Carol");
    type(book()->Edit2, "carol@example.org");
    book()->SaveBtn->click();
    book()->AddBtn->click();
    type(book()->Edit1, "Dave");
    type(book()->Edit2, "dave@example.org");
    book()->SaveBtn->click();
    EXPECT_EQ(fileEntries(), QStringList({"Bob|bob@example.net", "Carol|carol@example.org", "Dave|dave@example.org"}));
    ASSERT_EQ(book()->Grid1->model()->rowCount(), 3);

    // Choosing a row makes it current and the edits follow; Delete removes it from the file at once.
    book()->Grid1->selectRow(1);
    EXPECT_EQ(book()->Edit2->text(), "carol@example.org");
    book()->DelBtn->click();
    EXPECT_EQ(fileEntries(), QStringList({"Bob|bob@example.net", "Dave|dave@example.org"}));
    EXPECT_EQ(dialogs->shown().size(), 0u);  // no question

    // An edit in the grid's cell reaches the entry.
    book()->Grid1->model()->setData(book()->Grid1->model()->index(0, 1), "Robert");
    EXPECT_EQ(book()->Edit1->text(), "Robert");
    book()->SaveBtn->click();
    EXPECT_EQ(fileEntries().first(), "Robert|bob@example.net");

    // Select: alone into an empty To field, then joined with ";" whatever CC holds.
    w()->Edit18->setText("cc@example.org");
    book()->Grid1->selectRow(0);
    book()->SelectBtn->click();
    EXPECT_FALSE(book()->isVisible());
    EXPECT_EQ(w()->Edit17->text(), "bob@example.net");
    open();
    book()->Grid1->selectRow(1);
    book()->SelectBtn->click();
    EXPECT_EQ(w()->Edit17->text(), "bob@example.net;dave@example.org");
    EXPECT_EQ(w()->SELECT_EMAILADDR, "dave@example.org");

    // The next run reads the same entries in ID order.
    restart();
    open();
    EXPECT_EQ(book()->Grid1->model()->rowCount(), 2);
    EXPECT_EQ(cell(1, 2), "dave@example.org");
    book()->CancelBtn->click();
    EXPECT_FALSE(book()->isVisible());
}

}  // namespace
