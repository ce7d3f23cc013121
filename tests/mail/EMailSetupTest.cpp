// The mail setup window's own rules: server guess, SSL ports, OK, the providers page, help.
#include "MailTestSupport.h"

#include "shell/HelpWin.h"

#include <QCheckBox>
#include <QLabel>
#include <QTabWidget>

using namespace quillon;
using test::MailFixture;

TEST_F(MailFixture, SetupWindowShowsItsControlsWithTheirTexts) {
    EXPECT_EQ(s()->windowTitle(), "EMail Setup");
    EXPECT_EQ(s()->TabControl1->tabText(0), "POP 3 Settings");
    EXPECT_EQ(s()->TabControl1->tabText(1), "SMTP 3 Settings");
    EXPECT_EQ(s()->POPPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(s()->SMTPPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(s()->cboAuthType->count(), 2);
    EXPECT_EQ(s()->CHKSECURE->text(), "Use SSL Connection");
    EXPECT_EQ(s()->OKBtn->toolTip(), "Select EMail Address to Receive EMail");
    EXPECT_EQ(w()->EMSetupBtn->toolTip(), "Create EMail Account");
    s()->PasswordBtn->click();
    EXPECT_EQ(s()->POPPassword->echoMode(), QLineEdit::Normal);
    s()->PasswordBtn->click();
    EXPECT_EQ(s()->POPPassword->echoMode(), QLineEdit::Password);
    s()->PasswordBtn2->click();
    EXPECT_EQ(s()->SMTPPassword->echoMode(), QLineEdit::Normal);
}

TEST_F(MailFixture, LeavingThePop3ServerGuessesTheSmtpServer) {
    showSetup();
    struct Case {
        const char* pop;
        const char* smtpBefore;
        const char* smtpAfter;
    } cases[] = {
        {"popserver", "", "smtpserver"},
        {"mypop3.example.test", "", "mysmtp3.example.test"},
        {"pop.pop.test", "", "smtp.pop.test"},
        {"POPSERVER", "", ""},
        {"popserver", "mail.example.test", "mail.example.test"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pop);
        enter(s()->SMTPServer, c.smtpBefore);
        enter(s()->POPServer, c.pop);
        EXPECT_EQ(s()->SMTPServer->text(), c.smtpAfter);
        EXPECT_EQ(ds()->fieldByName("SMTPServer").asString(), c.smtpAfter);
    }
    // Leaving a password edit with an empty SMTP password copies the POP3 one.
    s()->SMTPPassword->clear();
    s()->POPPassword->setText("pw-1");
    s()->POPPassword->setFocus(Qt::TabFocusReason);
    s()->HelpBtn->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(s()->SMTPPassword->text(), "pw-1");
    s()->POPPassword->setText("pw-2");
    s()->POPPassword->setFocus(Qt::TabFocusReason);
    s()->HelpBtn->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(s()->SMTPPassword->text(), "pw-1");
}

TEST_F(MailFixture, TheSslBoxSwitchesBothPortsAndFollowsTheShownAccount) {
    showSetup();
    EXPECT_FALSE(s()->CHKSECURE->isChecked());
    s()->CHKSECURE->click();
    EXPECT_EQ(s()->POPPort->text(), "995");
    EXPECT_EQ(s()->SMTPPort->text(), "465");
    EXPECT_EQ(ds()->fieldByName("POPPort").asInteger(), 995);
    enter(s()->SMTPPort, "587");
    s()->CHKSECURE->click();
    EXPECT_EQ(s()->POPPort->text(), "110");
    EXPECT_EQ(s()->SMTPPort->text(), "25") << "a change of the box sets both ports";

    // Browsing sets the box from the POP3 port without rewriting the record's ports.
    saveAccount({"A", "a@a.test", "pop.a.test", "a", "pa", ""}, false);
    s()->AddBtn->click();
    s()->CHKSECURE->click();
    enter(s()->SMTPPort, "587");
    saveAccount({"B", "b@b.test", "pop.b.test", "b", "pb", ""}, false);
    s()->PriorBtn->click();
    EXPECT_FALSE(s()->CHKSECURE->isChecked());
    s()->NextBtn->click();
    EXPECT_TRUE(s()->CHKSECURE->isChecked());
    EXPECT_EQ(s()->SMTPPort->text(), "587");
    EXPECT_EQ(ds()->fieldByName("SMTPPort").asInteger(), 587);
}

TEST_F(MailFixture, OkChecksTheShownTabAndMakesTheEditsTheCurrentAccount) {
    showSetup();
    enter(s()->AccountName, "Acct");
    enter(s()->POPServer, "pop.acct.test");
    enter(s()->POPAccount, "acct");
    enter(s()->Email, "me@acct.test");
    // The POP3 tab: the first blank required edit gets the focus and the window stays.
    s()->OKBtn->click();
    EXPECT_TRUE(s()->isVisible());
    EXPECT_EQ(s()->focusWidget(), s()->POPPassword);
    enter(s()->AccountName, " ");
    s()->OKBtn->click();
    EXPECT_EQ(s()->focusWidget(), s()->AccountName);
    EXPECT_EQ(POP_HOST, "");

    // The SMTP tab tests only its own edits.
    s()->TabControl1->setCurrentWidget(s()->TabItem2);
    enter(s()->SMTPServer, "smtp.acct.test");
    enter(s()->SMTPAccount, "");
    s()->OKBtn->click();
    EXPECT_EQ(s()->focusWidget(), s()->SMTPAccount);
    enter(s()->SMTPAccount, "acct");
    s()->SMTPPassword->setText("smtp-pw");
    s()->POPPort->setText("not a port");
    s()->cboAuthType->setCurrentIndex(0);
    s()->OKBtn->click();
    EXPECT_FALSE(s()->isVisible());
    EXPECT_EQ(s()->result(), QDialog::Accepted);
    EXPECT_EQ(POP_HOST, "pop.acct.test");
    EXPECT_EQ(POP_PORT, 110);
    EXPECT_EQ(POP_USER, "acct");
    EXPECT_EQ(POP_PASSWORD, "");
    EXPECT_EQ(SMTP_HOST, "smtp.acct.test");
    EXPECT_EQ(SMTP_PORT, 25);
    EXPECT_EQ(SMTP_PASSWORD, "smtp-pw");
    EXPECT_EQ(SMTP_AUTHINDEX, 0);
    EXPECT_EQ(w()->FROM_EMAIL, "me@acct.test");
    EXPECT_EQ(ds()->state(), DataSetState::Insert) << "OK does not post";

    // Through the main window's button, the refill afterwards puts simple login back.
    runSetupButton([this] {
        s()->cboAuthType->setCurrentIndex(0);
        s()->OKBtn->click();
    });
    EXPECT_EQ(SMTP_AUTHINDEX, 1);
}

TEST_F(MailFixture, TheProvidersPageOpensInTheBrowserOnlyAsAWebAddress) {
    QList<QUrl> opened;
    const auto previous = TEMailSet1::openUrl;
    TEMailSet1::openUrl = [&opened](const QUrl& url) { opened << url; };
    struct Case {
        const char* setting;
        bool opens;
    } cases[] = {
        {"https://providers.example.test/list?x=1", true},
        {"http://providers.example.test/", true},
        {"file:///etc/passwd", false},
        {"open -a Calculator", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        test::writeTestConfig(QString("[mail]\nproviders_page=\"%1\"\n").arg(c.setting));
        restart();
        EXPECT_EQ(s()->Label12->text(), c.setting);
        EXPECT_EQ(s()->Label13->text(), c.setting);
        opened.clear();
        s()->GoBtn->click();
        QTest::mouseClick(s()->Label12, Qt::LeftButton);
        QTest::mouseClick(s()->Label13, Qt::LeftButton);
        EXPECT_EQ(opened.size(), c.opens ? 3 : 0);
        if (c.opens) {
            EXPECT_EQ(opened.value(0), QUrl(c.setting));
        }
    }
    test::writeTestConfig();
    restart();
    EXPECT_TRUE(s()->Label12->text().startsWith("https://"));
    TEMailSet1::openUrl = previous;
}

TEST_F(MailFixture, HelpShowsTheHelpWindowWithoutChangingItsTopicCode) {
    w()->FROM_WIN = "G";
    runSetupButton([this] {
        s()->HelpBtn->click();
        EXPECT_TRUE(HelpWin1->isVisible());
    });
    EXPECT_EQ(w()->FROM_WIN, "G");
    HelpWin1->close();
}
