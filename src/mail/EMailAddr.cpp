#include "mail/EMailAddr.h"
#include "platform/ui/ButtonRow.h"

#include "mail/MailRules.h"
#include "platform/ui/DataSetRecordSource.h"
#include "platform/ui/DataSetTableModel.h"
#include "platform/ui/ErrorGuard.h"
#include "platform/ui/FieldBinder.h"
#include "platform/ui/WindowShow.h"
#include "shell/HelpWin.h"
#include "shell/QuillonM.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTableView>

#include <algorithm>

using namespace quillon;

TEMailAddr1* EMailAddr1 = nullptr;

namespace {
QPushButton* cornerButton(QWidget* parent, const QString& name, const QString& caption, const QString& hint) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    if (!hint.isEmpty()) b->setToolTip(hint);
    return b;
}
}  // namespace

QList<FieldDef> TEMailAddr1::addressFields() {
    return {
        {"ID", FieldType::AutoInc, 0},
        {"EMailName", FieldType::String, 150},
        {"EMailAddr", FieldType::String, 150},
        {"DateCreated", FieldType::String, 25},
        {"LastUpdated", FieldType::DateTime, 0},
    };
}

TEMailAddr1::TEMailAddr1(QWidget* parent) : QDialog(parent) {
    setObjectName("EMailAddr1");
    setWindowTitle(QStringLiteral("EMail Contacts"));
    setFixedSize(338, 212);

    ToolBar1 = new QWidget(this);
    ToolBar1->setObjectName("ToolBar1");
    ToolBar1->setGeometry(0, 0, 338, 43);
    Label1 = new QLabel(QStringLiteral("To EMail Name"), ToolBar1);
    Label1->setObjectName("Label1");
    Label1->setGeometry(6, 1, 160, 16);
    Edit1 = new QLineEdit(ToolBar1);
    Edit1->setObjectName("Edit1");
    Edit1->setToolTip(QStringLiteral("Enter EMail Address Name"));
    Edit1->setGeometry(6, 17, 160, 22);
    Label2 = new QLabel(QStringLiteral("To EMail Address"), ToolBar1);
    Label2->setObjectName("Label2");
    Label2->setGeometry(172, 1, 160, 16);
    Edit2 = new QLineEdit(ToolBar1);
    Edit2->setObjectName("Edit2");
    Edit2->setToolTip(QStringLiteral("Enter EMail Address"));
    Edit2->setGeometry(172, 17, 160, 22);
    Label1->setBuddy(Edit1);
    Label2->setBuddy(Edit2);

    Grid1 = new QTableView(this);
    Grid1->setObjectName("Grid1");
    Grid1->setAccessibleName("Address book");
    Grid1->setGeometry(0, 43, 338, 127);
    Grid1->setAlternatingRowColors(true);
    Grid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid1->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    Grid1->setShowGrid(true);
    Grid1->setTabKeyNavigation(true);
    Grid1->verticalHeader()->setDefaultSectionSize(21);
    Grid1->verticalHeader()->hide();
    Grid1->horizontalHeader()->setSectionsMovable(true);
    Grid1->horizontalHeader()->setSectionsClickable(true);
    Grid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);

    SelectBtn = cornerButton(this, "SelectBtn", "Select", "Select EMail Address to Send EMail");
    AddBtn = cornerButton(this, "AddBtn", "New", "Create New EMail Address");
    SaveBtn = cornerButton(this, "SaveBtn", "Save", "Save EMail Address");
    DelBtn = cornerButton(this, "DelBtn", "Delete", "Delete EMail Address");
    CancelBtn = cornerButton(this, "CancelBtn", "Cancel", "Close Select EMail Address Window");
    HelpBtn = cornerButton(this, "HelpBtn", "Help", {});
    for (QPushButton* b : {SelectBtn, AddBtn, SaveBtn, DelBtn, CancelBtn, HelpBtn}) b->resize(52, 26);
    arrangeButtons();

    auto on = [this](QPushButton* b, void (TEMailAddr1::*handler)()) {
        connect(b, &QPushButton::clicked, this, guarded([this, handler] { (this->*handler)(); }));
    };
    on(SelectBtn, &TEMailAddr1::SelectBtnClick);
    on(AddBtn, &TEMailAddr1::AddBtnClick);
    on(SaveBtn, &TEMailAddr1::SaveBtnClick);
    on(DelBtn, &TEMailAddr1::DelBtnClick);
    on(CancelBtn, &TEMailAddr1::CancelBtnClick);
    on(HelpBtn, &TEMailAddr1::HelpBtnClick);
}

ClientDataSet* TEMailAddr1::addresses() const { return Quillon1 ? Quillon1->ClientDataSet8 : nullptr; }

void TEMailAddr1::bindData() {
    if (model_ || !addresses()) return;
    ClientDataSet* ds = addresses();
    model_ = new DataSetTableModel(ds, this);
    Grid1->setModel(model_);
    binder_ = new FieldBinder(new DataSetRecordSource(ds, this), this);
    binder_->bind(Edit1, "EMailName");
    binder_->bind(Edit2, "EMailAddr");
    // Choosing a row makes its entry current; the edits follow the data set.
    connect(Grid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            guarded([this](const QModelIndex& current, const QModelIndex&) {
                if (current.isValid()) model_->moveTo(current.row());
            }));
    connect(ds, &ClientDataSet::recordChanged, this, [this] { selectCurrentRow(); });
    // A new or removed row rebuilds the table: the current entry stays selected.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { selectCurrentRow(); });
}

void TEMailAddr1::selectCurrentRow() {
    if (!model_) return;
    const int row = model_->currentRow();
    const QSignalBlocker quiet(Grid1->selectionModel());
    if (row < 0) {
        Grid1->selectionModel()->clearSelection();
        return;
    }
    const QModelIndex index = model_->index(row, 1);
    Grid1->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    Grid1->viewport()->update();
}

// The six buttons along the bottom keep their texts whole in the current style: where the texts
// need more than the designed 338, the window grows to hold them.
void TEMailAddr1::arrangeButtons() {
    const int right = layButtonRow({SelectBtn, AddBtn, SaveBtn, DelBtn, CancelBtn, HelpBtn}, {52, 52, 52, 52, 52, 52},
                                   4, 179, 338 - 8, 3);
    const int width = std::max(338, right + 4);
    setFixedSize(width, 212);
    ToolBar1->resize(width, ToolBar1->height());
    Grid1->resize(width, Grid1->height());
}

void TEMailAddr1::showEvent(QShowEvent* event) {
    arrangeButtons();  // the style may have changed since the last showing
    QDialog::showEvent(event);
    // Every show (not a restore of a minimised window) starts like this.
    if (!event->spontaneous()) runGuarded([this] { FormShow(); });
}

void TEMailAddr1::FormShow() {
    bindData();
    ClientDataSet* ds = addresses();
    if (!ds || !ds->active()) return;
    if (ds->recordCount() >= 1) ds->edit();
    else ds->append();
    if (model_->columnCount() >= 4) {
        Grid1->setColumnHidden(0, true);
        Grid1->setColumnHidden(3, true);
        Grid1->setColumnWidth(1, 150);
        Grid1->setColumnWidth(2, 150);
    }
    selectCurrentRow();
    Edit1->setFocus(Qt::OtherFocusReason);
}

void TEMailAddr1::AddBtnClick() { addresses()->append(); }

// Save and Delete write the file at once: a crash later in the run keeps the addresses.
void TEMailAddr1::SaveBtnClick() {
    ClientDataSet* ds = addresses();
    ds->post();
    ds->saveToFile();
}

void TEMailAddr1::DelBtnClick() {
    ClientDataSet* ds = addresses();
    ds->deleteRecord();
    ds->saveToFile();
}

void TEMailAddr1::SelectBtnClick() {
    Quillon1->SELECT_EMAILADDR = Edit2->text();
    Quillon1->Edit17->setText(appendAddress(Quillon1->Edit17->text(), Quillon1->SELECT_EMAILADDR));
    close();
}

void TEMailAddr1::CancelBtnClick() { close(); }

void TEMailAddr1::HelpBtnClick() { showModeless(HelpWin1); }
