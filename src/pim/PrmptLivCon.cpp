/*
 * Drives a dialog that connects a Graph contacts client, lists its contacts, shows the selected
 * one in an editor, and creates contacts from that editor. The constructor loads tokens from
 * live.ini in the working folder and passes the named working controls to a ConnectionToggle,
 * whose state connected() reads back. SetConnected enables those controls, clears the editor and
 * fetches the list. Two buttons exchange contacts with the picker SelContct1 through flags on the
 * main window and entries in the contact history; the dialog is registered as editor source "L"
 * while it exists.
 */
#include "pim/PrmptLivCon.h"

#include "pim/LiveWindows.h"
#include "platform/cloud/GraphContactsClient.h"
#include "platform/core/BlockingWait.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ErrorGuard.h"
#include "platform/ui/FilledFields.h"
#include "platform/ui/ItemListView.h"
#include "platform/ui/StatusLabel.h"
#include "platform/ui/WindowShow.h"
#include "sharing/CloudWindow.h"
#include "shell/HelpWin.h"
#include "shell/HistoryAdders.h"
#include "shell/QuillonM.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QVBoxLayout>

using namespace quillon;

// Starts null; nothing in this file assigns it.
TPrmptLiveCon1* PrmptLiveCon1 = nullptr;

namespace {

// The controls that follow the connection; the favourite box and "Add to Dunmorel" never change.
const QStringList kWorkingControls = {"edtFirstName", "edtLastName", "CMBGENDER", "BirthDay", "AddBtn", "DunmorelBtn"};

// No tooltip, unlike the calendar dialog's helper.
QPushButton* button(const QString& name, const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

QLineEdit* lineEdit(const QString& name, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    prepareTextField(e);
    return e;
}

}  // namespace

QStringList TPrmptLiveCon1::contactRow(const GraphContact& c) {
    return {c.firstName + " " + c.lastName, QString::number(c.birthDay) + "/" + QString::number(c.birthMonth),
            c.favorite ? "Yes" : "No", c.gender == 1 ? "Female" : c.gender == 2 ? "Male" : ""};
}

TPrmptLiveCon1::TPrmptLiveCon1(QWidget* parent) : QDialog(parent) {
    setObjectName("PrmptLiveCon1");
    setWindowTitle(QStringLiteral("MS Live Contacts"));
    resize(836, 249);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ToolBar1 = new QWidget(this);
    ToolBar1->setObjectName("ToolBar1");
    ToolBar1->setFixedHeight(40);
    auto* tools = new QHBoxLayout(ToolBar1);
    tools->setContentsMargins(6, 4, 6, 4);
    ConnectBtn = button("ConnectBtn", "Connect", ToolBar1);
    DunmorelBtn = button("DunmorelBtn", "Dunmorel Contacts", ToolBar1);
    AddBtn = button("AddBtn", "Add Contact to Live", ToolBar1);
    TSaveBtn = button("TSaveBtn", "Save", ToolBar1);
    TSaveBtn->hide();
    Image1 = new QLabel(ToolBar1);
    Image1->setObjectName("Image1");
    Image1->setPixmap(liveLogo());
    Image1->setFixedSize(24, 24);
    THelpBtn = button("THelpBtn", "Help", ToolBar1);
    for (QWidget* w : std::initializer_list<QWidget*>{ConnectBtn, DunmorelBtn, AddBtn, TSaveBtn, Image1}) tools->addWidget(w);
    tools->addStretch();
    tools->addWidget(THelpBtn);
    layout->addWidget(ToolBar1);

    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName("Splitter1");
    Splitter1->setChildrenCollapsible(false);
    CloudListView1 = new ItemListView(Splitter1);
    CloudListView1->setObjectName("CloudListView1");
    CloudListView1->setAccessibleName("Contacts");
    CloudListView1->setColumns({{"Name", 160}, {"Birthday", 80}, {"Favorite", 70}, {"Gender", 80}});
    CloudListView1->setMinimumWidth(20);
    GroupBox2 = new QGroupBox("New Contact", Splitter1);
    GroupBox2->setObjectName("GroupBox2");
    GroupBox2->setMinimumWidth(20);
    auto* form = new QFormLayout(GroupBox2);
    form->setContentsMargins(8, 4, 8, 4);
    form->setVerticalSpacing(3);
    edtFirstName = lineEdit("edtFirstName", GroupBox2);
    edtLastName = lineEdit("edtLastName", GroupBox2);
    BirthDay = new QDateEdit(QDate::currentDate(), GroupBox2);
    BirthDay->setObjectName("BirthDay");
    BirthDay->setAccessibleName("Birthday");
    BirthDay->setCalendarPopup(true);
    prepareDateField(BirthDay);  // blank: no birthday
    auto* birthday = new QHBoxLayout;
    birthday->addWidget(BirthDay);
    birthday->addWidget(new QLabel("(dd/MM)", GroupBox2));
    birthday->addStretch();
    CMBGENDER = new QComboBox(GroupBox2);
    CMBGENDER->setObjectName("CMBGENDER");
    CMBGENDER->addItems({"Not Specified", "Female", "Male"});
    CHKFAVORT = new QCheckBox("Favorite", GroupBox2);
    CHKFAVORT->setObjectName("CHKFAVORT");
    AddtoDunmorelBtn = button("AddtoDunmorelBtn", "Add to Dunmorel", GroupBox2);
    auto* last = new QHBoxLayout;
    last->addWidget(CHKFAVORT);
    last->addStretch();
    last->addWidget(AddtoDunmorelBtn);
    form->addRow("First name:", edtFirstName);
    form->addRow("Last name:", edtLastName);
    form->addRow("Birthday:", birthday);
    form->addRow("Gender:", CMBGENDER);
    form->addRow(last);
    Splitter1->addWidget(CloudListView1);
    Splitter1->addWidget(GroupBox2);
    Splitter1->setSizes({423, 413});
    layout->addWidget(Splitter1, 1);

    MessageLabel = new StatusLabel(this);
    MessageLabel->setObjectName("MessageLabel");
    MessageLabel->setContentsMargins(8, 0, 8, 2);
    layout->addWidget(MessageLabel);
    setMessageLabel(this, MessageLabel);

    LiveContacts1 = new GraphContactsClient(this);
    setUpLiveClient(*LiveContacts1, this);
    connect(LiveContacts1, &CloudService::receivedAccessToken, this, guarded([this] { LiveContacts1ReceivedAccessToken(); }));
    connect(ConnectBtn, &QPushButton::clicked, this, guarded([this] { ConnectBtnClick(); }));
    connect(DunmorelBtn, &QPushButton::clicked, this, guarded([this] { DunmorelBtnClick(); }));
    connect(AddBtn, &QPushButton::clicked, this, guarded([this] { AddBtnClick(); }));
    connect(TSaveBtn, &QPushButton::clicked, this, guarded([this] { TSaveBtnClick(); }));
    connect(THelpBtn, &QPushButton::clicked, this, guarded([this] { THelpBtnClick(); }));
    connect(AddtoDunmorelBtn, &QPushButton::clicked, this, guarded([this] { AddtoDunmorelBtnClick(); }));
    connect(CloudListView1, &ItemListView::currentRowChanged, this, guarded([this] { CloudListView1Click(); }));

    // FormCreate: the token file is named and loaded here only.
    readWhileBuilding([this] { loadTokensFrom(*LiveContacts1, workingFolderFile("live.ini")); });
    ConnectPlan plan;
    plan.steps.loadTokens = false;
    plan.emptyKeyMessage = false;
    plan.whenConnected = [this] { SetConnected(); };
    Connection = std::make_unique<ConnectionToggle>(this, LiveContacts1, ConnectBtn, kWorkingControls, plan,
                                                    ConnectionToggle::OnClose::Always);
    // Disables the working controls until a connection is made.
    ToggleControls();
    ClearControls();
    // The picker reads names through this registration; the destructor clears it.
    TSelContct1::setEditorSource("L", this);
}

TPrmptLiveCon1::~TPrmptLiveCon1() { TSelContct1::setEditorSource("L", nullptr); }

// Read from the ConnectionToggle, so a disconnect is reflected without a separate flag.
bool TPrmptLiveCon1::connected() const { return Connection->connected(); }

void TPrmptLiveCon1::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void TPrmptLiveCon1::FormShow() {
    move(400, 10);
    // Each show starts with the hand-over flag lowered.
    Quillon1->CADDDUNMOREL_FLG = false;
}

// --- connection -------------------------------------------------------------------------------

void TPrmptLiveCon1::ConnectBtnClick() {
    // Taken before the click, since clicking can change the caption.
    const bool connecting = ConnectBtn->text() == QLatin1String("Connect");
    if (connecting) LiveContacts1->setLogging(true);
    Connection->click();
    if (!connecting) ToggleControls();  // the disconnect lowered the flag
}

void TPrmptLiveCon1::LiveContacts1ReceivedAccessToken() {
    LiveContacts1->saveTokens();
    SetConnected();
}

void TPrmptLiveCon1::SetConnected() {
    // Enables the controls, clears the editor, then fetches, so the list and an empty editor
    // appear together.
    Connection->setConnected(true);
    ToggleControls();
    ClearControls();
    FillContacts();
}

void TPrmptLiveCon1::ToggleControls() { setEnabledByName(this, kWorkingControls, connected()); }

// Birthday and favourite keep their values.
void TPrmptLiveCon1::ClearControls() {
    edtFirstName->clear();
    edtLastName->clear();
    CMBGENDER->setCurrentIndex(0);
}

void TPrmptLiveCon1::FillContacts() {
    LiveContacts1->fetchContacts();
    const auto& items = LiveContacts1->items();
    CloudListView1->fill<GraphContact>(std::vector<GraphContactPtr>(items.begin(), items.end()), contactRow);
    // The notice is shown only when the client reports one; otherwise the status line keeps its
    // text.
    if (!LiveContacts1->pagingNotice().isEmpty()) MessageLabel->setText(LiveContacts1->pagingNotice());
}

void TPrmptLiveCon1::CloudListView1Click() {
    const GraphContactPtr c = CloudListView1->currentItem<GraphContact>();
    if (!c) return;
    edtLastName->setText(c->lastName);
    edtFirstName->setText(c->firstName);
    // Day and month straight into a date (the year is not kept), never through a locale's text; a
    // contact without a birthday shows a blank, never the date shown before.
    showDateField(BirthDay, QDate(2000, c->birthMonth, c->birthDay));
    CHKFAVORT->setChecked(c->favorite);
    // A gender outside 0 to 2 shows "Not Specified".
    CMBGENDER->setCurrentIndex(c->gender >= 0 && c->gender <= 2 ? c->gender : 0);
}

// --- the editor -------------------------------------------------------------------------------

void TPrmptLiveCon1::copyEditorInto(GraphContact& c) const {
    c.firstName = edtFirstName->text();
    c.lastName = edtLastName->text();
    // With no current entry the contact keeps its previous gender.
    if (CMBGENDER->currentIndex() >= 0) c.gender = CMBGENDER->currentIndex();
    const QDate birthday = dateFieldDate(BirthDay);  // invalid: blank, no birthday
    // A blank date gives day and month 0, which contactRow shows as "0/0".
    c.birthDay = birthday.isValid() ? birthday.day() : 0;
    c.birthMonth = birthday.isValid() ? birthday.month() : 0;
    c.favorite = CHKFAVORT->isChecked();
}

void TPrmptLiveCon1::AddBtnClick() {
    GraphContact contact;
    copyEditorInto(contact);
    LiveContacts1->createContact(contact);
    // The history entry is made only after createContact returns, from the editor names.
    AddToContactHistory("S");
    FillContacts();
    ClearControls();
}

void TPrmptLiveCon1::TSaveBtnClick() {
    // Only runs with a current contact; then refetches the list and clears the editor.
    if (const GraphContactPtr c = CloudListView1->currentItem<GraphContact>()) copyEditorInto(*c);
    FillContacts();
    ClearControls();
}

// --- exchange with the personal organiser -------------------------------------------------------

void TPrmptLiveCon1::DunmorelBtnClick() {
    Quillon1->CADDDUNMOREL_FLG = false;
    Quillon1->FROM_WIN = "L";
    showModalFrom(SelContct1, this);
    // The destructor closes the picker's dataset on every exit after the picker, including a
    // cancel.
    struct Close {
        ~Close() {
            if (SelContct1->ClientDataSet1->active()) SelContct1->ClientDataSet1->close();
        }
    } close;
    if (SelContct1->CANCEL_FLG) return;
    const QList<int> tags = SelContct1->tickedTags();
    WaitBatch batch(int(tags.size()), QStringLiteral("Adding contacts"));
    for (int tag : tags) {
        // Ticked tags whose record cannot be found are skipped.
        if (!SelContct1->LocateRecord(tag)) continue;
        ClientDataSet& ds = *SelContct1->ClientDataSet1;
        edtLastName->setText(ds.fields(1).asString());
        edtFirstName->setText(ds.fields(2).asString());
        batch.next(edtFirstName->text() + " " + edtLastName->text());
        // Each record takes a full add: create, history entry "S", refetch and clear; gender,
        // birthday and favourite come from the editor as it stands.
        AddBtnClick();
    }
}

void TPrmptLiveCon1::AddtoDunmorelBtnClick() {
    // Without a selected contact the click does nothing.
    if (!CloudListView1->currentItem<GraphContact>()) return;
    if (Dialogs::instance().ask(this, AskKind::ConfirmOkCancel,
                                "Are you sure you want to Add the Selected Address to Dunmorel Contacts ?") != Answer::Ok)
        return;
    Quillon1->CADDDUNMOREL_FLG = true;
    Quillon1->FROM_WIN = "L";
    // Lowers the flag and closes the dataset on every exit, including an exception in the picker.
    struct Reset {
        ~Reset() {
            Quillon1->CADDDUNMOREL_FLG = false;
            if (SelContct1->ClientDataSet1->active()) SelContct1->ClientDataSet1->close();
        }
    } reset;
    showModalFrom(SelContct1, this);
    Quillon1->CADDDUNMOREL_FLG = false;
    // The "R" entry is recorded only when the picker reports a successful append.
    if (SelContct1->lastAppendSucceeded()) AddToContactHistory("R");
}

void TPrmptLiveCon1::AddToContactHistory(const QString& code) {
    ContactHistoryEntry entry;
    entry.lastName = edtLastName->text();
    entry.firstName = edtFirstName->text();
    // Only the names go into the entry, labelled with the source "Live Contacts".
    addToContactHistory(entry, QStringLiteral("Live Contacts"), code);
}

void TPrmptLiveCon1::THelpBtnClick() {
    // Sets the main window's FROM_WIN; with no help window nothing opens.
    Quillon1->FROM_WIN = "LT";
    if (HelpWin1) showModeless(HelpWin1);
}

// Editor names are what the picker reads during a hand-over.
QString TPrmptLiveCon1::lastName() const { return edtLastName->text(); }

QString TPrmptLiveCon1::firstName() const { return edtFirstName->text(); }
