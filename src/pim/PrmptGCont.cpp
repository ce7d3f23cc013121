/*
 * The Google Contacts window: it signs in to the contacts service, loads the contact groups and
 * the contacts into two lists, and lets the user add, rename and delete groups and add, change and
 * delete contacts and their pictures. The constructor builds every control, including the eight
 * detail tabs, and then wires each button and list to a handler through guarded(). Connecting
 * enables the working controls and loads groups before contacts. Choosing a contact fills the
 * editor through filled_ and copies the contact into draft_, which feeds the detail lists.
 * setContactFromEdits then writes back only the fields the user changed. Groups and Contacts hold
 * shared pointers that the list rows share, so changing a listed object and refilling the list
 * shows the change.
 */
#include "pim/PrmptGCont.h"

#include "platform/cloud/GoogleContactsService.h"
#include "platform/core/BlockingWait.h"
#include "platform/ui/Caption.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ErrorGuard.h"
#include "platform/ui/ItemListView.h"
#include "platform/ui/WebImage.h"
#include "platform/ui/WindowShow.h"
#include "sharing/CloudWindow.h"
#include "shell/HelpWin.h"
#include "shell/QuillonM.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace quillon;

// The window's shared instance pointer; it starts null here.
TPrmptGCont1* PrmptGCont1 = nullptr;

// Pairs of description and patterns separated by '|', the last pair matching every listed kind;
// the open and save picture dialogs both pass it with filter index 3.
const QString TPrmptGCont1::kPictureFilter =
    "Bitmap | *.bmp;|Icon | *.ico;|Jpg | *.jpg;|Jpeg | *.jpeg;|Png | *.png;|Gif | *.gif;|Tif | *.tif;|Wmf | "
    "*.wmf;|All Files | *.bmp;*.ico;*.jpg;*.jpeg;*.png;*.gif;*.tif;*.wmf";
// Object names that ToggleControls enables or disables together by Connected, so each control
// needs exactly this object name. GroupBox1 is listed, so every widget inside the contact editor,
// its tabs included, follows it as a child.
const QStringList TPrmptGCont1::kWorkingControls = {
    "LodGrpBtn",  "LodConBtn",    "DunmorelBtn",  "AddtoDunmorelBtn", "lbGroups",      "ListBox1",
    "edtGroupName", "GroupAddBtn", "GroupUpdateBtn", "GroupDeleteBtn", "GroupBox1",     "edtFirstName",
    "edtLastName", "edtNickName",  "dpBirthDay",   "edtCompany",       "edtJob",        "memNotes",
    "AddContactBtn", "UpdateContactBtn", "DeleteContactBtn", "UpdateImageBtn", "DeleteImageBtn"};

namespace {

// Shown by each contact action that finds no current row in ListBox1.
const QString kSelectContact = QStringLiteral("Please select a Contact first.");
// Shown by rename and delete when lbGroups has no current group.
const QString kSelectGroup = QStringLiteral("Please select a Group first");

// Type texts of the detail lists; a type without a text of its own shows the entry's custom text.
QString fieldTypeText(int type, const QString& custom) {
    // Only ftWork and ftHome have fixed texts; any other type, such as a custom one, shows the
    // entry's own custom text.
    switch (type) {
    case ftWork: return "Work";
    case ftHome: return "Home";
    default: return custom;
    }
}
QString phoneTypeText(int type, const QString& custom) {
    // The type indexes this list, so type 5 shows "Home Fax". ptCustom and any index outside 0..8
    // show the custom text. The empty entry yields an empty type text unless that index is
    // ptCustom.
    static const QStringList texts{"Mobile", "Work", "Home", "Main", {}, "Home Fax", "Work Fax", "Work Mobile", "Pager"};
    return type == ptCustom || type < 0 || type >= texts.size() ? custom : texts.at(type);
}
QString websiteTypeText(int type, const QString& custom) {
    static const QStringList texts{"Profile", "Blog", "HomePage", "Work"};
    // Types 0 to 3 have texts, so type 2 shows "HomePage"; type 4 or any negative type shows the
    // custom text.
    return type >= 0 && type < texts.size() ? texts.at(type) : custom;
}
QString relationTypeText(int type, const QString& custom) {
    // Same rule as websites over eight relation kinds: 0 shows "Spouse", 7 shows "Partner",
    // anything else shows the custom relation.
    static const QStringList texts{"Spouse", "Child", "Mother", "Father", "Parent", "Brother", "Sister", "Partner"};
    return type >= 0 && type < texts.size() ? texts.at(type) : custom;
}
QString imTypeText(int type, const QString& custom) {
    // Eight messenger kinds by index; an out-of-range type falls back to the entry's custom type
    // text.
    static const QStringList texts{"Google Talk", "AIM", "Yahoo", "Skype", "GQ", "MSN", "ICQ", "Jabber"};
    return type >= 0 && type < texts.size() ? texts.at(type) : custom;
}
// Text of the Primary column in the email, phone and address lists.
QString trueFalse(bool b) { return b ? "True" : "False"; }


// Only an Ok answer counts as yes; Cancel or closing the question gives false, and the caller then
// stops.
bool confirmed(QWidget* window, const QString& question) {
    return Dialogs::instance().ask(window, AskKind::ConfirmOkCancel, question) == Answer::Ok;
}

// Every control gets an object name because kWorkingControls and setEnabledByName find controls by
// name.
QPushButton* button(const QString& text, const QString& name, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}
// Each text field gets the shared preparation through prepareTextField before use.
QLineEdit* lineEdit(const QString& name, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    prepareTextField(e);
    return e;
}
QComboBox* combo(const QString& name, const QStringList& entries, QWidget* parent) {
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->addItems(entries);
    // An empty entry list, as with cbGroups, leaves no current entry (index -1) until FillGroups
    // adds items.
    c->setCurrentIndex(entries.isEmpty() ? -1 : 0);
    // A choice of the user replaces a held type.
    QObject::connect(c, &QComboBox::activated, c,
                     [c](int index) { c->setProperty(TPrmptGCont1::kHeldTypeProperty, index); });
    return c;
}
// The columns are given as title and width pairs, as in {"Group Name", 300}.
ItemListView* listView(const QString& name, const QList<ItemListView::Column>& columns, QWidget* parent) {
    auto* l = new ItemListView(parent);
    l->setObjectName(name);
    l->setColumns(columns);
    return l;
}

}  // namespace

TPrmptGCont1::TPrmptGCont1(QWidget* parent) : QDialog(parent) {
    setObjectName("PrmptGCont1");
    setWindowTitle(QStringLiteral("Google Contacts"));
    resize(896, 658);

    // Tool bar.
    ToolBar1 = new QWidget(this);
    ToolBar1->setObjectName("ToolBar1");
    ToolBar1->setFixedHeight(40);
    ConnectBtn = button("Connect", "ConnectBtn", ToolBar1);
    DunmorelBtn = button("Dunmorel Contacts", "DunmorelBtn", ToolBar1);
    LodGrpBtn = button("Load Groups", "LodGrpBtn", ToolBar1);
    AddContactBtn = button("Add Contact", "AddContactBtn", ToolBar1);
    UpdateContactBtn = button("Update Contact", "UpdateContactBtn", ToolBar1);
    DeleteContactBtn = button("Delete Contact", "DeleteContactBtn", ToolBar1);
    THelpBtn = button("Help", "THelpBtn", ToolBar1);
    auto* bar = new QHBoxLayout(ToolBar1);
    bar->setContentsMargins(6, 4, 6, 4);
    // The stretch added after the loop pushes Help to the right end of the bar.
    for (QPushButton* b : {ConnectBtn, DunmorelBtn, LodGrpBtn, AddContactBtn, UpdateContactBtn, DeleteContactBtn})
        bar->addWidget(b);
    bar->addStretch();
    bar->addWidget(THelpBtn);

    // Groups.
    GroupBox2 = new QGroupBox(" Groups ", this);
    GroupBox2->setObjectName("GroupBox2");
    GroupBox2->setFixedHeight(148);  // room for the group buttons' whole height in every style
    // The single column shows each group's Title; FillGroups fills it.
    lbGroups = listView("lbGroups", {{"Group Name", 300}}, GroupBox2);
    lbGroups->setAccessibleName("Groups");
    GroupBox4 = new QGroupBox(" Group Details ", GroupBox2);
    GroupBox4->setObjectName("GroupBox4");
    edtGroupName = lineEdit("edtGroupName", GroupBox4);
    edtGroupName->setText("new group");
    GroupAddBtn = button("Add", "GroupAddBtn", GroupBox4);
    GroupUpdateBtn = button("Update", "GroupUpdateBtn", GroupBox4);
    GroupDeleteBtn = button("Delete", "GroupDeleteBtn", GroupBox4);
    auto* groupDetails = new QGridLayout(GroupBox4);
    groupDetails->addWidget(captionOf("Name:", edtGroupName), 0, 0);
    // The name field spans the three button columns of the row below it.
    groupDetails->addWidget(edtGroupName, 0, 1, 1, 3);
    groupDetails->addWidget(GroupAddBtn, 1, 1);
    groupDetails->addWidget(GroupUpdateBtn, 1, 2);
    groupDetails->addWidget(GroupDeleteBtn, 1, 3);
    auto* groups = new QHBoxLayout(GroupBox2);
    groups->addWidget(lbGroups, 1);
    groups->addWidget(GroupBox4, 1);

    // Contacts.
    GroupBox3 = new QGroupBox(" Contacts ", this);
    GroupBox3->setObjectName("GroupBox3");
    LodConBtn = button("Load Contacts", "LodConBtn", GroupBox3);
    ListBox1 = listView("ListBox1", {{"Contact Title", 280}}, GroupBox3);
    ListBox1->setAccessibleName("Contacts");
    GroupBox1 = new QGroupBox(" Contact Details ", GroupBox3);
    GroupBox1->setObjectName("GroupBox1");
    // With the editor's width fixed, the contact list column (stretch 1) takes all the extra width
    // of the window.
    GroupBox1->setFixedWidth(557);
    auto* contactList = new QVBoxLayout;
    contactList->addWidget(LodConBtn, 0, Qt::AlignLeft);
    contactList->addWidget(ListBox1, 1);
    auto* contacts = new QHBoxLayout(GroupBox3);
    contacts->addLayout(contactList, 1);
    contacts->addWidget(GroupBox1);

    // The editor.
    CloudImage1 = new WebImage(GroupBox1);
    CloudImage1->setObjectName("CloudImage1");
    CloudImage1->setAccessibleName("Contact picture");
    CloudImage1->setFixedSize(50, 50);
    UpdateImageBtn = button("Update Image", "UpdateImageBtn", GroupBox1);
    DeleteImageBtn = button("Delete Image", "DeleteImageBtn", GroupBox1);
    SaveImageBtn = button("Save Image", "SaveImageBtn", GroupBox1);
    AddtoDunmorelBtn = button("Add to Dunmorel", "AddtoDunmorelBtn", GroupBox1);
    ClearTabBtn = button("Clear Tab Info", "ClearTabBtn", GroupBox1);
    edtFirstName = lineEdit("edtFirstName", GroupBox1);
    edtLastName = lineEdit("edtLastName", GroupBox1);
    edtNickName = lineEdit("edtNickName", GroupBox1);
    dpBirthDay = new QDateEdit(QDate::currentDate(), GroupBox1);
    dpBirthDay->setObjectName("dpBirthDay");
    dpBirthDay->setCalendarPopup(true);
    prepareDateField(dpBirthDay);
    edtCompany = lineEdit("edtCompany", GroupBox1);
    edtJob = lineEdit("edtJob", GroupBox1);
    memNotes = new QPlainTextEdit(GroupBox1);
    memNotes->setObjectName("memNotes");
    memNotes->setFixedHeight(44);
    auto* editor = new QGridLayout;
    editor->setVerticalSpacing(3);
    // Each cell puts its caption at column and its field at column plus 1, so each row holds two
    // label and field pairs.
    const struct { const char* label; QWidget* edit; int row; int column; } cells[] = {
        {"First Name:", edtFirstName, 0, 0}, {"Last Name:", edtLastName, 0, 2}, {"Nickname:", edtNickName, 1, 0},
        {"Birthday:", dpBirthDay, 1, 2},     {"Company:", edtCompany, 2, 0},    {"Job title:", edtJob, 2, 2},
        {"Notes:", memNotes, 3, 0}};
    for (const auto& c : cells) {
        editor->addWidget(captionOf(c.label, c.edit), c.row, c.column);
        // Notes spans three columns so it covers both pairs of its row.
        editor->addWidget(c.edit, c.row, c.column + 1, 1, c.edit == memNotes ? 3 : 1);
    }
    auto* picture = new QGridLayout;
    picture->setVerticalSpacing(2);
    picture->addWidget(new QLabel("Image:", GroupBox1), 0, 0, Qt::AlignTop);
    // The 50 by 50 picture spans both button rows.
    picture->addWidget(CloudImage1, 0, 1, 2, 1, Qt::AlignTop);
    picture->addWidget(UpdateImageBtn, 0, 2);
    picture->addWidget(DeleteImageBtn, 0, 3);
    picture->addWidget(SaveImageBtn, 0, 4);
    picture->addWidget(AddtoDunmorelBtn, 1, 2);
    picture->addWidget(ClearTabBtn, 1, 3);
    // The stretch in the empty column 5 keeps the picture buttons packed to the left.
    picture->setColumnStretch(5, 1);

    TabControl1 = new QTabWidget(GroupBox1);
    TabControl1->setObjectName("TabControl1");
    TabControl1->setStyleSheet("QTabBar::tab { padding: 3px 7px; }");  // all eight tabs in view
    // This has to run before the wiring below, because tabButtons and tabLists read the button and
    // list pointers that buildDetailTabs assigns.
    buildDetailTabs();
    auto* details = new QVBoxLayout(GroupBox1);
    details->setSpacing(4);
    details->addLayout(picture);
    details->addLayout(editor);
    details->addWidget(TabControl1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->setSpacing(2);
    layout->addWidget(ToolBar1);
    layout->addWidget(GroupBox2);
    // Only the contacts box grows with the window; the tool bar and the fixed-height groups box
    // keep their size.
    layout->addWidget(GroupBox3, 1);

    // Parented to the window, so the service is destroyed with it.
    GContacts1 = new GoogleContactsService(this);
    GContacts1->setCallback(callbackPortSetting("google", "contacts_callback_port", 8887), true);
    attachClient(*GContacts1, this);
    // When the service asks for a new sign-in while the window counts as connected (the button
    // does not say "Connect"), ConnectBtnClick takes its disconnect branch. That clears the
    // tokens, the lists and the editor, and disables the working controls.
    whenSignInNeeded(*GContacts1, this, [this] {
        if (ConnectBtn->text() != QLatin1String("Connect")) ConnectBtnClick();
    });

    // Each click runs inside guarded(); UpdateContactBtnClick lets a service failure propagate out
    // to it after restoring the editor.
    auto on = [this](QPushButton* b, void (TPrmptGCont1::*handler)()) {
        connect(b, &QPushButton::clicked, this, guarded([this, handler] { (this->*handler)(); }));
    };
    on(ConnectBtn, &TPrmptGCont1::ConnectBtnClick);
    on(DunmorelBtn, &TPrmptGCont1::DunmorelBtnClick);
    on(LodGrpBtn, &TPrmptGCont1::LodGrpBtnClick);
    on(AddContactBtn, &TPrmptGCont1::AddContactBtnClick);
    on(UpdateContactBtn, &TPrmptGCont1::UpdateContactBtnClick);
    on(DeleteContactBtn, &TPrmptGCont1::btDeleteContactClick);
    on(THelpBtn, &TPrmptGCont1::THelpBtnClick);
    on(GroupAddBtn, &TPrmptGCont1::GroupAddBtnClick);
    on(GroupUpdateBtn, &TPrmptGCont1::GroupUpdateBtnClick);
    on(GroupDeleteBtn, &TPrmptGCont1::GroupDeleteBtnClick);
    on(LodConBtn, &TPrmptGCont1::LodConBtnClick);
    on(UpdateImageBtn, &TPrmptGCont1::UpdateImageBtnClick);
    on(DeleteImageBtn, &TPrmptGCont1::DeleteImageBtnClick);
    on(SaveImageBtn, &TPrmptGCont1::SaveImageBtnClick);
    on(AddtoDunmorelBtn, &TPrmptGCont1::AddtoDunmorelBtnClick);
    on(ClearTabBtn, &TPrmptGCont1::ClearTabBtnClick);
    // The pointers here were set through the references in buildDetailTabs, so each pair joins a
    // tab button to its handler.
    const std::pair<QPushButton*, void (TPrmptGCont1::*)()> tabButtons[] = {
        {AddEMailBtn, &TPrmptGCont1::AddEMailBtnClick},         {UpdateEMailBtn, &TPrmptGCont1::UpdateEMailBtnClick},
        {DeleteEMailBtn, &TPrmptGCont1::DeleteEMailBtnClick},   {AddPhoneBtn, &TPrmptGCont1::AddPhoneBtnClick},
        {UpdatePhoneBtn, &TPrmptGCont1::UpdatePhoneBtnClick},   {DeletePhoneBtn, &TPrmptGCont1::DeletePhoneBtnClick},
        {AddAddressBtn, &TPrmptGCont1::AddAddressBtnClick},     {UpdateAddressBtn, &TPrmptGCont1::UpdateAddressBtnClick},
        {DeleteAddressBtn, &TPrmptGCont1::DeleteAddressBtnClick}, {AddRelationBtn, &TPrmptGCont1::AddRelationBtnClick},
        {UpdateRelationBtn, &TPrmptGCont1::UpdateRelationBtnClick},
        {DeleteRelationBtn, &TPrmptGCont1::DeleteRelationBtnClick}, {AddIMBtn, &TPrmptGCont1::AddIMBtnClick},
        {UpdateIMBtn, &TPrmptGCont1::UpdateIMBtnClick},         {DeleteIMBtn, &TPrmptGCont1::DeleteIMBtnClick},
        {AddCustomBtn, &TPrmptGCont1::AddCustomBtnClick},       {UpdateCustomBtn, &TPrmptGCont1::UpdateCustomBtnClick},
        {DeleteCustomBtn, &TPrmptGCont1::DeleteCustomBtnClick}, {AddGroupBtn, &TPrmptGCont1::AddGroupBtnClick},
        {DeleteGroupBtn, &TPrmptGCont1::DeleteGroupBtnClick},   {AddWebsiteBtn, &TPrmptGCont1::AddWebsiteBtnClick},
        {UpdateWebsiteBtn, &TPrmptGCont1::UpdateWebsiteBtnClick},
        {DeleteWebsiteBtn, &TPrmptGCont1::DeleteWebsiteBtnClick}};
    for (const auto& [b, handler] : tabButtons) on(b, handler);
    const std::pair<ItemListView*, void (TPrmptGCont1::*)()> tabLists[] = {
        {lvEmail, &TPrmptGCont1::lvEmailChange},   {lvPhone, &TPrmptGCont1::lvPhoneChange},
        {lvAddress, &TPrmptGCont1::lvAddressChange}, {lvRelation, &TPrmptGCont1::lvRelationChange},
        {lvIM, &TPrmptGCont1::lvIMChange},         {lvCustom, &TPrmptGCont1::lvCustomChange},
        {lvWebsite, &TPrmptGCont1::lvWebsiteChange}};
    for (const auto& [list, handler] : tabLists)
        connect(list, &ItemListView::currentRowChanged, this, guarded([this, handler = handler](int row) {
                    // A row of -1 (no current row) calls nothing, so clearing or refilling a
                    // detail list does not run its change handler.
                    if (row >= 0) (this->*handler)();
                }));
    // Every row change, -1 included, reaches lbGroupsClick, which does nothing when no group is
    // current.
    connect(lbGroups, &ItemListView::currentRowChanged, this, guarded([this](int) { lbGroupsClick(); }));
    // A click and a change of current row can both fire for one selection. The second
    // FillContactDetails then finds c == shown_ with a draft, so it keeps the draft and does not
    // reload the picture.
    connect(ListBox1, &ItemListView::rowClicked, this, guarded([this](int) { ListBox1Click(); }));
    connect(ListBox1, &ItemListView::currentRowChanged, this, guarded([this](int row) {
                if (row >= 0) ListBox1Click();
            }));
    connect(GContacts1, &CloudService::receivedAccessToken, this, guarded([this] { GContacts1ReceivedAccessToken(); }));
    // Registers this window as the "G" editor source for the contact picker; the destructor
    // withdraws it.
    TSelContct1::setEditorSource("G", this);

    // FormCreate
    Connected = false;
    ToggleControls();
    TabControl1->hide();
    Contacts.clear();
    Groups.clear();
    // Only reads the saved tokens from google.ini in the working folder; nothing connects until
    // Connect is clicked.
    readWhileBuilding([this] { loadTokensFrom(*GContacts1, workingFolderFile("google.ini")); });
    Quillon1->CADDDUNMOREL_FLG = false;
}

// Withdraws the registration made in the constructor, so the picker has no source under "G" once
// the window is gone.
TPrmptGCont1::~TPrmptGCont1() { TSelContct1::setEditorSource("G", nullptr); }

// Widgets are created without a parent and reparented into their pages by tab(). The order of the
// tab() calls fixes the tab indexes: Emails 0, Phones 1, Addresses 2, Relations 3, IM 4, Custom 5,
// Groups 6, Websites 7.
void TPrmptGCont1::buildDetailTabs() {
    // One tab: the list at the left, the edits (label, control) at the right, the buttons below.
    auto tab = [this](const QString& title, ItemListView* list, const QList<QPair<QString, QWidget*>>& edits,
                      const QList<QPushButton*>& buttons) {
        auto* page = new QWidget;
        // For example "TabEmails" for the Emails page.
        page->setObjectName("Tab" + title);
        list->setParent(page);
        list->setAccessibleName(title);
        auto* form = new QFormLayout;
        form->setVerticalSpacing(2);
        for (const auto& [label, edit] : edits) {
            edit->setParent(page);
            // An empty label makes the widget span the whole form row, as the Primary check boxes
            // do.
            if (label.isEmpty()) form->addRow(edit);
            else form->addRow(label, edit);
        }
        auto* top = new QHBoxLayout;
        top->addWidget(list, 1);
        top->addLayout(form, 1);
        auto* panel = new QHBoxLayout;
        for (QPushButton* b : buttons) {
            b->setParent(page);
            panel->addWidget(b);
        }
        panel->addStretch();
        auto* v = new QVBoxLayout(page);
        v->setContentsMargins(4, 3, 4, 3);
        v->setSpacing(3);
        v->addLayout(top, 1);
        v->addLayout(panel);
        TabControl1->addTab(page, title);
    };
    // Builds names such as "AddEMailBtn" and writes the new buttons into the members passed by
    // reference, which the constructor's wiring table then reads.
    auto three = [](const QString& what, QPushButton*& add, QPushButton*& update, QPushButton*& del) {
        add = button("Add", "Add" + what + "Btn", nullptr);
        update = button("Update", "Update" + what + "Btn", nullptr);
        del = button("Delete", "Delete" + what + "Btn", nullptr);
        return QList<QPushButton*>{add, update, del};
    };
    auto check = [](const QString& name) {
        auto* c = new QCheckBox("Primary");
        c->setObjectName(name);
        return c;
    };

    lvEmail = listView("lvEmail", {{"Email", 130}, {"Type", 75}, {"Primary", 50}}, nullptr);
    edtEmail = lineEdit("edtEmail", nullptr);
    cbEmailType = combo("cbEmailType", {"Work", "Home", "Custom", ""}, nullptr);
    edtEmailCustom = lineEdit("edtEmailCustom", nullptr);
    cbEmailPrimary = check("cbEmailPrimary");
    tab("Emails", lvEmail,
        {{"Email:", edtEmail}, {"Type:", cbEmailType}, {"Custom:", edtEmailCustom}, {"", cbEmailPrimary}},
        three("EMail", AddEMailBtn, UpdateEMailBtn, DeleteEMailBtn));

    lvPhone = listView("lvPhone", {{"Phonenumber", 130}, {"Type", 75}, {"Primary", 50}}, nullptr);
    edtPhone = lineEdit("edtPhone", nullptr);
    cbPhoneType = combo("cbPhoneType", {"Mobile", "Work", "Home", "Main", "Custom"}, nullptr);
    edtPhoneCustom = lineEdit("edtPhoneCustom", nullptr);
    cbPhonePrimary = check("cbPhonePrimary");
    tab("Phones", lvPhone,
        {{"Phone:", edtPhone}, {"Type:", cbPhoneType}, {"Custom:", edtPhoneCustom}, {"", cbPhonePrimary}},
        three("Phone", AddPhoneBtn, UpdatePhoneBtn, DeletePhoneBtn));

    lvAddress = listView("lvAddress", {{"Address", 130}, {"Type", 75}, {"Primary", 50}}, nullptr);
    edtStreet = lineEdit("edtStreet", nullptr);
    edtZip = lineEdit("edtZip", nullptr);
    edtCity = lineEdit("edtCity", nullptr);
    edtCountry = lineEdit("edtCountry", nullptr);
    cbAddressType = combo("cbAddressType", {"Work", "Home", "Custom", ""}, nullptr);
    edtAddressCustom = lineEdit("edtAddressCustom", nullptr);
    cbAddressPrimary = check("cbAddressPrimary");
    tab("Addresses", lvAddress,
        {{"Street:", edtStreet}, {"Zip:", edtZip}, {"City:", edtCity}, {"Country:", edtCountry},
         {"Type:", cbAddressType}, {"Custom:", edtAddressCustom}, {"", cbAddressPrimary}},
        three("Address", AddAddressBtn, UpdateAddressBtn, DeleteAddressBtn));

    lvRelation = listView("lvRelation", {{"Name", 150}, {"Relation", 80}}, nullptr);
    edtRelation = lineEdit("edtRelation", nullptr);
    cbRelation = combo("cbRelation",
                       {"Spouse", "Child", "Mother", "Father", "Parent", "Brother", "Sister", "Partner", "Custom"},
                       nullptr);
    edtCustomRelation = lineEdit("edtCustomRelation", nullptr);
    tab("Relations", lvRelation, {{"Name:", edtRelation}, {"Relation:", cbRelation}, {"Custom:", edtCustomRelation}},
        three("Relation", AddRelationBtn, UpdateRelationBtn, DeleteRelationBtn));

    lvIM = listView("lvIM", {{"ID", 150}, {"Type", 80}}, nullptr);
    edtIM = lineEdit("edtIM", nullptr);
    cbIMType = combo("cbIMType", {"GoogleTalk", "AIM", "Yahoo", "Skype", "GQ", "MSN", "ICQ", "Jabber", "Custom"}, nullptr);
    edtIMCustom = lineEdit("edtIMCustom", nullptr);
    tab("IM", lvIM, {{"ID:", edtIM}, {"IM Type:", cbIMType}, {"Custom:", edtIMCustom}},
        three("IM", AddIMBtn, UpdateIMBtn, DeleteIMBtn));

    lvCustom = listView("lvCustom", {{"Key", 120}, {"Value", 120}}, nullptr);
    edtCustomKey = lineEdit("edtCustomKey", nullptr);
    edtCustomValue = lineEdit("edtCustomValue", nullptr);
    tab("Custom", lvCustom, {{"Key:", edtCustomKey}, {"Value:", edtCustomValue}},
        three("Custom", AddCustomBtn, UpdateCustomBtn, DeleteCustomBtn));

    lvGroup = listView("lvGroup", {{"Group", 200}}, nullptr);
    // Starts empty; FillGroups adds each loaded group's title with its ID as item data.
    cbGroups = combo("cbGroups", {}, nullptr);
    AddGroupBtn = button("Add", "AddGroupBtn", nullptr);
    DeleteGroupBtn = button("Delete", "DeleteGroupBtn", nullptr);
    tab("Groups", lvGroup, {{"Available groups:", cbGroups}}, {AddGroupBtn, DeleteGroupBtn});

    lvWebsite = listView("lvWebsite", {{"URL", 150}, {"Type", 80}}, nullptr);
    edtWebsite = lineEdit("edtWebsite", nullptr);
    cbCustomWebsite = combo("cbCustomWebsite", {"Profile", "Blog", "HomePage", "Work", "Custom", ""}, nullptr);
    edtCustomWebsite = lineEdit("edtCustomWebsite", nullptr);
    tab("Websites", lvWebsite, {{"URL:", edtWebsite}, {"Type:", cbCustomWebsite}, {"Custom:", edtCustomWebsite}},
        three("Website", AddWebsiteBtn, UpdateWebsiteBtn, DeleteWebsiteBtn));

    TabControl1->setCurrentIndex(4);  // "IM" shows first
}

// --- connection --------------------------------------------------------------------------------

void TPrmptGCont1::ToggleControls() { setEnabledByName(this, kWorkingControls, Connected); }

void TPrmptGCont1::ConnectBtnClick() {
    // The button's text picks the branch: "Connect" starts a sign-in, and any other text, such as
    // "DisConnect", disconnects.
    if (ConnectBtn->text() != QLatin1String("Connect")) {
        // Disconnecting clears the tokens, the lists and the editor, so nothing from the signed-in
        // account stays shown.
        GContacts1->clearTokens();
        Connected = false;
        ClearContactControls();
        lbGroups->clear();
        ListBox1->clear();
        clearDetailLists();
        ToggleControls();
        ConnectBtn->setText("Connect");
        return;
    }
    GContacts1->setLogging(true);
    ConnectPlan plan;
    plan.steps.tokenFile = workingFolderFile("google.ini");
    plan.steps.testAfterRefresh = false;  // after a refresh the sign-in follows
    // Runs when the connection succeeds and enables the working controls before the lists load.
    plan.whenConnected = [this] {
        Connected = true;
        ToggleControls();
    };
    plan.afterwards = [this] {
        ConnectBtn->setText("DisConnect");
        // Groups load before contacts so that FillDetailLists can match each contact's group IDs
        // against Groups and show their titles.
        LodGrpBtnClick();
        LodConBtnClick();
        // Selects and shows the first contact, if any was fetched.
        if (ListBox1->count() > 0) {
            ListBox1->setCurrentRow(0);
            ListBox1Click();
        }
    };
    plan.afterwardsWithoutKey = true;
    startConnect(*GContacts1, plan, this);
}

// Saves the new tokens and enables the controls. The button text and the lists are left to the
// connect plan's afterwards step.
void TPrmptGCont1::GContacts1ReceivedAccessToken() {
    GContacts1->saveTokens();
    Connected = true;
    ToggleControls();
}

// --- groups ------------------------------------------------------------------------------------

void TPrmptGCont1::FillGroups(bool fetch) {
    if (fetch) {
        WaitTask task("Reading contact groups");
        std::vector<std::shared_ptr<GGroup>> fetched;
        // Each group is wrapped in a shared pointer that the list rows share, so currentItem
        // returns the very object held in Groups.
        for (GGroup& g : GContacts1->GetContactGroups()) fetched.push_back(std::make_shared<GGroup>(std::move(g)));
        Groups = std::move(fetched);
        if (!GContacts1->notice().isEmpty()) Dialogs::instance().information(this, GContacts1->notice());
    }
    // Both views are rebuilt from Groups on every call, so they always match it.
    lbGroups->fill<GGroup>(Groups, [](const GGroup& g) { return QStringList{g.Title}; });
    cbGroups->clear();
    for (const auto& g : Groups) cbGroups->addItem(g->Title, g->ID);
    if (cbGroups->count() > 0) cbGroups->setCurrentIndex(0);
}

void TPrmptGCont1::LodGrpBtnClick() { FillGroups(true); }

void TPrmptGCont1::lbGroupsClick() {
    // filled_ records the title as shown, so GroupUpdateBtnClick can tell whether the user changed
    // it.
    if (auto g = lbGroups->currentItem<GGroup>()) filled_.fill(edtGroupName, g->Title);
}

void TPrmptGCont1::GroupAddBtnClick() {
    auto group = std::make_shared<GGroup>();
    // The raw text is used, not filled_, so even the untouched default "new group" is sent.
    group->Title = edtGroupName->text();
    {
        WaitTask task("Adding the group");
        GContacts1->AddGroup(*group);  // fills its ID
    }
    // Reached only when AddGroup returns; if it throws, nothing is appended and the lists stay as
    // they were.
    Groups.push_back(group);
    FillGroups(false);
}

void TPrmptGCont1::GroupUpdateBtnClick() {
    const auto group = lbGroups->currentItem<GGroup>();
    if (!group) {
        Dialogs::instance().information(this, kSelectGroup);
        return;
    }
    // The listed group takes the new name only once the service has it.
    GGroup renamed = *group;
    // An untouched name field keeps the group's current title; a changed one gives the new text.
    renamed.Title = filled_.take(edtGroupName, group->Title);
    {
        WaitTask task("Renaming the group");
        GContacts1->UpdateGroup(renamed);
    }
    *group = renamed;
    FillGroups(false);
}

void TPrmptGCont1::GroupDeleteBtnClick() {
    const auto group = lbGroups->currentItem<GGroup>();
    if (!group) {
        Dialogs::instance().information(this, kSelectGroup);
        return;
    }
    if (!confirmed(this, "Are you sure you want to delete the selected Group?")) return;
    {
        WaitTask task("Deleting the group");
        GContacts1->DeleteGroup(*group);
    }
    // Removes by pointer, so exactly the listed object goes; the refill then drops its row.
    std::erase(Groups, group);
    FillGroups(false);
}

// --- contacts ----------------------------------------------------------------------------------

void TPrmptGCont1::FillContacts() {
    // The list is emptied first, so a failed fetch leaves no rows pointing at the old contacts.
    ListBox1->clear();
    clearDetailLists();  // their rows stood for the entries of the items this fetch replaces
    WaitTask task("Reading contacts");
    std::vector<std::shared_ptr<GContact>> fetched;
    for (GContact& c : GContacts1->GetContacts()) fetched.push_back(std::make_shared<GContact>(std::move(c)));
    Contacts = std::move(fetched);
    // Each row reads "Title - JobTitle", for example "Ann Lee - Editor", or "Ann Lee - " with no
    // job title.
    ListBox1->fill<GContact>(Contacts, [](const GContact& c) { return QStringList{c.Title + " - " + c.JobTitle}; });
    if (!GContacts1->notice().isEmpty()) Dialogs::instance().information(this, GContacts1->notice());
}

void TPrmptGCont1::LodConBtnClick() { FillContacts(); }

void TPrmptGCont1::ListBox1Click() {
    FillContactDetails();
    // The tabs appear once a contact is shown, and ClearContactControls hides them again.
    TabControl1->show();
}

void TPrmptGCont1::fillEditor(const GContact& c) {
    // Each fill records the shown value in filled_, so setContactFromEdits later takes only the
    // fields the user changed.
    filled_.fill(edtFirstName, c.FirstName);
    filled_.fill(edtLastName, c.LastName);
    filled_.fill(memNotes, c.Notes);
    filled_.fill(edtCompany, c.Company);
    filled_.fill(edtJob, c.JobTitle);
    filled_.fill(dpBirthDay, c.BirthDay);  // blank for none, or for a date the field cannot show
    filled_.fill(edtNickName, c.Nickname);
}

void TPrmptGCont1::FillContactDetails() {
    const auto c = ListBox1->currentItem<GContact>();
    if (!c) return;
    // A fresh draft is copied only when another contact is chosen or no draft exists. Showing the
    // same contact again keeps its draft, and with it whatever the draft already holds.
    if (c != shown_ || !draft_) draft_ = std::make_shared<GContact>(*c);
    // The name fields come from the listed contact, while the detail lists come from the draft.
    fillEditor(*c);
    FillDetailLists(*draft_);
    // The picture comes from the address without any token; another contact's never stays.
    const QUrl url(c->ImageURL);
    // The picture reloads for another contact or a changed address, and also for the same contact
    // when no picture is held and none is loading, which retries a load that yielded nothing.
    if (c != shown_ || url != CloudImage1->url() || (CloudImage1->picture().isNull() && !CloudImage1->isLoading()))
        CloudImage1->setUrl(url);
    shown_ = c;
}

void TPrmptGCont1::clearDetailLists() {
    for (ItemListView* l : {lvEmail, lvPhone, lvAddress, lvWebsite, lvCustom, lvRelation, lvIM, lvGroup}) l->clear();
    // Resetting shown_ and draft_ makes the next FillContactDetails copy a fresh draft and reload
    // the picture.
    shown_.reset();
    draft_.reset();
}

void TPrmptGCont1::FillDetailLists(const GContact& c) {
    // Rows are built in collection order, so a row's position is its entry's (the Groups list:
    // the row holds the membership's position).
    auto fill = [](ItemListView* list, int count, const std::function<QStringList(int)>& texts) {
        list->clear();
        // A row's data is the entry's index in its collection, so row 2 of lvEmail stands for
        // Emails[2].
        for (int i = 0; i < count; ++i) list->addRow(std::make_shared<int>(i), texts(i));
    };
    fill(lvEmail, int(c.Emails.size()), [&](int i) {
        const GEmail& e = c.Emails.at(i);
        return QStringList{e.Address, fieldTypeText(e.EmailType, e.CustomType), trueFalse(e.Primary)};
    });
    fill(lvPhone, int(c.PhoneNumbers.size()), [&](int i) {
        const GPhone& e = c.PhoneNumbers.at(i);
        return QStringList{e.Number, phoneTypeText(e.PhoneType, e.CustomType), trueFalse(e.Primary)};
    });
    fill(lvAddress, int(c.PostalAddresses.size()), [&](int i) {
        const GAddress& e = c.PostalAddresses.at(i);
        return QStringList{e.Street + ", " + e.City, fieldTypeText(e.AddressType, e.CustomType), trueFalse(e.Primary)};
    });
    fill(lvWebsite, int(c.Websites.size()), [&](int i) {
        const GWebsite& e = c.Websites.at(i);
        return QStringList{e.URL, websiteTypeText(e.WebsiteType, e.CustomType)};
    });
    fill(lvCustom, int(c.CustomItems.size()), [&](int i) {
        return QStringList{c.CustomItems.at(i).Key, c.CustomItems.at(i).Value};
    });
    fill(lvRelation, int(c.Relations.size()), [&](int i) {
        const GRelation& e = c.Relations.at(i);
        return QStringList{e.Value, relationTypeText(e.Relation, e.CustomRelation)};
    });
    fill(lvIM, int(c.InstantMessengers.size()), [&](int i) {
        const GIM& e = c.InstantMessengers.at(i);
        return QStringList{e.ID, imTypeText(e.InstantMessengerType, e.CustomType)};
    });
    lvGroup->clear();
    // A membership shows a row only when its ID matches a loaded group. With Groups {A, X, B}
    // where X is not loaded, the two rows hold 0 and 2, so a row's position can differ from its
    // stored index.
    for (int i = 0; i < c.Groups.size(); ++i)
        for (const auto& g : Groups)
            if (c.Groups.at(i) == g->ID) lvGroup->addRow(std::make_shared<int>(i), {g->Title});
}

void TPrmptGCont1::ClearContactControls() {
    // Filling from an empty contact blanks every field and records the blanks as shown, so
    // whatever is typed next counts as a change.
    fillEditor(GContact());
    TabControl1->hide();
}

void TPrmptGCont1::setContactFromEdits(GContact& c) const {
    // Each take returns the field's text only if the user changed it since it was filled, and
    // otherwise keeps c's current value.
    c.FirstName = filled_.take(edtFirstName, c.FirstName);
    c.LastName = filled_.take(edtLastName, c.LastName);
    c.Nickname = filled_.take(edtNickName, c.Nickname);
    c.JobTitle = filled_.take(edtJob, c.JobTitle);
    c.Company = filled_.take(edtCompany, c.Company);
    c.BirthDay = filled_.take(dpBirthDay, c.BirthDay);  // a blanked field: no birthday
    c.Notes = filled_.take(memNotes, c.Notes);
}

void TPrmptGCont1::AddContactBtnClick() {
    // The first click clears the editor and switches the button to "Insert"; the second click
    // sends the typed contact.
    if (!Inserting) {
        ClearContactControls();
        CloudImage1->setUrl(QUrl());  // a new contact has no picture yet
        edtFirstName->setFocus();
        // Clearing the selection means the update, delete and picture buttons find no listed
        // contact while a new one is being typed.
        ListBox1->setCurrentRow(-1);
        AddContactBtn->setText("Insert");
        Inserting = true;
        TabControl1->show();
        return;
    }
    AddContactBtn->setText("New");
    GContact contact;
    // Starts from an empty contact, so only the fields typed since ClearContactControls are set.
    setContactFromEdits(contact);
    {
        WaitTask task("Adding the contact");
        GContacts1->Add(contact);
    }
    AddToContactHistory("S");
    // Refetches so that the new contact appears in ListBox1.
    FillContacts();
    Inserting = false;
}

void TPrmptGCont1::UpdateContactBtnClick() {
    const auto c = ListBox1->currentItem<GContact>();
    if (!c) {
        Dialogs::instance().information(this, kSelectContact);
        return;
    }
    if (!confirmed(this, "Are you sure you want to update the selected Contact?")) return;
    // The listed contact takes the edit only once the service has it; after a refusal the editor
    // shows the contact as the service still holds it.
    GContact edited = c == shown_ && draft_ ? *draft_ : *c;
    setContactFromEdits(edited);
    try {
        WaitTask task("Updating the contact");
        GContacts1->Update(edited);  // the service's person replaces it
    } catch (...) {
        // Drops the draft and refills from the listed contact, which is still unchanged, before
        // passing the error on.
        draft_.reset();
        FillContactDetails();
        throw;
    }
    *c = std::move(edited);
    draft_.reset();
    FillContactDetails();
}

void TPrmptGCont1::btDeleteContactClick() {
    const auto c = ListBox1->currentItem<GContact>();
    if (!c) {
        Dialogs::instance().information(this, kSelectContact);
        return;
    }
    if (!confirmed(this, "Are you sure you want to delete the selected Contact?")) return;
    {
        WaitTask task("Deleting the contact");
        GContacts1->Delete(*c);
    }
    // The refetch also clears the detail lists and shown_; the editor is then blanked and the tabs
    // hidden.
    FillContacts();
    ClearContactControls();
}

// --- picture -----------------------------------------------------------------------------------

void TPrmptGCont1::UpdateImageBtnClick() {
    const auto c = ListBox1->currentItem<GContact>();
    if (!c) {
        Dialogs::instance().information(this, kSelectContact);
        return;
    }
    const auto file = Dialogs::instance().openFile(this, {"Get Photo from Google Contacts", kPictureFilter, 3, {}, {}});
    // A null result means the dialog was cancelled, and then nothing happens.
    if (!file) return;
    // An empty path skips the upload but still refetches.
    if (!file->isEmpty()) {
        WaitTask task("Uploading the picture");
        GContacts1->UpdateImage(*c, *file);
    }
    // Refetching clears the selection and the detail lists, so the user picks the contact again to
    // see the new picture.
    FillContacts();
}

void TPrmptGCont1::DeleteImageBtnClick() {
    const auto c = ListBox1->currentItem<GContact>();
    if (!c) {
        Dialogs::instance().information(this, kSelectContact);
        return;
    }
    if (!confirmed(this, "Are you sure you want to delete the Image for the selected Contact?")) return;
    {
        WaitTask task("Deleting the picture");
        GContacts1->DeleteImage(*c);
    }
    // Blanks the shown picture right away, before the refetch.
    CloudImage1->setUrl(QUrl());
    FillContacts();
}

// Needs no selected contact, since it saves whatever picture CloudImage1 holds at that moment.
void TPrmptGCont1::SaveImageBtnClick() {
    FileRequest request{"Get Photo from Google Contacts", kPictureFilter, 3, {}, {}};
    const auto file = Dialogs::instance().saveFile(this, request);
    if (!file || file->isEmpty()) return;
    QString path = *file;
    // Only the file name is checked, so "photo" becomes "photo.jpg", "photo.png" stays as it is,
    // and a dot in a folder name does not count.
    if (!QFileInfo(path).fileName().contains('.')) path += ".jpg";  // the default extension
    CloudImage1->savePicture(path);  // no picture, or a failed write: a clear error
}

void TPrmptGCont1::THelpBtnClick() {
    // Sets Quillon1->FROM_WIN before showing help; nothing is shown while HelpWin1 is null.
    Quillon1->FROM_WIN = "GT";
    if (HelpWin1) showModeless(HelpWin1);
}
