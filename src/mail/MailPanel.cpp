// The mail panel of the Contacts tab and its tool bar buttons: the controls, their handlers'
// connections and the small handlers that belong to no one step of receiving or sending.
#include "mail/EMailAddr.h"
#include "platform/cloud/GmailClient.h"
#include "platform/core/BlockingWait.h"
#include "platform/mailnet/Pop3Client.h"
#include "platform/net/Browser.h"
#include "platform/ui/ButtonRow.h"
#include "platform/ui/Caption.h"
#include "platform/ui/ErrorGuard.h"
#include "platform/ui/PageView.h"
#include "platform/ui/WindowShow.h"
#include "shell/QuillonM.h"
#include "sharing/CloudWindow.h"

#include <QCheckBox>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>

using namespace quillon;

namespace {

// Runs `action` after a left click on the watched widget (line edits have no click signal), or
// after every resize of it.
class EventAction : public QObject {
public:
    EventAction(QWidget* watched, QEvent::Type type, std::function<void()> action)
        : QObject(watched), type_(type), action_(std::move(action)) {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != type_ || !static_cast<QWidget*>(watched)->isEnabled()) return false;
        if (type_ == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return false;
        if (type_ == QEvent::Resize) runGuarded(action_);
        else QTimer::singleShot(0, this, guarded(action_));
        return false;
    }

private:
    QEvent::Type type_;
    std::function<void()> action_;
};

// The fields' column starts at X 96 and ends 8 before the panel's right edge (335 wide in a panel
// of the designed 486 or more, never under 120).
constexpr int kFieldX = 96;
int fieldWidth(int panelWidth) { return std::clamp(panelWidth - kFieldX - 8, 120, 335); }

// A button that stays pressed: a click leaves it down (and still clicks).
class LatchedButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void nextCheckState() override {}
};

template <typename Button = QPushButton>
Button* mailButton(const QString& name, const QString& caption, const QString& hint, QWidget* parent = nullptr) {
    auto* b = new Button(caption, parent);
    b->setObjectName(name);
    if (!hint.isEmpty()) b->setToolTip(hint);
    return b;
}

QLabel* caption(const QString& name, const QString& text, QWidget* parent, const QRect& where) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setGeometry(where);
    return l;
}

QLineEdit* field(const QString& name, QWidget* parent, const QRect& where) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setGeometry(where);
    return e;
}

}  // namespace

void TQuillon1::buildMailPanel() {
    // Tool bar buttons (placed on the Contacts tab's tool bar by buildContactsTab).
    EMReceive = mailButton<LatchedButton>("EMReceive", "Receive", "Receive EMail from EMail Account");
    EMReceive->setCheckable(true);
    EMReceive->setChecked(true);
    EMSendBtn = mailButton("EMSendBtn", "New", "Create New Message and Send EMail");
    EMReply = mailButton("EMReply", "Reply", "Reply to EMail Message");
    EMForwardBtn = mailButton("EMForwardBtn", "Forward", "Forward to EMail Message");
    EMGMailBtn = mailButton("EMGMailBtn", "GMail", "Send and Receive EMail using GMail Account");
    EMGMailBtn->setEnabled(false);
    EMGMailBtn->setVisible(false);
    EMAddrBtn = mailButton("EMAddrBtn", "Addresses", "Display Short EMail Address Book");

    // The panel: captions at the left, the fields from X 96.
    Label39 = caption("Label39", "From EMail:", Panel12, {8, 8, 84, 22});
    Edit16->setGeometry(96, 8, 335, 22);
    Label40 = caption("Label40", "To EMail:", Panel12, {8, 34, 84, 22});
    Edit17 = field("Edit17", Panel12, {96, 34, 335, 22});
    Label41 = caption("Label41", "CC:", Panel12, {8, 60, 84, 22});
    Edit18 = field("Edit18", Panel12, {96, 60, 335, 22});
    Label42 = caption("Label42", "Subject:", Panel12, {8, 86, 84, 22});
    Edit19 = field("Edit19", Panel12, {96, 86, 335, 22});
    Label43 = caption("Label43", "Message:", Panel12, {8, 112, 84, 22});
    Memo4 = new QTextEdit(Panel12);
    Memo4->setObjectName("Memo4");
    Memo4->setAcceptRichText(false);
    Memo4->setGeometry(96, 112, 335, 100);
    Label47 = caption("Label47", ".", Panel12, {2, 134, 92, 56});
    Label47->setAlignment(Qt::AlignCenter);
    Label47->setWordWrap(true);
    Label44 = caption("Label44", "Attachments:", Panel12, {2, 216, 92, 22});  // the whole word and its colon
    ListBox10 = new QListWidget(Panel12);
    ListBox10->setObjectName("ListBox10");
    ListBox10->setGeometry(96, 216, 335, 76);
    Label46 = caption("Label46", ".", Panel12, {2, 240, 92, 50});
    Label46->setAlignment(Qt::AlignCenter);
    Label46->setWordWrap(true);
    nameByCaption(Label39, Edit16);
    nameByCaption(Label40, Edit17);
    nameByCaption(Label41, Edit18);
    nameByCaption(Label42, Edit19);
    nameByCaption(Label43, Memo4);
    nameByCaption(Label44, ListBox10);

    // SaveAttBtn stands at X 8, Y 297; the other attachment buttons follow it.
    AttachBtn = mailButton("AttachBtn", "Add", "Add Attachment to send", Panel12);
    AttachBtn->setGeometry(96, 297, 60, 22);
    DellAttBtn = mailButton("DellAttBtn", "Delete", "Delete Attachment", Panel12);
    DellAttBtn->setGeometry(160, 297, 60, 22);
    DelMsgBtn = mailButton("DelMsgBtn", "Delete Message", "Delete Attachment", Panel12);
    DelMsgBtn->setGeometry(224, 297, 110, 22);
    ViewBtn = mailButton("ViewBtn", "View", "View HTML Messages", Panel12);
    ViewBtn->setGeometry(338, 297, 60, 22);
    AttachBtn->setEnabled(false);
    DellAttBtn->setEnabled(false);
    AniIndicator1 = new QProgressBar(Panel12);
    AniIndicator1->setObjectName("AniIndicator1");
    AniIndicator1->setAccessibleName("Sending or receiving mail");
    AniIndicator1->setTextVisible(false);
    AniIndicator1->setRange(0, 1);
    AniIndicator1->setGeometry(8, 196, 80, 10);
    AniIndicator1->setVisible(false);
    CHKZIP->setToolTip(CHKZIP->text());
    StringGrid4->setWordWrap(false);
    StringGrid4->verticalHeader()->setDefaultSectionSize(StringGrid4->fontMetrics().height() + 8);
    Edit20->setToolTip(QStringLiteral("Click to choose the zip file"));

    WebBrowserPopup1 = new PageView(this);
    WebBrowserPopup1->setWindowFlag(Qt::Window);
    POP = new Pop3Client;
    GMail1 = new GmailClient(this);
}

void TQuillon1::connectMailPanel() {
    auto on = [this](QPushButton* b, void (TQuillon1::*handler)()) {
        connect(b, &QPushButton::clicked, this, guarded([this, handler] { (this->*handler)(); }));
    };
    on(EMAddrBtn, &TQuillon1::EMAddrBtnClick);
    on(EMReceive, &TQuillon1::EMReceiveClick);
    // "Stays pressed": a click never releases it. What does release it is the toggle that screen
    // readers offer for a pressed button: it is pressed again and receives, as a click does.
    // During a wait it only stays pressed: no handler starts while another waits.
    connect(EMReceive, &QPushButton::toggled, this, [this](bool down) {
        if (down) return;
        EMReceive->setChecked(true);
        if (WaitTask::current()) return;
        QTimer::singleShot(0, EMReceive, [button = EMReceive] {
            if (!WaitTask::current()) button->click();
        });
    });
    on(EMSendBtn, &TQuillon1::EMSendBtnClick);
    on(EMReply, &TQuillon1::EMReplyClick);
    on(EMForwardBtn, &TQuillon1::EMForwardBtnClick);
    on(EMGMailBtn, &TQuillon1::EMGMailBtnClick);
    on(ViewBtn, &TQuillon1::ViewBtnClick);
    on(SaveAttBtn, &TQuillon1::SaveAttBtnClick);
    on(AttachBtn, &TQuillon1::AttachBtnClick);
    on(DellAttBtn, &TQuillon1::DellAttBtnClick);
    new EventAction(Edit20, QEvent::MouseButtonRelease, [this] { Edit20DblClick(); });
    new EventAction(Panel12, QEvent::Resize, [this] { arrangeMailFields(); });
    connect(StringGrid4, &QTableWidget::itemSelectionChanged, this, guarded([this] { StringGrid4SelChanged(); }));
    connect(SpinBox1, &QSpinBox::valueChanged, this, guarded([this] { SpinBox1Change(); }));
    connect(WebBrowserPopup1, &PageView::linkOpened, this, guarded([](const QUrl& url) { openInBrowser(url); }));

    // GMail sign-in, as the Google windows do it: the Google key, the mail panel's callback port.
    GMail1->setCallback(callbackPortSetting("google", "gmail_callback_port", 8880), true);
    // Listing the inbox needs no more than reading; mail is sent through SMTP.
    GMail1->setScopes({QStringLiteral("https://www.googleapis.com/auth/gmail.readonly")});
    attachClient(*GMail1, this);
    // GMail is no longer the selected account once Google wants a new sign-in.
    whenSignInNeeded(*GMail1, this, [this] {
        GMail1->clearTokens();
        USEGMAIL_FLG = false;
        EMGMailBtn->setStyleSheet({});
    });
    connect(GMail1, &CloudService::receivedAccessToken, this, guarded([this] { GMail1ReceivedAccessToken(); }));
}

void TQuillon1::arrangeMailFields() {
    const int width = fieldWidth(Panel12->width());
    for (QWidget* w : std::initializer_list<QWidget*>{Edit16, Edit17, Edit18, Edit19, Memo4, ListBox10, Edit20})
        w->resize(width, w->height());
    // Add, Delete, Delete Message and View share the column: each gets what its text needs in the
    // current style and font, and what is left is shared in the designed proportions.
    const QList<QPushButton*> buttons = {AttachBtn, DellAttBtn, DelMsgBtn, ViewBtn};
    layButtonRow(buttons, {60, 60, 110, 60}, kFieldX, AttachBtn->y(), width, 4);
}

void TQuillon1::EMAddrBtnClick() { showModeless(EMailAddr1); }

void TQuillon1::SpinBox1Change() { NUMEMAIL_READ = SpinBox1->value(); }

void TQuillon1::setMailBusy(bool busy) {
    for (QWidget* w : {static_cast<QWidget*>(Panel12), static_cast<QWidget*>(StringGrid4),
                       static_cast<QWidget*>(EMReceive), static_cast<QWidget*>(this)}) {
        if (busy) w->setCursor(Qt::WaitCursor);
        else w->unsetCursor();
    }
    AniIndicator1->setRange(0, busy ? 0 : 1);
    AniIndicator1->setVisible(busy);
}
