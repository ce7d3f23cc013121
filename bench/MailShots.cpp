// Pictures of the mail windows for review: the Contacts tab's mail panel with a received message
// and its attachments, the page view of that message, a message over the size cap and a row whose
// message was deleted elsewhere, and the address book. The program runs in a private folder
// against the test Dovecot (TLS on its own port, the test CA trusted).
//
//   mail_shots OUTPUT-FOLDER [STYLE_FILE]     (under Xvfb; needs root for Dovecot's mailbox, like the tests)
#include "BenchSupport.h"
#include "MailServers.h"
#include "OddMessages.h"

#include "app/AppWindows.h"
#include "mail/EMailAddr.h"
#include "mail/MailAccounts.h"
#include "platform/mailnet/Pop3Client.h"
#include "platform/ui/MediaPlayer.h"
#include "platform/ui/PageView.h"
#include "shell/QuillonM.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <cstdio>

using namespace quillon;

namespace {

QByteArray message(int i) {
    return QString("From: Sender %1 <s%1@example.org>\nTo: alice@example.com\nSubject: Weekly notes %1\n"
                   "Date: Mon, %1 Jan 2024 10:15:00 +0000\n\nNotes of week %1.\n")
        .arg(i)
        .toUtf8();
}

QByteArray withAttachments() {
    QFile f(test::MailServers::sourceDir() + "/fixtures/two-attachments.eml");
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void save(QWidget* w, const QString& path) { bench::shoot(*w, path, 0); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: mail_shots OUTPUT-FOLDER [STYLE_FILE]\n");
        return 2;
    }
    chooseMediaBackend();
    const QString out = bench::absoluteFolder(argv[1]);
    QTemporaryDir home;
    auto& servers = test::MailServers::instance();
    QList<QByteArray> box;
    for (int i = 1; i <= 6; ++i) box << message(i);
    box << test::oversizedMessage(1, true);  // over the 1 MB cap set below: listed by its number
    box << test::garbageMessage();  // listed as unreadable
    box << withAttachments();
    const test::PopServer* pop = servers.popWithMailbox("shots", box, true);
    if (!pop) {
        std::fprintf(stderr, "no POP3 server: %s\n", qPrintable(servers.missingReason()));
        return 1;
    }
    bench::writeLoopbackConfig(home.path(), QString("[mail]\nextra_ca_file=%1\nconnect_to=localhost:995:127.0.0.1:%2\n"
                                                    "max_message_mb=1\n")
                                                .arg(servers.caFile())
                                                .arg(pop->tlsPort)
                                                .toUtf8());
    QDir::setCurrent(home.path());
    QApplication app(argc, argv);
    createAppWindows();
    if (argc > 2) bench::applyStyle(QString::fromLocal8Bit(argv[2]));
    TQuillon1* w = Quillon1;
    w->resize(1000, 670);
    bench::showOnScreen(*w);
    w->TabControl1->setCurrentWidget(w->TabContacts);
    QTest::qWait(200);

    POP_HOST = "localhost";
    POP_PORT = 995;
    POP_USER = pop->user;
    POP_PASSWORD = pop->password;
    w->FROM_EMAIL = "alice@example.com";
    w->SpinBox1->setValue(12);
    w->EMReceive->click();
    w->StringGrid4->selectRow(w->StringGrid4->rowCount() - 1);
    w->StringGrid4->scrollToBottom();
    w->ListBox10->setCurrentRow(0);
    QTest::qWait(300);
    save(w, out + "/mail-panel-1000x670.png");
    // The message no reader can parse, chosen.
    for (int r = 0; r < w->StringGrid4->rowCount(); ++r)
        if (w->StringGrid4->item(r, 2) && w->StringGrid4->item(r, 2)->text().startsWith("(unreadable")) {
            w->StringGrid4->selectRow(r);
            QTest::qWait(300);
            save(w, out + "/mail-unreadable-1000x670.png");
        }
    w->StringGrid4->selectRow(w->StringGrid4->rowCount() - 1);
    QTest::qWait(300);
    w->resize(1600, 1000);
    QTest::qWait(300);
    save(w, out + "/mail-panel-1600x1000.png");

    QTimer::singleShot(400, [&] {
        save(w->WebBrowserPopup1, out + "/page-view.png");
        w->WebBrowserPopup1->accept();
    });
    w->ViewBtn->click();

    // The listing's session ended, and another client deleted the first message meanwhile: the
    // rows after it no longer name their messages, and a selection says so.
    w->resize(1000, 670);
    w->POP->disconnect();
    servers.deleteMessage(pop, 1);
    w->StringGrid4->selectRow(2);
    w->StringGrid4->scrollToTop();
    // The subjects in full, the oversized message's row among them.
    w->StringGrid4->horizontalScrollBar()->setValue(w->StringGrid4->horizontalScrollBar()->maximum());
    QTest::qWait(300);
    save(w, out + "/mail-receive-again-1000x670.png");

    // The address book with three entries, the second one chosen.
    w->EMAddrBtn->click();
    QTest::qWaitForWindowExposed(EMailAddr1);
    const QStringList names = {"Bob Baker", "Carol Chen", "Dave Duarte"};
    for (int i = 0; i < names.size(); ++i) {
        if (i > 0) EMailAddr1->AddBtn->click();
        // Typed as a user does: the edits write the entry when left (Return).
        QTest::keyClicks(EMailAddr1->Edit1, names[i]);
        QTest::keyClick(EMailAddr1->Edit1, Qt::Key_Return);
        QTest::keyClicks(EMailAddr1->Edit2, names[i].section(' ', 0, 0).toLower() + "@example.org");
        QTest::keyClick(EMailAddr1->Edit2, Qt::Key_Return);
        EMailAddr1->SaveBtn->click();
    }
    EMailAddr1->Grid1->selectRow(1);
    QTest::qWait(300);
    save(EMailAddr1, out + "/address-book.png");
    EMailAddr1->close();

    destroyAppWindows();
    servers.stopAll();
    return 0;
}
