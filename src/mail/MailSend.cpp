// Composing and sending on the mail panel: the New / Send / back-to-receive button, reply,
// forward, the attachment list and the zip of it, and the send through the account's SMTP server.
#include "mail/MailAccounts.h"
#include "mail/MailRules.h"
#include "platform/core/BlockingWait.h"
#include "platform/core/Settings.h"
#include "platform/mailnet/Pop3Client.h"
#include "platform/mailnet/SmtpClient.h"
#include "platform/mailnet/ZipWriter.h"
#include "platform/cloud/GmailClient.h"
#include "platform/ui/Dialogs.h"
#include "shell/QuillonM.h"

#include <QCheckBox>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTextEdit>

using namespace quillon;

namespace {

QStringList bareAddresses(const QList<MailAddress>& list) {
    QStringList out;
    for (const MailAddress& a : list) out << a.address;
    return out;
}

// Removes the names of a read message's attachments from the list; the user's files stay.
void dropReceivedNames(QListWidget* list) {
    for (int i = list->count() - 1; i >= 0; --i)
        if (list->item(i)->data(kAttachmentOriginRole).toInt() == int(AttachmentOrigin::Received)) delete list->takeItem(i);
}

}  // namespace

void TQuillon1::EMSendBtnClick() {
    if (receiving_) return;
    if (EMAIL_MODE == "R") {
        EMSendBtn->setText(QStringLiteral("Send"));
        AttachBtn->setEnabled(true);
        DellAttBtn->setEnabled(true);
        REPLYFORWRD_FLG.clear();
        EMAIL_MODE = "N";
        Label47->setText(QStringLiteral(" - Compose New - "));
        Edit16->setText(FROM_EMAIL);
        for (QLineEdit* e : {Edit17, Edit18, Edit19}) e->clear();
        Memo4->clear();
        // Nothing of a message read before goes out: its text, its parts, and the names of its
        // attachments in the list (the user's own files stay).
        Msg.body.clear();
        Msg.parts.clear();
        dropReceivedNames(ListBox10);
        Edit17->setFocus();
    } else if (EMAIL_MODE == "N") {
        EMSendBtn->setText(QStringLiteral("Send"));
        SendMail();
        EMAIL_MODE = "S";
        if (REPLYFORWRD_FLG.isEmpty()) {
            Label47->setText(QStringLiteral(" - New Message Sent - "));
        } else if (REPLYFORWRD_FLG == "R") {
            Label47->setText(QStringLiteral(" - Reply Message Sent - "));
            EMAIL_MODE = "R";
        } else if (REPLYFORWRD_FLG == "F") {
            Label47->setText(QStringLiteral(" - Forward Message Sent - "));
            EMAIL_MODE = "R";
        }
        setMailBusy(false);
    } else if (EMAIL_MODE == "S") {
        REPLYFORWRD_FLG.clear();
        EMAIL_MODE = "R";
        EMSendBtn->setText(QStringLiteral("New"));
        Label47->setText(QStringLiteral(" - Receive Mode - "));
        Label46->setText(QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat));
    }
}

void TQuillon1::EMReplyClick() {
    if (receiving_ || StringGrid4->rowCount() == 0) return;
    if (USEGMAIL_FLG) {
        const QList<QTableWidgetSelectionRange> ranges = StringGrid4->selectedRanges();
        const int index = ranges.isEmpty() ? -1 : ranges.first().topRow() - 1;
        if (index >= 0 && index < GMail1->messages().size()) {
            const GmailMessage& m = GMail1->messages().at(index);
            Edit17->setText(headerFieldText(m.to.join(";")));
            Edit16->setText(headerFieldText(m.from));
        }
    } else {
        // A reply starts from the message read; when none is (its read failed, or none was
        // chosen since the last receive), nothing that the fields still show is taken.
        if (EMAIL_MODE == "R" && !msgRead_) showMessage(ParsedMail());
        // The message's own recipients, as the fields showed them; its sender in From.
        Edit17->setText(headerFieldText(addressListText(Msg.to)));
        Edit16->setText(headerFieldText(Msg.from.text()));
    }
    if (EMAIL_MODE == "R") {
        EMSendBtn->setText(QStringLiteral("Send"));
        EMAIL_MODE = "N";
        Label47->setText(QStringLiteral(" - Compose Reply - "));
        REPLYFORWRD_FLG = "R";
        // A reply carries no attachment of the message it answers.
        Msg.body.clear();
        Msg.parts.clear();
        dropReceivedNames(ListBox10);
        Memo4->setFocus();
    }
}

void TQuillon1::EMForwardBtnClick() {
    if (receiving_) return;
    if (USEGMAIL_FLG) {
        // As a receive does: the next page is added to the fetched mails; the grid stays.
        WaitTask task(QStringLiteral("Reading the GMail inbox"));
        GMail1->fetchInbox(NUMEMAIL_READ);
        Edit17->clear();
    } else {
        if (EMAIL_MODE == "R" && !msgRead_) showMessage(ParsedMail());  // as Reply: nothing stale
        Edit16->setText(headerFieldText(Msg.from.text()));
        Msg.body.clear();  // the parts stay and go out with the forward
    }
    if (EMAIL_MODE == "R") {
        Edit16->setText(headerFieldText(Msg.from.text()));
        EMSendBtn->setText(QStringLiteral("Send"));
        EMAIL_MODE = "N";
        Label47->setText(QStringLiteral(" - Forward Message - "));
        REPLYFORWRD_FLG = "F";
        Edit16->setFocus();
        Msg.body.clear();
    }
}

void TQuillon1::SendMail() {
    setMailBusy(true);
    const auto reset = qScopeGuard([this] { setMailBusy(false); });
    WaitTask task(QStringLiteral("Sending mail through ") + SMTP_HOST);

    // The message is made afresh from the fields at every send.
    ComposeFields fields;
    fields.fromAddress = FROM_EMAIL;
    fields.to = Edit17->text();
    fields.cc = Edit18->text();
    fields.subject = Edit19->text();
    fields.text = Memo4->toPlainText();
    fields.keptParts = Msg.parts;  // a forward's parts; empty after New and Reply

    // Only files the user attached are read from disk; names that came with a message never are.
    QStringList files;
    for (int i = 0; i < ListBox10->count(); ++i)
        if (ListBox10->item(i)->data(kAttachmentOriginRole).toInt() == int(AttachmentOrigin::File))
            files << ListBox10->item(i)->text();
    if (!files.isEmpty()) {
        if (!CHKZIP->isChecked()) {
            fields.files = files;
        } else if (!ZipAttachments(files)) {
            // Shown where it stays (the clock rewrites Label1 every second); the mail goes without.
            Label2->setText(QStringLiteral("Could Not Create Zip File - Invalid Folder Location - Double Click to Locate"));
            Edit20->setFocus();
        } else if (QFile::exists(Edit20->text())) {
            fields.files = {Edit20->text()};
        }
    }
    const OutgoingMail mail = composeMail(fields);
    const QByteArray mime = buildMail(mail);

    if (SMTP_AUTHINDEX == 0) smtpAuth_ = 0;
    else if (SMTP_AUTHINDEX == 1) smtpAuth_ = 1;
    SmtpClient smtp;
    smtp.setOptions(MailTransportOptions::fromSettings(Settings::instance()));
    smtp.setServer(SMTP_HOST, SMTP_PORT);
    smtp.setAuth(smtpAuth_ == 0 ? SmtpAuth::None : SmtpAuth::Login, SMTP_USER, SMTP_PASSWORD);
    if (POP->isConnected()) POP->disconnect();
    smtp.send(mail.from.address, bareAddresses(mail.to), bareAddresses(mail.cc), mime);
}

bool TQuillon1::ZipAttachments(const QStringList& files) {
    const QString path = Edit20->text();
    const int p = InStrRev(path, '/');
    if (p > 0 && !QFileInfo(path.left(p - 1)).isDir()) return false;
    writeZip(path, files);
    return true;
}

void TQuillon1::AttachBtnClick() {
    FileRequest request;
    request.filter = QStringLiteral("All Files|*.*");
    if (const std::optional<QString> path = Dialogs::instance().openFile(this, request))
        addAttachmentEntry(*path, int(AttachmentOrigin::File));
}

void TQuillon1::DellAttBtnClick() {
    QListWidgetItem* item = ListBox10->currentItem();
    if (ListBox10->count() == 0 || !item || !item->isSelected()) return;
    if (Dialogs::instance().ask(this, AskKind::WarningYesNo,
                                "Do you want to Delete this Attachment - " + item->text() + " ?") == Answer::No)
        return;
    delete ListBox10->takeItem(ListBox10->row(item));
}

void TQuillon1::Edit20DblClick() {
    FileRequest request;
    request.filter = QStringLiteral("Zip Files|*.zip");
    if (const std::optional<QString> path = Dialogs::instance().openFile(this, request)) Edit20->setText(*path + ".zip");
}
