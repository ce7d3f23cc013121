#include "mail/EMailSetup.h"

#include "mail/MailAccounts.h"
#include "platform/core/Settings.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/Caption.h"
#include "platform/ui/DataSetRecordSource.h"
#include "platform/ui/ErrorGuard.h"
#include "platform/ui/FieldBinder.h"
#include "platform/ui/WindowShow.h"
#include "shell/HelpWin.h"
#include "shell/QuillonM.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace quillon;

TEMailSet1* EMailSet1 = nullptr;

std::function<void(const QUrl&)> TEMailSet1::openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };

namespace {

QPushButton* makeButton(const QString& name, const QString& caption, const QString& hint) {
    auto* b = new QPushButton(caption);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setAutoDefault(false);
    return b;
}

QLineEdit* makeEdit(const QString& name, const QString& hint) {
    auto* e = new QLineEdit;
    e->setObjectName(name);
    e->setToolTip(hint);
    return e;
}

}  // namespace

QString TEMailSet1::serverListPage() {
    return Settings::instance().value("mail", "providers_page",
                                      "https://en.wikipedia.org/wiki/Comparison_of_webmail_providers");
}

TEMailSet1::TEMailSet1(QWidget* parent) : QDialog(parent) {
    setObjectName("EMailSet1");
    setWindowTitle(QStringLiteral("EMail Setup"));
    resize(376, 348);
    buildUi();
    connectHandlers();
    runGuarded([this] { FormCreate(); });
}

void TEMailSet1::buildUi() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    TabControl1 = new QTabWidget;
    TabControl1->setObjectName("TabControl1");
    TabControl1->setTabPosition(QTabWidget::North);
    TabControl1->setFixedHeight(281);
    outer->addWidget(TabControl1);

    const QString page = serverListPage();
    auto makeLink = [&page](const QString& name) {
        auto* l = new QLabel(page);
        l->setObjectName(name);
        l->setCursor(Qt::PointingHandCursor);
        l->setTextInteractionFlags(Qt::NoTextInteraction);
        QFont f = l->font();
        f.setUnderline(true);
        l->setFont(f);
        return l;
    };

    // POP 3 Settings.
    TabItem1 = new QWidget;
    TabItem1->setObjectName("TabItem1");
    auto* pop = new QGridLayout(TabItem1);
    int row = 0;
    Email = makeEdit("Email", "Enter EMail Address");
    EMailBtn = makeButton("EMailBtn", "EMail", "Add EMail Address to User Account");
    pop->addWidget(captionOf("Your Email Address:", Email), row, 0);
    pop->addWidget(Email, row, 1);
    pop->addWidget(EMailBtn, row++, 2);
    AccountName = makeEdit("AccountName", "Enter Name of EMail Account");
    pop->addWidget(captionOf("EMail Account Name:", AccountName), row, 0);
    pop->addWidget(AccountName, row++, 1);
    POPServer = makeEdit("POPServer",
                         "Enter EMail Account POP (Receive) Server Address - Click Go to select from list by Carrier");
    GoBtn = makeButton("GoBtn", "Go", "Click Go to select from list by Carrier");
    pop->addWidget(captionOf("Incoming Mail Server (POP):", POPServer), row, 0);
    pop->addWidget(POPServer, row, 1);
    pop->addWidget(GoBtn, row++, 2);
    Label12 = makeLink("Label12");
    pop->addWidget(Label12, row++, 0, 1, 3);
    POPPort = makeEdit("POPPort", "Logical Port used to receive EMail");
    POPPort->setText("110");
    CHKSECURE = new QCheckBox("Use SSL Connection");
    CHKSECURE->setObjectName("CHKSECURE");
    CHKSECURE->setToolTip("Use most of the time");
    auto* portRow = new QHBoxLayout;
    portRow->addWidget(POPPort);
    portRow->addWidget(CHKSECURE);
    pop->addWidget(captionOf("Port:", POPPort), row, 0);
    pop->addLayout(portRow, row++, 1, 1, 2);
    POPAccount = makeEdit("POPAccount", "Name or EMail Address - must match Carrier User ID");
    pop->addWidget(captionOf("User Account:", POPAccount), row, 0);
    pop->addWidget(POPAccount, row++, 1);
    POPPassword = makeEdit("POPPassword", "Enter Password - Click Edit button if only changing password");
    POPPassword->setEchoMode(QLineEdit::Password);
    PasswordBtn = makeButton("PasswordBtn", "Password", "Show or Hide Password");
    pop->addWidget(captionOf("Password:", POPPassword), row, 0);
    pop->addWidget(POPPassword, row, 1);
    pop->addWidget(PasswordBtn, row++, 2);
    pop->setRowStretch(row, 1);
    TabControl1->addTab(TabItem1, "POP 3 Settings");

    // SMTP 3 Settings.
    TabItem2 = new QWidget;
    TabItem2->setObjectName("TabItem2");
    auto* smtp = new QGridLayout(TabItem2);
    row = 0;
    SMTPServer = makeEdit("SMTPServer",
                          "Enter EMail Account SMTP (Send) Server Address - Click Go to select from list by Carrier");
    smtp->addWidget(captionOf("Outgoing Mail Server (SMTP):", SMTPServer), row, 0);
    smtp->addWidget(SMTPServer, row++, 1);
    Label13 = makeLink("Label13");
    smtp->addWidget(Label13, row++, 0, 1, 3);
    SMTPPort = makeEdit("SMTPPort", "Logical Port used to send EMail");
    SMTPPort->setText("25");
    smtp->addWidget(captionOf("Port:", SMTPPort), row, 0);
    smtp->addWidget(SMTPPort, row++, 1);
    cboAuthType = new QComboBox;
    cboAuthType->setObjectName("cboAuthType");
    cboAuthType->setToolTip("Simple Login used most of the time");
    cboAuthType->addItems({"None", "Simple Login"});
    cboAuthType->setCurrentIndex(1);
    smtp->addWidget(captionOf("Type:", cboAuthType), row, 0);
    smtp->addWidget(cboAuthType, row++, 1);
    SMTPAccount = makeEdit("SMTPAccount", "EMail Address or User ID that matches carrier email or user id");
    smtp->addWidget(captionOf("Account:", SMTPAccount), row, 0);
    smtp->addWidget(SMTPAccount, row++, 1);
    SMTPPassword = makeEdit("SMTPPassword", "Enter Password");
    SMTPPassword->setEchoMode(QLineEdit::Password);
    PasswordBtn2 = makeButton("PasswordBtn2", "Password", "Show or Hide Password");
    smtp->addWidget(captionOf("Password:", SMTPPassword), row, 0);
    smtp->addWidget(SMTPPassword, row, 1);
    smtp->addWidget(PasswordBtn2, row++, 2);
    smtp->setRowStretch(row, 1);
    TabControl1->addTab(TabItem2, "SMTP 3 Settings");

    AddBtn = makeButton("AddBtn", "Add", "Add EMail Account ");
    EditBtn = makeButton("EditBtn", "Edit", "Edit EMail Account ");
    SaveBtn = makeButton("SaveBtn", "Save", "Save EMail Account ");
    DeleteBtn = makeButton("DeleteBtn", "Delete", "Delete EMail Account ");
    NextBtn = makeButton("NextBtn", "Next", "Next EMail Account ");
    PriorBtn = makeButton("PriorBtn", "Prior", "Previous EMail Account ");
    OKBtn = makeButton("OKBtn", "OK", "Select EMail Address to Receive EMail");
    CancelBtn = makeButton("CancelBtn", "Cancel", "Close EMail Setup Window");
    HelpBtn = makeButton("HelpBtn", "Help", "Help with EMail Setup");
    auto* buttons = new QGridLayout;
    const QList<QPushButton*> all = {AddBtn, EditBtn, SaveBtn, DeleteBtn, NextBtn, PriorBtn, OKBtn, CancelBtn, HelpBtn};
    for (int i = 0; i < all.size(); ++i) buttons->addWidget(all[i], i / 5, i % 5);
    outer->addLayout(buttons);
    outer->addStretch(1);
}

void TEMailSet1::connectHandlers() {
    auto on = [this](QPushButton* b, auto handler) {
        connect(b, &QPushButton::clicked, this, guarded([this, handler] { (this->*handler)(); }));
    };
    on(AddBtn, &TEMailSet1::AddBtnClick);
    on(EditBtn, &TEMailSet1::EditBtnClick);
    on(SaveBtn, &TEMailSet1::SaveBtnClick);
    on(DeleteBtn, &TEMailSet1::DeleteBtnClick);
    on(NextBtn, &TEMailSet1::NextBtnClick);
    on(PriorBtn, &TEMailSet1::PriorBtnClick);
    on(OKBtn, &TEMailSet1::OKBtnClick);
    on(CancelBtn, &TEMailSet1::CancelBtnClick);
    on(HelpBtn, &TEMailSet1::HelpBtnClick);
    on(EMailBtn, &TEMailSet1::EMailBtnClick);
    on(GoBtn, &TEMailSet1::OpenServerListPage);
    connect(PasswordBtn, &QPushButton::clicked, this, [this] { PasswordBtnClick(POPPassword); });
    connect(PasswordBtn2, &QPushButton::clicked, this, [this] { PasswordBtnClick(SMTPPassword); });
    // The box rewrites the ports when the user ticks or clears it, not when browsing sets it.
    connect(CHKSECURE, &QCheckBox::clicked, this, guarded([this] { CHKSECUREChange(); }));
    connect(Email, &QLineEdit::textEdited, this, guarded([this] { EmailChange(); }));
    for (QObject* o : {static_cast<QObject*>(POPServer), static_cast<QObject*>(POPPassword),
                       static_cast<QObject*>(SMTPPassword), static_cast<QObject*>(Label12),
                       static_cast<QObject*>(Label13)})
        o->installEventFilter(this);
}

bool TEMailSet1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        if (watched == POPServer) runGuarded([this] { POPServerExit(); });
        else if (watched == POPPassword || watched == SMTPPassword) runGuarded([this] { POPPasswordExit(); });
    } else if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) &&
               (watched == Label12 || watched == Label13)) {
        runGuarded([this] { OpenServerListPage(); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

ClientDataSet* TEMailSet1::accounts() const {
    if (!ds_ || !ds_->active()) throw std::runtime_error("The mail accounts (EMailCfg.cds) are not open.");
    return ds_;
}

void TEMailSet1::commitTyping() {
    QWidget* f = focusWidget();
    if (qobject_cast<QLineEdit*>(f) && f->hasFocus()) {
        f->clearFocus();
        f->setFocus(Qt::OtherFocusReason);
    }
}

// --- creation and show ----------------------------------------------------------------------

void TEMailSet1::FormCreate() {
    cboAuthType->clear();
    cboAuthType->addItems({"None", "Simple Login"});
    cboAuthType->setCurrentIndex(1);
    if (!Quillon1) return;
    ds_ = Quillon1->ClientDataSet6;
    binder_ = new FieldBinder(new DataSetRecordSource(ds_, this), this);
    binder_->bind(Email, "EMailAddress");
    binder_->bind(AccountName, "AccountName");
    binder_->bind(POPServer, "POPServer");
    binder_->bind(POPAccount, "POPAccount");
    binder_->bind(SMTPServer, "SMTPServer");
    binder_->bind(POPPort, "POPPort");
    binder_->bind(SMTPPort, "SMTPPort");
    binder_->bind(SMTPAccount, "SMTPAccount");
    if (!ds_->active()) return;  // the file could not be read; the error was shown
    if (ds_->isEmpty()) {
        ds_->append();  // the first visit edits a new account
    } else {
        ds_->edit();
        POPPassword->setText(POP_PASSWORD);
        SMTPPassword->setText(SMTP_PASSWORD);
    }
}

void TEMailSet1::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    runGuarded([this] { FormShow(); });
}

void TEMailSet1::FormShow() { ShowSecureFromPort(); }

void TEMailSet1::ShowSecureFromPort() {
    if (POPPort->text() == "110") CHKSECURE->setChecked(false);
    else if (POPPort->text() == "995") CHKSECURE->setChecked(true);
}

void TEMailSet1::CHKSECUREChange() {
    ClientDataSet* ds = accounts();
    if (ds->state() == DataSetState::Browse) ds->edit();
    const bool secure = CHKSECURE->isChecked();
    ds->fieldByName("POPPort").setAsInteger(secure ? 995 : 110);
    ds->fieldByName("SMTPPort").setAsInteger(secure ? 465 : 25);
}

// --- buttons --------------------------------------------------------------------------------

void TEMailSet1::AddBtnClick() {
    commitTyping();
    accounts()->append();
    // A new account starts without passwords; the last account's never carry over.
    POPPassword->clear();
    SMTPPassword->clear();
    Email->setFocus();
}

void TEMailSet1::EditBtnClick() {
    accounts()->edit();
    POPServer->setFocus();
}

void TEMailSet1::SaveBtnClick() {
    commitTyping();
    ClientDataSet* ds = accounts();
    POP_PASSWORD = POPPassword->text();
    SMTP_PASSWORD = SMTPPassword->text();
    ds->edit();
    ds->fieldByName("POPAccount").setAsString(POPAccount->text());
    ds->fieldByName("SMTPAccount").setAsString(SMTPAccount->text());
    const PendingMailPasswords handOver(POP_PASSWORD, SMTP_PASSWORD);
    ds->post();
    // Written at once (one transaction): an account saved here survives a crash later in the run.
    ds->saveToFile();
}

void TEMailSet1::DeleteBtnClick() { deleteMailAccount(*accounts()); }

void TEMailSet1::NextBtnClick() { moveAndShow(true); }
void TEMailSet1::PriorBtnClick() { moveAndShow(false); }

void TEMailSet1::moveAndShow(bool forward) {
    commitTyping();
    ClientDataSet* ds = accounts();
    if (forward) ds->next();
    else ds->prior();
    POPAccount->setText(ds->fieldByName("POPAccount").asString());
    POPPassword->setText(Quillon1->UnConvertPassword(ds->fieldByName("POPPassword").asString()));
    SMTPAccount->setText(ds->fieldByName("SMTPAccount").asString());
    SMTPPassword->setText(Quillon1->UnConvertPassword(ds->fieldByName("SMTPPassword").asString()));
    ShowSecureFromPort();
}

void TEMailSet1::EMailBtnClick() {
    if (Email->text().trimmed().isEmpty()) return;
    POPAccount->setText(Email->text());
    SMTPAccount->setText(Email->text());
}

void TEMailSet1::EmailChange() {
    POPAccount->setText(POP_USER);
    SMTPAccount->setText(SMTP_USER);
}

void TEMailSet1::POPServerExit() {
    const QString server = POPServer->text();
    if (!SMTPServer->text().isEmpty() || !server.contains("pop")) return;
    QString smtp = server;
    smtp.replace(smtp.indexOf("pop"), 3, "smtp");
    SMTPServer->setText(smtp);
    // The guess is the account's as if typed: it reaches the record too.
    if (ds_ && ds_->active()) ds_->fieldByName("SMTPServer").setAsString(smtp);
}

void TEMailSet1::POPPasswordExit() {
    if (SMTPPassword->text().isEmpty()) SMTPPassword->setText(POPPassword->text());
}

void TEMailSet1::PasswordBtnClick(QLineEdit* edit) {
    edit->setEchoMode(edit->echoMode() == QLineEdit::Password ? QLineEdit::Normal : QLineEdit::Password);
}

bool TEMailSet1::ValidateAccount() {
    QList<QLineEdit*> required;
    if (TabControl1->currentWidget() == TabItem1)
        required = {AccountName, POPServer, POPAccount, POPPassword, Email};
    else if (TabControl1->currentWidget() == TabItem2)
        required = {SMTPServer, SMTPAccount, SMTPPassword};
    for (QLineEdit* edit : required) {
        if (edit->text().trimmed().isEmpty()) {
            edit->setFocus(Qt::OtherFocusReason);
            return false;
        }
    }
    return true;
}

void TEMailSet1::OKBtnClick() {
    commitTyping();
    if (!ValidateAccount()) return;
    bool ok = false;
    POP_HOST = POPServer->text();
    POP_PORT = POPPort->text().toInt(&ok);
    if (!ok) POP_PORT = 110;
    POP_USER = POPAccount->text();
    POP_PASSWORD = POPPassword->text();
    SMTP_HOST = SMTPServer->text();
    SMTP_PORT = SMTPPort->text().toInt(&ok);
    if (!ok) SMTP_PORT = 25;
    SMTP_USER = SMTPAccount->text();
    SMTP_PASSWORD = SMTPPassword->text();
    if (Quillon1) Quillon1->FROM_EMAIL = Email->text();
    SMTP_AUTHINDEX = cboAuthType->currentIndex();
    accept();
}

void TEMailSet1::CancelBtnClick() { reject(); }

void TEMailSet1::HelpBtnClick() {
    if (HelpWin1) showModeless(HelpWin1);
}

// Opens the page in the system's browser (never through a shell); only web addresses.
void TEMailSet1::OpenServerListPage() {
    const QUrl url(serverListPage().trimmed(), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != "https" && url.scheme() != "http")) return;
    if (openUrl) openUrl(url);
}
