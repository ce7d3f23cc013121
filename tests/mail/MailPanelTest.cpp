// The mail panel against the real Dovecot and SMTP servers of the transport tests: receiving the
// newest messages, reading one, saving its attachments, the page view, composing, replying,
// forwarding and sending with files or one zip; the mail count kept by the Options tab's Save.
#include "MailServers.h"
#include "OddMessages.h"
#include "MailTestSupport.h"

#include "mail/MailRules.h"
#include "platform/core/BlockingWait.h"
#include "platform/core/Settings.h"
#include "platform/mailnet/MailMessage.h"
#include "platform/net/Browser.h"
#include "platform/ui/PageView.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableWidget>
#include <QTextEdit>

using namespace quillon;
using test::MailServers;

namespace {

QByteArray simpleMessage(int i) {
    return QString("From: Sender %1 <s%1@example.org>\nTo: alice@example.com, Bob <bob@example.net>\n"
                   "Cc: cc%1@example.org\nSubject: message %1\nDate: Mon, 1 Jan 2024 10:%2:00 +0000\n"
                   "Message-ID: <m%1@example.org>\n\nBody of message %1.\n")
        .arg(i)
        .arg(i, 2, 10, QChar('0'))
        .toUtf8();
}

// A message whose attachment names and subject are hostile: a path out of the folder, "..", the
// name of a local file, and a subject with an encoded line break and a header after it.
QByteArray hostileMessage() {
    return "From: Mallory <mallory@example.org>\nTo: alice@example.com\n"
           "Subject: =?UTF-8?B?" + QByteArray("Hello\r\nBcc: victim@example.org").toBase64() + "?=\n"
           "Date: Tue, 2 Jan 2024 08:00:00 +0000\nMIME-Version: 1.0\n"
           "Content-Type: multipart/mixed; boundary=\"b\"\n\n"
           "--b\nContent-Type: text/plain\n\nSee the files.\n"
           "--b\nContent-Type: text/plain; name=\"evil.txt\"\nContent-Disposition: attachment; filename=\"../../evil.txt\"\n\nEVIL\n"
           "--b\nContent-Type: application/octet-stream\nContent-Disposition: attachment; filename=\"..\"\n\nDOTS\n"
           "--b\nContent-Type: text/plain\nContent-Disposition: attachment; filename=\"secret.txt\"\n\nfrom the message\n"
           "--b--\n";
}

QByteArray fixture(const QString& name) {
    QFile f(MailServers::sourceDir() + "/fixtures/" + name);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// 12 plain messages, then the two-attachment fixture (13) and the hostile one (14).
QList<QByteArray> panelMailbox() {
    QList<QByteArray> box;
    for (int i = 1; i <= 12; ++i) box << simpleMessage(i);
    box << fixture("two-attachments.eml") << hostileMessage();
    return box;
}

QStringList attachmentNames(const ParsedMail& m) {
    QStringList names;
    for (const MailPart& p : m.attachments()) names << p.fileName;
    return names;
}

struct MailPanel : test::MailFixture {
    const test::PopServer* pop = nullptr;
    const test::SmtpServer* smtp = nullptr;

    void SetUp() override {
        if (!serve("panel", panelMailbox())) GTEST_SKIP() << MailServers::instance().missingReason().toStdString();
    }
    // Starts (or reuses) the servers, with `messages` in the mailbox; false when they cannot run here.
    bool serve(const QString& name, const QList<QByteArray>& messages, const QString& moreMailSettings = {}) {
        pop = MailServers::instance().popWithMailbox(name, messages, true);
        smtp = MailServers::instance().smtp();
        if (!pop || !smtp) return false;
        // The account names localhost on the standard ports; the test servers listen elsewhere.
        // (Entries are separated by "," here: the settings file takes ";" as a comment.)
        test::writeTestConfig(QString("[mail]\nextra_ca_file=%1\nconnect_to=localhost:995:127.0.0.1:%2,"
                                      "localhost:110:127.0.0.1:%3,localhost:465:127.0.0.1:%4,"
                                      "localhost:587:127.0.0.1:%5\ntimeout=20\n%6")
                                  .arg(MailServers::instance().caFile())
                                  .arg(pop->tlsPort)
                                  .arg(pop->plainPort)
                                  .arg(smtp->tlsPort)
                                  .arg(smtp->plainPort)
                                  .arg(moreMailSettings));
        useAccount(995, 465);
        MailServers::instance().takeReceived();
        return true;
    }
    void TearDown() override {
        test::writeTestConfig();
        Settings::reset();
    }
    void useAccount(int popPort, int smtpPort, int auth = 1) {
        POP_HOST = SMTP_HOST = "localhost";
        POP_PORT = popPort;
        SMTP_PORT = smtpPort;
        POP_USER = pop->user;
        POP_PASSWORD = pop->password;
        SMTP_USER = smtp->user;
        SMTP_PASSWORD = smtp->password;
        SMTP_AUTHINDEX = auth;
        w()->FROM_EMAIL = "alice@example.com";
    }
    void receive(int count = 12) {
        w()->SpinBox1->setValue(count);
        w()->EMReceive->click();
    }
    QStringList row(int r) const {
        QStringList cells;
        for (int c = 0; c < 3; ++c) {
            QTableWidgetItem* item = w()->StringGrid4->item(r, c);
            cells << (item ? item->text() : QString());
        }
        return cells;
    }
    void select(int r) { w()->StringGrid4->selectRow(r); }
    QStringList listed() const {
        QStringList out;
        for (int i = 0; i < w()->ListBox10->count(); ++i) out << w()->ListBox10->item(i)->text();
        return out;
    }
    void attach(const QString& path) {
        dialogs->chooseFile(path);
        w()->AttachBtn->click();
    }
    // The one message the SMTP server accepted since the last call.
    test::ReceivedMessage sent() {
        const QList<test::ReceivedMessage> got = MailServers::instance().takeReceived();
        EXPECT_EQ(got.size(), 1) << "errors shown: " << dialogs->texts("error").join(" / ").toStdString();
        return got.isEmpty() ? test::ReceivedMessage{} : got.first();
    }
    bool busyShown() const {
        return w()->AniIndicator1->isVisible() || w()->Panel12->testAttribute(Qt::WA_SetCursor) ||
               w()->StringGrid4->testAttribute(Qt::WA_SetCursor);
    }
};

TEST(MailRules, ListingWindowDateTextAndNames) {
    EXPECT_EQ(firstListedMessage(30, 12), 19);
    EXPECT_EQ(firstListedMessage(5, 12), 1);
    EXPECT_EQ(firstListedMessage(5, 0), 6);  // nothing listed
    EXPECT_EQ(mailDateText(QDateTime(QDate(2024, 1, 5), QTime(9, 7, 3))), "05 Jan 2024 09:07:03");
    EXPECT_EQ(mailDateText({}), "");
    EXPECT_EQ(headerFieldText(QString("Hi\r\nBcc: x@y\t\x7f!")), "HiBcc: x@y!");
    struct {
        QString name, saved;
    } names[] = {{"report.pdf", "report.pdf"}, {"../../evil.txt", "evil.txt"}, {"C:\\x\\y.doc", "y.doc"},
                 {"/etc/passwd", "passwd"}, {"a\nb.txt", "ab.txt"}};
    for (const auto& n : names) EXPECT_EQ(attachmentSaveName(n.name), n.saved) << n.name.toStdString();
    for (const QString& bad : {QString(), QString("."), QString(".."), QString("dir/.."), QString("x/")})
        EXPECT_FALSE(test::messageOf([&] { attachmentSaveName(bad); }).isEmpty()) << bad.toStdString();
    EXPECT_EQ(appendAddress("", "a@x"), "a@x");
    EXPECT_EQ(appendAddress("  ", "a@x"), "  a@x");
    EXPECT_EQ(appendAddress("a@x", "b@y"), "a@x;b@y");
}

TEST_F(MailPanel, ReceiveListsTheNewestAndASelectionReadsTheMessage) {
    struct {
        int toList;
        int rows;
        QString firstSubject;
    } cases[] = {{12, 12, "message 3"}, {20, 14, "message 1"}, {3, 3, "message 12"}, {0, 0, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.toList);
        receive(c.toList);
        EXPECT_EQ(w()->NUMEMAIL_READ, c.toList);
        ASSERT_EQ(w()->StringGrid4->rowCount(), c.rows);
        if (c.rows == 0) continue;
        EXPECT_EQ(row(0)[2], c.firstSubject);
        EXPECT_EQ(row(c.rows - 1)[1], "Mallory <mallory@example.org>");  // the newest in the last row
    }
    EXPECT_FALSE(busyShown());
    receive(12);
    EXPECT_EQ(w()->Label47->text(), " - Receive EMail - ");
    const QDateTime third = QDateTime(QDate(2024, 1, 1), QTime(10, 3), Qt::UTC).toLocalTime();
    EXPECT_EQ(row(0), QStringList({mailDateText(third), "Sender 3 <s3@example.org>", "message 3"}));
    EXPECT_TRUE(QRegularExpression("^\\d\\d [A-Z][a-z]{2} \\d{4} \\d\\d:\\d\\d:\\d\\d$").match(row(0)[0]).hasMatch());

    select(0);  // message 3
    EXPECT_EQ(w()->Edit19->text(), "message 3");
    EXPECT_EQ(w()->Edit16->text(), "Sender 3 <s3@example.org>");
    EXPECT_EQ(w()->Edit17->text(), "alice@example.com, Bob <bob@example.net>");
    EXPECT_EQ(w()->Edit18->text(), "cc3@example.org");
    EXPECT_EQ(w()->Memo4->toPlainText(), "Body of message 3.\n");
    EXPECT_EQ(w()->Label46->text(), mailDateText(third));
    EXPECT_FALSE(w()->SaveAttBtn->isEnabled());

    select(10);  // message 13: the last text part (the HTML source) and two attachment names
    EXPECT_EQ(w()->Edit19->text(), "Two attachments");
    EXPECT_EQ(w()->Memo4->toPlainText().trimmed(), "<p>Hello Alice, <b>two</b> files attached.</p>");
    EXPECT_EQ(listed(), QStringList({QString::fromUtf8("Rechnung März.pdf"), "data.csv"}));
    EXPECT_TRUE(w()->SaveAttBtn->isEnabled());

    select(11);  // message 14 replaces the names; the subject loses its line break
    EXPECT_EQ(listed(), QStringList({"../../evil.txt", "..", "secret.txt"}));
    EXPECT_EQ(w()->Edit19->text(), "HelloBcc: victim@example.org");
}

TEST_F(MailPanel, PlainPortUpgradesToTlsAndAFailedLoginLeavesNothingBusy) {
    useAccount(110, 465);
    receive(2);
    ASSERT_EQ(w()->StringGrid4->rowCount(), 2) << dialogs->texts("error").join(" / ").toStdString();
    EXPECT_TRUE(MailServers::instance().popLogins(pop, 1, 2000).last().contains("TLS"));

    // Clicks that arrive while the headers are being listed are refused, and so is closing.
    bool closed = true;
    int rounds = 0;
    QTimer::singleShot(0, [&] {
        ++rounds;
        w()->EMSendBtn->click();
        w()->EMReceive->click();
        closed = w()->close();
    });
    receive(3);
    EXPECT_EQ(rounds, 1);
    EXPECT_FALSE(closed);
    EXPECT_EQ(w()->StringGrid4->rowCount(), 3);
    EXPECT_EQ(w()->EMSendBtn->text(), "New");
    EXPECT_EQ(w()->Label47->text(), " - Receive EMail - ");

    POP_PASSWORD = "wrong";
    receive(2);
    EXPECT_EQ(dialogs->texts("error").size(), 1);
    EXPECT_EQ(w()->StringGrid4->rowCount(), 3);  // the old rows stay
    EXPECT_FALSE(busyShown());
}

TEST_F(MailPanel, CancelEndsAReceiveQuietlyAndTheNextOneWorks) {
    receive(4);
    ASSERT_EQ(w()->StringGrid4->rowCount(), 4);
    QTimer::singleShot(0, [] {
        if (WaitTask* task = WaitTask::current()) task->cancel();
    });
    receive(12);
    EXPECT_TRUE(dialogs->texts("error").isEmpty());
    EXPECT_EQ(w()->Label2->text(), "Cancelled");
    EXPECT_FALSE(busyShown());
    receive(12);
    EXPECT_EQ(w()->StringGrid4->rowCount(), 12);
    EXPECT_EQ(w()->Label2->text(), "");  // the next receive starts afresh

    // So does the next selection, and a text that is not "Cancelled" stays.
    QTimer::singleShot(0, [] {
        if (WaitTask* task = WaitTask::current()) task->cancel();
    });
    receive(12);
    ASSERT_EQ(w()->Label2->text(), "Cancelled");
    select(0);
    EXPECT_EQ(w()->Label2->text(), "");
    w()->Label2->setText("GMail Account Selected.");
    receive(12);
    EXPECT_EQ(w()->Label2->text(), "GMail Account Selected.");
}

TEST_F(MailPanel, TheReceiveButtonsAccessibleActionReceivesAsAClickDoes) {
    w()->SpinBox1->setValue(12);
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(w()->EMReceive);
    ASSERT_TRUE(button && button->actionInterface());
    const QStringList actions = button->actionInterface()->actionNames();
    ASSERT_FALSE(actions.isEmpty());
    button->actionInterface()->doAction(actions.first());  // what a screen reader offers first
    EXPECT_TRUE(waitUntil([&] { return w()->StringGrid4->rowCount() == 12; }, 20000))
        << "errors shown: " << dialogs->texts("error").join(" / ").toStdString();
    EXPECT_EQ(row(11)[1], "Mallory <mallory@example.org>");
    EXPECT_TRUE(w()->EMReceive->isChecked());  // it stays pressed
    // A click still receives once and leaves it pressed.
    w()->StringGrid4->setRowCount(0);
    w()->EMReceive->click();
    EXPECT_EQ(w()->StringGrid4->rowCount(), 12);
    EXPECT_TRUE(w()->EMReceive->isChecked());
}

// The toggle a screen reader offers for the pressed Receive button, used while a Receive waits,
// starts no second Receive, then or after the wait; the button stays pressed.
TEST_F(MailPanel, TheReceiveButtonsToggleDuringAReceiveStartsNoOtherReceive) {
    int clicks = 0;
    QObject::connect(w()->EMReceive, &QPushButton::clicked, [&] { ++clicks; });
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(w()->EMReceive);
    ASSERT_TRUE(button && button->actionInterface());
    bool toggledInWait = false;
    QTimer::singleShot(0, [&] {
        if (!WaitTask::current()) return;
        toggledInWait = true;
        button->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    });
    receive(12);
    ASSERT_TRUE(toggledInWait);
    waitUntil([] { return false; }, 300);  // nothing held back comes later either
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(w()->StringGrid4->rowCount(), 12);
    EXPECT_TRUE(w()->EMReceive->isChecked());
}

TEST_F(MailPanel, SavingAnAttachmentWritesOnlyItsNameIntoEmailAttm) {
    receive(12);
    select(11);
    const QString folder = this->folder.file("EmailAttm");
    auto save = [&](int entry) {
        w()->ListBox10->setCurrentRow(entry);
        w()->SaveAttBtn->click();
    };
    save(0);  // the folder does not exist yet: refused, nothing written
    ASSERT_EQ(dialogs->texts("error").size(), 1);
    EXPECT_TRUE(dialogs->texts("error").first().contains("EmailAttm"));
    QDir().mkpath(folder);

    save(0);  // "../../evil.txt" lands as EmailAttm/evil.txt
    EXPECT_EQ(test::readFile(folder + "/evil.txt"), "EVIL");
    EXPECT_FALSE(QFile::exists(this->folder.file("evil.txt")));
    EXPECT_FALSE(QFile::exists(QDir(this->folder.path()).absoluteFilePath("../evil.txt")));

    save(1);  // ".." is refused with a message
    EXPECT_EQ(dialogs->texts("error").size(), 2);
    EXPECT_TRUE(dialogs->texts("error").last().contains("cannot be used as a file name"));

    // An existing file is replaced only when the user says so.
    this->folder.write("EmailAttm/evil.txt", "mine");
    dialogs->answer(Answer::No);
    save(0);
    EXPECT_EQ(test::readFile(folder + "/evil.txt"), "mine");
    EXPECT_TRUE(dialogs->texts("ask").last().contains("already exists"));
    dialogs->answer(Answer::Yes);
    save(0);
    EXPECT_EQ(test::readFile(folder + "/evil.txt"), "EVIL");
}

TEST_F(MailPanel, ThePageViewLoadsNothingAndHandsWebLinksToTheBrowser) {
    QList<QUrl> opened;
    setBrowserOpener([&](const QUrl& u) { opened << u; });
    const auto restore = qScopeGuard([] { setBrowserOpener({}); });
    w()->Memo4->setPlainText("<html><body><p>Hi <b>there</b></p>\n<img src=\"http://127.0.0.1:9/x.png\">"
                             "<img src=\"file:///etc/hostname\"><script>document.write('run')</script>\n"
                             "<a href=\"https://example.org/x\">web</a> <a href=\"file:///etc/passwd\">local</a></body></html>");
    PageView* view = w()->WebBrowserPopup1;
    QString shown;
    int refused = 0;
    QTimer::singleShot(0, [&] {
        shown = view->browser()->toPlainText();
        refused = view->browser()->refusedLoads();
        emit view->browser()->anchorClicked(QUrl("https://example.org/x"));
        emit view->browser()->anchorClicked(QUrl("file:///etc/passwd"));
        view->closeButton()->click();
    });
    w()->ViewBtn->click();
    EXPECT_EQ(test::readFile(folder.file("a.htm")), (w()->Memo4->toPlainText() + "\n").toUtf8());
    EXPECT_TRUE(shown.contains("Hi there"));
    EXPECT_GE(refused, 2);  // both pictures asked for, neither loaded
    EXPECT_EQ(opened, QList<QUrl>({QUrl("https://example.org/x")}));
}

TEST_F(MailPanel, NewReplyAndForwardGoOutAsTheyShould) {
    const QString mine = folder.write("files/notes.txt", "my own notes");
    folder.write("secret.txt", "LOCAL SECRET");  // the name of a received attachment, in the working folder
    receive(12);
    select(11);  // the hostile message with three attachment names

    // New: only the new text and the user's file; the names of the message read are dropped.
    w()->EMSendBtn->click();
    EXPECT_EQ(w()->EMSendBtn->text(), "Send");
    EXPECT_EQ(w()->Label47->text(), " - Compose New - ");
    EXPECT_EQ(w()->Edit16->text(), "alice@example.com");
    EXPECT_TRUE(listed().isEmpty());
    attach(mine);
    w()->Edit17->setText("bob@example.net; Carol <carol@example.org>");
    w()->Edit18->setText("dave@example.org");
    w()->Edit19->setText(QString::fromUtf8("Grüße"));
    w()->Memo4->setPlainText("A new message.");
    w()->EMSendBtn->click();
    EXPECT_EQ(w()->Label47->text(), " - New Message Sent - ");
    test::ReceivedMessage out = sent();
    EXPECT_TRUE(out.tls);
    EXPECT_EQ(out.login, smtp->user);
    EXPECT_EQ(out.mailFrom, "alice@example.com");
    EXPECT_EQ(out.rcptTos, QStringList({"bob@example.net", "carol@example.org", "dave@example.org"}));
    ParsedMail m = parseMail(out.data);
    EXPECT_EQ(m.subject, QString::fromUtf8("Grüße"));
    EXPECT_EQ(m.plainText().trimmed(), "A new message.");
    EXPECT_EQ(attachmentNames(m), QStringList({"notes.txt"}));
    EXPECT_EQ(m.attachments().first().data, "my own notes");
    EXPECT_EQ(m.replyTo.value(0).address, "alice@example.com");
    w()->EMSendBtn->click();  // back to receiving
    EXPECT_EQ(w()->Label47->text(), " - Receive Mode - ");
    EXPECT_EQ(w()->EMSendBtn->text(), "New");
    EXPECT_EQ(w()->Label46->text(), QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat));

    // Reply: the message's own recipients, none of its attachments. (The send closed the POP3
    // session: a new receive comes first.)
    receive(12);
    select(11);
    w()->EMReply->click();
    EXPECT_EQ(w()->Label47->text(), " - Compose Reply - ");
    EXPECT_EQ(w()->Edit17->text(), "alice@example.com");
    EXPECT_EQ(w()->Edit16->text(), "Mallory <mallory@example.org>");
    EXPECT_EQ(w()->Edit19->text(), "HelloBcc: victim@example.org");
    EXPECT_TRUE(listed().isEmpty());
    w()->EMSendBtn->click();
    EXPECT_EQ(w()->Label47->text(), " - Reply Message Sent - ");
    EXPECT_EQ(w()->EMSendBtn->text(), "Send");
    m = parseMail(sent().data);
    EXPECT_TRUE(m.attachments().isEmpty());
    EXPECT_EQ(m.subject, "HelloBcc: victim@example.org");
    EXPECT_TRUE(m.cc.isEmpty());

    // Forward: every part of the original from memory, never the local file of the same name.
    // (Adding files is for new messages: the receive disabled Add.)
    receive(12);
    select(11);
    w()->EMForwardBtn->click();
    EXPECT_EQ(w()->Label47->text(), " - Forward Message - ");
    EXPECT_FALSE(w()->AttachBtn->isEnabled());
    w()->Edit17->setText("erin@example.org");
    w()->EMSendBtn->click();
    EXPECT_EQ(w()->Label47->text(), " - Forward Message Sent - ");
    out = sent();
    EXPECT_EQ(out.rcptTos, QStringList({"erin@example.org"}));
    EXPECT_FALSE(out.data.contains("LOCAL SECRET"));
    m = parseMail(out.data);
    EXPECT_EQ(attachmentNames(m), QStringList({"../../evil.txt", "..", "secret.txt"}));
    EXPECT_EQ(m.plainText(), "See the files.");
    EXPECT_EQ(m.attachments().at(2).data, "from the message");
    // After a forward the mode is receiving while the caption still reads "Send": New comes next.
    w()->EMSendBtn->click();
    EXPECT_EQ(w()->Label47->text(), " - Compose New - ");
}

TEST_F(MailPanel, AZipOfTheFilesIsTheOneAttachmentAndABadFolderSendsWithout) {
    useAccount(995, 587, 0);  // STARTTLS, no login
    const QString x = folder.write("a/x.txt", QByteArray("x x x x x x x x ").repeated(50));
    const QString y = folder.write("b/y.txt", "y");
    w()->EMSendBtn->click();
    attach(x);
    attach(y);
    w()->CHKZIP->setChecked(true);
    w()->Edit20->setText(folder.file("all.zip"));
    w()->Edit17->setText("bob@example.net");
    w()->EMSendBtn->click();
    test::ReceivedMessage out = sent();
    EXPECT_TRUE(out.starttls);
    EXPECT_TRUE(out.login.isEmpty());
    ParsedMail m = parseMail(out.data);
    ASSERT_EQ(attachmentNames(m), QStringList({"all.zip"}));
    const QByteArray zip = m.attachments().first().data;
    EXPECT_TRUE(zip.startsWith("PK\x03\x04"));
    EXPECT_EQ(quint8(zip[8]), 8);  // the first entry is deflated
    EXPECT_TRUE(zip.contains("x.txt") && zip.contains("y.txt"));
    EXPECT_EQ(zip, test::readFile(folder.file("all.zip")));

    // A zip in a folder that does not exist: said where it stays, the mail goes without files.
    w()->EMSendBtn->click();  // back to receiving
    w()->EMSendBtn->click();  // new
    w()->Edit20->setText(folder.file("nowhere/all.zip"));
    w()->Edit17->setText("bob@example.net");
    w()->EMSendBtn->click();
    EXPECT_EQ(w()->Label2->text(), "Could Not Create Zip File - Invalid Folder Location - Double Click to Locate");
    w()->Timer1Timer();
    EXPECT_EQ(w()->Label2->text(), "Could Not Create Zip File - Invalid Folder Location - Double Click to Locate");
    EXPECT_TRUE(parseMail(sent().data).attachments().isEmpty());
}

TEST_F(MailPanel, AttachmentListZipPathAndAFailedSend) {
    w()->EMSendBtn->click();
    attach(folder.write("one.txt", "1"));
    attach(folder.write("two.txt", "2"));
    w()->ListBox10->setCurrentRow(0);
    dialogs->answer(Answer::No);
    w()->DellAttBtn->click();
    EXPECT_EQ(listed().size(), 2);
    EXPECT_EQ(dialogs->texts("ask").last(), "Do you want to Delete this Attachment - " + folder.file("one.txt") + " ?");
    dialogs->answer(Answer::Yes);
    w()->DellAttBtn->click();
    EXPECT_EQ(listed(), QStringList({folder.file("two.txt")}));

    dialogs->chooseFile(folder.file("archive.zip"));
    QTest::mouseClick(w()->Edit20, Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_EQ(w()->Edit20->text(), folder.file("archive.zip.zip"));

    // A refused login: the error is shown, the mode stays composing, nothing stays busy.
    SMTP_PASSWORD = "wrong";
    w()->Edit17->setText("bob@example.net");
    w()->EMSendBtn->click();
    EXPECT_EQ(dialogs->texts("error").size(), 1);
    EXPECT_EQ(w()->Label47->text(), " - Compose New - ");
    EXPECT_FALSE(busyShown());
    EXPECT_TRUE(MailServers::instance().takeReceived().isEmpty());
    // Sending again after the failure sends the list's files once.
    SMTP_PASSWORD = smtp->password;
    w()->EMSendBtn->click();
    EXPECT_EQ(attachmentNames(parseMail(sent().data)), QStringList({"two.txt"}));
}

// A mailbox as any sender can fill it: noise among good messages, recipients whose names hold
// commas, semicolons, quotes, backslashes and non-ASCII letters, an attachment name with a NUL,
// and a message nested 3,000 deep.
QByteArray manyRecipientsMessage() {
    return "From: Writer <w@example.org>\nTo: alice@example.org, \"Last, First\" <lf@example.org>,\n"
           " \"Semi; Colon\" <sc@example.org>, \"Say \\\"Hi\\\"\" <q@example.org>,\n"
           " \"Back\\\\slash\" <bs@example.org>, =?UTF-8?B?" + QString::fromUtf8("Jörg, Müller").toUtf8().toBase64() +
           "?= <jm@example.org>,\n \"john doe\"@example.org\n"
           "Cc: \"Doe, Jane\" <jd@example.org>, Quincy <\"q \\\"x\\\" \\\\ y\"@example.org>\nSubject: many names\n"
           "Date: Wed, 3 Jan 2024 08:00:00 +0000\n\nHello all.\n";
}

QList<QByteArray> oddMailbox() {
    return {simpleMessage(1),       manyRecipientsMessage(),       test::nulNamedMessage(),
            test::garbageMessage(), test::nestedMessage(3000, 0), simpleMessage(6)};
}

struct OddMailbox : MailPanel {
    void SetUp() override {
        if (!serve("odd", oddMailbox())) GTEST_SKIP() << MailServers::instance().missingReason().toStdString();
    }
};

TEST_F(OddMailbox, EveryMessageIsListedAndAnUnreadableOneSaysSo) {
    receive(12);
    ASSERT_EQ(w()->StringGrid4->rowCount(), 6) << "errors shown: " << dialogs->texts("error").join(" / ").toStdString();
    EXPECT_TRUE(dialogs->texts("error").isEmpty());
    EXPECT_EQ(row(3), QStringList({"", "", "(unreadable message 4)"}));
    EXPECT_EQ(row(1)[2], "many names");
    EXPECT_EQ(row(5)[2], "message 6");  // the newest, after the noise

    select(3);
    EXPECT_EQ(w()->Edit19->text(), "(unreadable message 4)");
    EXPECT_EQ(w()->Memo4->toPlainText(), "(unreadable message 4)");
    EXPECT_TRUE(w()->Edit16->text().isEmpty());
    EXPECT_FALSE(w()->SaveAttBtn->isEnabled());
    select(5);  // the session goes on
    EXPECT_EQ(w()->Edit19->text(), "message 6");

    // Nested beyond reading: said in words, and nothing of the message before stays.
    select(4);
    EXPECT_EQ(dialogs->texts("error"), QStringList({"This message is nested too deeply to show."}));
    EXPECT_TRUE(w()->Edit19->text().isEmpty());
    EXPECT_TRUE(w()->Memo4->toPlainText().isEmpty());
}

TEST_F(OddMailbox, AnAttachmentNameEndsAtANulAndIsSavedInsideTheFolder) {
    QDir().mkpath(folder.file("EmailAttm"));
    receive(12);
    select(2);
    ASSERT_EQ(listed(), QStringList({"nul"}));
    w()->ListBox10->setCurrentRow(0);
    w()->SaveAttBtn->click();
    EXPECT_TRUE(dialogs->texts("error").isEmpty()) << dialogs->texts("error").join(" / ").toStdString();
    EXPECT_EQ(QDir(folder.file("EmailAttm")).entryList(QDir::Files), QStringList({"nul"}));
    EXPECT_EQ(test::readFile(folder.file("EmailAttm/nul")), "NUL DATA");
}

TEST_F(OddMailbox, AReplyGoesToExactlyTheRecipientsWhoseNamesHoldSpecials) {
    const QStringList recipients = {"alice@example.org", "lf@example.org", "sc@example.org",
                                    "q@example.org",     "bs@example.org", "jm@example.org",
                                    "\"john doe\"@example.org",  // a quoted local part stays quoted
                                    "jd@example.org",    "\"q \\\"x\\\" \\\\ y\"@example.org"};  // CC as the message had it
    receive(12);
    select(1);
    // What the field shows reads back as the message's own list.
    const ParsedMail original = parseMail(pop->messages.at(1).toUtf8());
    EXPECT_EQ(parseAddressList(w()->Edit17->text()), original.to);
    EXPECT_EQ(parseAddressList(w()->Edit18->text()), original.cc);
    EXPECT_TRUE(w()->Edit17->text().contains("\"Last, First\" <lf@example.org>"));

    w()->EMReply->click();
    w()->Memo4->setPlainText("Answer.");
    w()->EMSendBtn->click();
    EXPECT_TRUE(dialogs->texts("error").isEmpty()) << dialogs->texts("error").join(" / ").toStdString();
    EXPECT_EQ(w()->Label47->text(), " - Reply Message Sent - ");
    const test::ReceivedMessage out = sent();
    EXPECT_EQ(out.rcptTos, recipients);
    EXPECT_EQ(parseMail(out.data).to, original.to);
}

TEST_F(MailPanel, TheMailCountIsKeptByTheOptionsSave) {
    w()->SpinBox1->setValue(7);
    EXPECT_EQ(w()->NUMEMAIL_READ, 7);
    w()->TSaveOBtn->click();
    restart();
    EXPECT_EQ(w()->NUMEMAIL_READ, 7);
    EXPECT_EQ(w()->SpinBox1->value(), 7);
}

// --- a selection after the listing's session ended ------------------------------------------

// Cancels the running wait as soon as the grid has `rows` rows, as a user pressing Cancel then
// (the grid starts empty).
void cancelListingAt(QTableWidget* grid, int rows) {
    auto* poll = new QTimer;
    poll->setInterval(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, grid, rows] {
        if (grid->rowCount() < rows) return;
        if (WaitTask* task = WaitTask::current()) task->cancel();
        poll->deleteLater();
    });
    poll->start();
}

TEST_F(MailPanel, ASelectionAfterASendOrACancelShowsItsOwnMessageAndRepliesToItsOwnPeople) {
    EXPECT_EQ(QAccessible::queryAccessibleInterface(w()->StringGrid4)->text(QAccessible::Name), "Received messages");
    struct {
        const char* endedBy;
        std::function<void()> endSession;
    } cases[] = {
        {"a cancelled listing", [&] {
             cancelListingAt(w()->StringGrid4, 2);
             receive(12);
             ASSERT_EQ(w()->Label2->text(), "Cancelled");
             ASSERT_GE(w()->StringGrid4->rowCount(), 2);
             ASSERT_LT(w()->StringGrid4->rowCount(), 12);
         }},
        {"a reply sent", [&] {
             receive(12);
             select(0);  // message 3
             ASSERT_EQ(w()->Edit19->text(), "message 3");
             w()->EMReply->click();
             w()->EMSendBtn->click();
             ASSERT_EQ(w()->Label47->text(), " - Reply Message Sent - ");
             ASSERT_EQ(sent().rcptTos, QStringList({"alice@example.com", "bob@example.net", "cc3@example.org"}));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.endedBy);
        c.endSession();
        select(1);  // message 4: read in a new session, found there under its own number
        EXPECT_TRUE(dialogs->texts("error").isEmpty()) << dialogs->texts("error").join(" / ").toStdString();
        EXPECT_EQ(w()->Edit19->text(), "message 4");
        EXPECT_EQ(w()->Edit16->text(), "Sender 4 <s4@example.org>");
        EXPECT_EQ(w()->Edit18->text(), "cc4@example.org");
        EXPECT_EQ(w()->Memo4->toPlainText(), "Body of message 4.\n");
        w()->EMReply->click();
        w()->EMSendBtn->click();
        const test::ReceivedMessage out = sent();
        EXPECT_EQ(out.rcptTos, QStringList({"alice@example.com", "bob@example.net", "cc4@example.org"}));
        if (!out.data.isEmpty()) {
            EXPECT_EQ(parseMail(out.data).subject, "message 4");
        }
    }
}

TEST_F(MailPanel, AMessageDeletedElsewhereLeavesNoOtherMessageInTheFields) {
    QList<QByteArray> box;
    for (int i = 1; i <= 6; ++i) box << simpleMessage(i);
    if (!serve("deleted-elsewhere", box)) GTEST_SKIP() << MailServers::instance().missingReason().toStdString();
    receive(12);
    ASSERT_EQ(w()->StringGrid4->rowCount(), 6);
    select(0);
    ASSERT_EQ(w()->Edit19->text(), "message 1");
    // A new mail sent ends the session; meanwhile another client deletes message 2.
    w()->EMSendBtn->click();
    w()->Edit17->setText("bob@example.net");
    w()->Edit19->setText("news");
    w()->EMSendBtn->click();
    sent();
    w()->EMSendBtn->click();  // back to receiving
    ASSERT_TRUE(MailServers::instance().deleteMessage(pop, 2));

    auto fieldsEmpty = [&] {
        for (QLineEdit* e : {w()->Edit16, w()->Edit17, w()->Edit18, w()->Edit19})
            if (!e->text().isEmpty()) return false;
        return w()->Memo4->toPlainText().isEmpty();
    };
    // Message 5 of the listing is number 4 now, and number 5 is message 6: not shown.
    select(4);
    EXPECT_TRUE(fieldsEmpty()) << w()->Edit19->text().toStdString();
    EXPECT_EQ(w()->Label2->text(), "Receive again to read this message");
    // Message 1 kept its number: shown, and the notice goes.
    select(0);
    EXPECT_EQ(w()->Edit19->text(), "message 1");
    EXPECT_EQ(w()->Label2->text(), "");
    select(5);  // beyond the mailbox now
    EXPECT_TRUE(fieldsEmpty());
    EXPECT_EQ(w()->Label2->text(), "Receive again to read this message");
    EXPECT_TRUE(dialogs->texts("error").isEmpty()) << dialogs->texts("error").join(" / ").toStdString();

    // A reply with no message read takes nothing of the message shown before.
    w()->EMReply->click();
    EXPECT_EQ(w()->Label47->text(), " - Compose Reply - ");
    EXPECT_TRUE(fieldsEmpty());
    w()->Edit17->setText("zed@example.org");
    w()->EMSendBtn->click();
    const test::ReceivedMessage out = sent();
    EXPECT_EQ(out.rcptTos, QStringList({"zed@example.org"}));
    EXPECT_TRUE(parseMail(out.data).subject.isEmpty());

    // A new receive lists the mailbox as it is now.
    receive(12);
    ASSERT_EQ(w()->StringGrid4->rowCount(), 5);
    select(4);
    EXPECT_EQ(w()->Edit19->text(), "message 6");
    EXPECT_EQ(w()->Label2->text(), "");
}

TEST_F(MailPanel, AMessageOverTheSizeCapGetsItsRowAndTheListingGoesOn) {
    const QList<QByteArray> box = {simpleMessage(1), simpleMessage(2), test::oversizedMessage(1, true),
                                   simpleMessage(4), test::oversizedMessage(1, false), simpleMessage(6)};
    if (!serve("over-the-cap", box, "max_message_mb=1\n"))
        GTEST_SKIP() << MailServers::instance().missingReason().toStdString();
    receive(12);
    EXPECT_TRUE(dialogs->texts("error").isEmpty()) << dialogs->texts("error").join(" / ").toStdString();
    ASSERT_EQ(w()->StringGrid4->rowCount(), 6);
    EXPECT_EQ(row(2), QStringList({"", "", "(message 3 is larger than 1 MB)"}));
    EXPECT_EQ(row(3)[2], "message 4");
    EXPECT_EQ(row(4)[2], "big body");
    EXPECT_EQ(row(5)[2], "message 6");

    select(5);  // listed in the session opened after the refusal
    EXPECT_EQ(w()->Edit19->text(), "message 6");
    select(0);  // listed before it: found again under its number
    EXPECT_EQ(w()->Edit19->text(), "message 1");
    select(2);  // the row's own text, without asking the server again
    EXPECT_EQ(w()->Edit19->text(), "(message 3 is larger than 1 MB)");
    EXPECT_TRUE(w()->Edit16->text().isEmpty());
    EXPECT_TRUE(dialogs->texts("error").isEmpty());

    // A message that cannot be read clears the fields and says why.
    select(4);
    ASSERT_EQ(dialogs->texts("error").size(), 1);
    EXPECT_TRUE(dialogs->texts("error").first().startsWith("Message 5 could not be read: POP3 server localhost:995: "
                                                           "the answer is larger than 1 MB"))
        << dialogs->texts("error").first().toStdString();
    for (QLineEdit* e : {w()->Edit16, w()->Edit17, w()->Edit18, w()->Edit19}) EXPECT_TRUE(e->text().isEmpty());
    EXPECT_TRUE(w()->Memo4->toPlainText().isEmpty());
    select(3);
    EXPECT_EQ(w()->Edit19->text(), "message 4");
    EXPECT_EQ(dialogs->texts("error").size(), 1);
}

}  // namespace
