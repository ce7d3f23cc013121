// Receiving and reading mail on the mail panel: the newest messages of the current account's
// POP3 mailbox listed in the grid, a selected message read into the fields, shown as a page, its
// attachments saved; the GMail inbox as a second way of listing.
#include "mail/MailAccounts.h"
#include "mail/MailRules.h"
#include "platform/cloud/GmailClient.h"
#include "platform/core/BlockingWait.h"
#include "platform/core/Settings.h"
#include "platform/mailnet/Pop3Client.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ErrorGuard.h"
#include "platform/ui/PageView.h"
#include "platform/ui/WindowShow.h"
#include "sharing/CloudWindow.h"
#include "shell/QuillonM.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTextEdit>

#include <algorithm>
#include <stdexcept>

using namespace quillon;

namespace {

void setRow(QTableWidget* grid, int row, const QStringList& cells) {
    for (int c = 0; c < cells.size() && c < grid->columnCount(); ++c) {
        auto* item = new QTableWidgetItem(cells[c]);
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        grid->setItem(row, c, item);
    }
}

// What tells a listed message from another in a later session, whose numbers may differ.
QByteArray headerDigest(const QByteArray& header) {
    return QCryptographicHash::hash(header, QCryptographicHash::Sha256);
}

}  // namespace

void TQuillon1::addAttachmentEntry(const QString& text, int origin) {
    auto* item = new QListWidgetItem(text, ListBox10);
    item->setData(kAttachmentOriginRole, origin);
}

void TQuillon1::EMReceiveClick() {
    if (receiving_) return;  // a listing is running; this click is refused
    clearCancelled(this);
    if (Label2->text() == receiveAgainText()) Label2->clear();
    Label47->setText(QStringLiteral(" - Receive EMail - "));
    EMAIL_MODE = "R";
    // Until the listing ends, other mail clicks and closing the window are refused; cursors and
    // the busy indicator are reset however it ends.
    receiving_ = true;
    const auto reset = qScopeGuard([this] {
        receiving_ = false;
        setMailBusy(false);
    });
    // One progress window (with Cancel) for the whole receive.
    WaitTask task(USEGMAIL_FLG ? QStringLiteral("Reading the GMail inbox")
                               : QStringLiteral("Receiving mail from ") + POP_HOST);
    if (USEGMAIL_FLG) ReceiveGMail();
    else ReceivePOP3();
}

void TQuillon1::ReceivePOP3() {
    AttachBtn->setEnabled(false);
    DellAttBtn->setEnabled(false);
    SaveAttBtn->setEnabled(false);
    FMsgCount = 0;
    setMailBusy(true);
    if (POP->isConnected()) POP->disconnect();
    openPopSession();
    FMsgCount = POP->messageCount();
    if (FMsgCount > 0) ListPOP3Headers(FMsgCount);
}

void TQuillon1::openPopSession() {
    if (POP_HOST.trimmed().isEmpty()) throw std::runtime_error("No mail account is set up: use Setup first.");
    // TLS as the transport does it: from the first byte on 995, upgraded with STLS elsewhere.
    POP->setOptions(MailTransportOptions::fromSettings(Settings::instance()));
    POP->connect(POP_HOST, POP_PORT, POP_USER, POP_PASSWORD);
    POP->keepAlive();
}

void TQuillon1::ListPOP3Headers(int count) {
    setMailBusy(true);
    const QSignalBlocker quiet(StringGrid4);  // filling the grid selects nothing
    StringGrid4->clearSelection();
    StringGrid4->setRowCount(0);
    listedMail_.clear();
    // The rows that follow belong to this listing: nothing read before stays to be replied to.
    Msg = ParsedMail();
    msgRead_ = false;
    const int first = firstListedMessage(count, NUMEMAIL_READ);
    int row = 0;
    WaitTask* task = WaitTask::current();
    for (int i = first; i <= count; ++i) {
        // The window repaints while each header is awaited; clicks wait until the listing ends.
        // A cancel ends the listing; the rows listed so far stay.
        if (task) {
            task->setText(QString("Reading message headers: %1 of %2").arg(i - first + 1).arg(count - first + 1));
            task->setProgress(i - first, count - first + 1);
        }
        ListedMail entry{i, {}, POP->sessionId(), false};
        QStringList cells;
        try {
            const QByteArray header = POP->retrieveHeader(i);
            entry.headerDigest = headerDigest(header);
            const ParsedMail listed = parseMail(header);
            cells = {mailDateText(listed.date), headerFieldText(listed.from.text()), headerFieldText(listed.subject)};
        } catch (const UnreadableMailError&) {
            // Anyone can send bytes that are no message: it gets its row and the listing goes on.
            cells = {QString(), QString(), unreadableMessageText(i)};
        } catch (const MessageTooLargeError&) {
            // Refused here, not by the server: the message gets its row, and since the refusal
            // ended the session, a new one lists the rest.
            entry.oversized = true;
            cells = {QString(), QString(), oversizedMessageText(i, POP->options().maxMessageBytes)};
        }
        StringGrid4->setRowCount(row + 1);
        setRow(StringGrid4, row, cells);
        listedMail_.append(entry);
        ++row;
        if (entry.oversized) {
            openPopSession();
            count = std::min(count, POP->messageCount());
        }
    }
}

void TQuillon1::StringGrid4SelChanged() {
    if (receiving_) return;
    const QList<QTableWidgetSelectionRange> ranges = StringGrid4->selectedRanges();
    if (ranges.isEmpty()) return;
    const int row = ranges.first().topRow();
    clearCancelled(this);
    if (Label2->text() == receiveAgainText()) Label2->clear();
    for (QWidget* w : {static_cast<QWidget*>(EMReceive), static_cast<QWidget*>(this)}) w->setCursor(Qt::WaitCursor);
    const auto reset = qScopeGuard([this] {
        EMReceive->unsetCursor();
        unsetCursor();
    });
    Msg = ParsedMail();
    msgRead_ = false;
    SaveAttBtn->setEnabled(false);

    if (USEGMAIL_FLG) {
        // The GMail list has a heading row; a row shows the headers fetched for it.
        const int index = row - 1;
        if (index < 0 || index >= GMail1->messages().size()) return;
        const GmailMessage& m = GMail1->messages().at(index);
        Memo4->setPlainText(m.snippet);
        Edit18->clear();
        ListBox10->clear();
        Edit16->setText(headerFieldText(m.from));
        Edit17->setText(headerFieldText(m.to.join(";")));
        Edit19->setText(headerFieldText(m.subject));
        Label46->setText(headerFieldText(m.date));
        Label46->setVisible(true);
        return;
    }
    readListedMail(row);
}

void TQuillon1::readListedMail(int row) {
    if (row < 0 || row >= listedMail_.size()) {
        showMessage(ParsedMail());
        return;
    }
    ListedMail& entry = listedMail_[row];
    const int n = entry.number;
    if (entry.oversized) {
        // Nothing to fetch: the row's own text, in the fields as well.
        ParsedMail shown;
        shown.subject = shown.body = oversizedMessageText(n, POP->options().maxMessageBytes);
        showMessage(shown);
        return;
    }
    QByteArray raw;
    try {
        WaitTask task(QStringLiteral("Reading the message"));
        // A send, a cancel or a failure ended the session that listed the row: a new one is
        // opened as a receive opens it. Its numbers may differ (another client may have deleted
        // mail meanwhile), so the row's number is used only while it still names the message
        // that was listed.
        if (!POP->isConnected()) openPopSession();
        if (entry.session != POP->sessionId()) {
            const bool same =
                n <= POP->messageCount() && headerDigest(POP->retrieveHeader(n)) == entry.headerDigest;
            if (!same) {
                showMessage(ParsedMail());
                Label2->setText(receiveAgainText());
                return;
            }
            entry.session = POP->sessionId();
        }
        raw = POP->retrieve(n);
    } catch (const CancelledError&) {
        POP->disconnect();
        showMessage(ParsedMail());  // nothing of the message shown before stays
        throw;                      // shown as "Cancelled"
    } catch (const std::exception& e) {
        // The next selection or receive opens a new session.
        POP->disconnect();
        showMessage(ParsedMail());
        throw std::runtime_error(QString("Message %1 could not be read: %2").arg(n).arg(QString::fromUtf8(e.what())).toStdString());
    }
    try {
        Msg = parseMail(raw);
    } catch (const UnreadableMailError&) {
        // The row's own text, in the fields as well.
        ParsedMail shown;
        shown.subject = shown.body = unreadableMessageText(n);
        showMessage(shown);
        return;
    } catch (const std::exception&) {
        showMessage(ParsedMail());  // nothing of the message shown before stays
        throw;
    }
    showMessage(Msg);
    msgRead_ = true;
}

void TQuillon1::showMessage(const ParsedMail& mail) {
    QString text = mail.body;
    ListBox10->clear();
    bool attachments = false;
    for (const MailPart& part : mail.parts) {
        if (part.kind == MailPart::Kind::Text) {
            text = part.text;
        } else {
            addAttachmentEntry(part.fileName, int(AttachmentOrigin::Received));
            attachments = true;
        }
    }
    if (text.isEmpty()) text = mail.body;
    Memo4->setPlainText(text);
    Edit18->setText(headerFieldText(addressListText(mail.cc)));
    SaveAttBtn->setEnabled(attachments);
    Edit16->setText(headerFieldText(mail.from.text()));
    Edit17->setText(headerFieldText(addressListText(mail.to)));
    Edit19->setText(headerFieldText(mail.subject));
    Label46->setText(mailDateText(mail.date));
    Label46->setVisible(true);
}

void TQuillon1::ViewBtnClick() {
    const QString path = ROOTPATH + FILE_DELIM + "a.htm";
    MakeHTML(path);
    WebBrowserPopup1->setFile(path);
    showModalFrom(WebBrowserPopup1, this);
}

void TQuillon1::MakeHTML(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return;  // ignored
    for (const QString& line : Memo4->toPlainText().split('\n')) file.write(line.toUtf8() + "\n");
}

void TQuillon1::SaveAttBtnClick() {
    QListWidgetItem* item = ListBox10->currentItem();
    if (ListBox10->count() == 0 || !item || !item->isSelected() || USEGMAIL_FLG) return;
    // Only a name that came with the message is looked up in it; a file the user attached is not.
    if (item->data(kAttachmentOriginRole).toInt() != int(AttachmentOrigin::Received)) return;
    const QString folder = ROOTPATH + FILE_DELIM + "EmailAttm";
    const QString name = attachmentSaveName(item->text());
    if (!QDir(folder).exists())
        throw std::runtime_error(("The folder " + folder + " does not exist: attachments are saved there.").toStdString());
    const QString target = folder + FILE_DELIM + name;
    for (const MailPart& part : Msg.parts) {
        if (part.kind != MailPart::Kind::Attachment || part.fileName != item->text()) continue;
        if (QFile::exists(target) &&
            Dialogs::instance().ask(this, AskKind::WarningYesNo,
                                    "The file " + target + " already exists. Do you want to replace it?") == Answer::No)
            return;
        // Written beside the target and renamed when whole: a failed write or a killed process
        // leaves the file that was there before, never a half attachment.
        QSaveFile out(target);
        if (!out.open(QIODevice::WriteOnly) || out.write(part.data) != part.data.size() || !out.commit())
            throw std::runtime_error(("The attachment could not be written to " + target + ".").toStdString());
    }
}

// --- GMail ------------------------------------------------------------------------------------

void TQuillon1::EMGMailBtnClick() {
    // The tokens of google.ini, tested once: when that fails, a refresh and then the sign-in.
    ConnectPlan plan;
    plan.steps.tokenFile = workingFolderFile("google.ini");
    plan.steps.testAfterRefresh = false;
    plan.whenConnected = [this] {
        USEGMAIL_FLG = true;
        EMReceiveClick();
    };
    plan.afterwards = [this] {
        // The clock writes the time over Label1 every second: the message goes where it stays.
        Label2->setText(QStringLiteral("GMail Account Selected."));
        EMGMailBtn->setStyleSheet(QStringLiteral("QPushButton { color: #FF0000; }"));
    };
    startConnect(*GMail1, plan, this);
}

void TQuillon1::GMail1ReceivedAccessToken() { GMail1->saveTokens(); }

void TQuillon1::ReceiveGMail() {
    setMailBusy(true);
    GMail1->fetchInbox(NUMEMAIL_READ);
    const QSignalBlocker quiet(StringGrid4);
    StringGrid4->setUpdatesEnabled(false);
    StringGrid4->setRowCount(1);
    setRow(StringGrid4, 0, {"Date", "From", "Subject"});
    int i = 0;
    for (const GmailMessage& m : GMail1->messages()) {
        StringGrid4->setRowCount(i + 2);
        setRow(StringGrid4, i + 1, {headerFieldText(m.date), headerFieldText(m.from), headerFieldText(m.subject)});
        ++i;
    }
    StringGrid4->setUpdatesEnabled(true);
}
