#pragma once
// The program's windows built in a fresh working folder, with scripted dialogs, and helpers to
// type into the mail setup window as a user does.
#include "app/AppWindows.h"
#include "mail/EMailSetup.h"
#include "mail/MailAccounts.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/Dialogs.h"
#include "shell/QuillonM.h"
#include "support/TestSupport.h"
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace quillon::test {

struct MailFixture : ::testing::Test {
    TempFolder folder;
    ScopedWorkingFolder cwd{folder.path()};
    ScopedScriptedDialogs dialogs;

    MailFixture() { start(); }
    ~MailFixture() override { stop(); }

    void start() {
        for (QString* s : {&POP_HOST, &POP_USER, &POP_PASSWORD, &SMTP_HOST, &SMTP_USER, &SMTP_PASSWORD}) s->clear();
        POP_PORT = SMTP_PORT = SMTP_AUTHINDEX = 0;
        createAppWindows();
    }
    void stop() {
        if (Quillon1) destroyAppWindows();
    }
    // Ends the run (the data sets are written) and starts a new one in the same folder.
    void restart() {
        stop();
        start();
    }

    TQuillon1* w() const { return Quillon1; }
    TEMailSet1* s() const { return EMailSet1; }
    ClientDataSet* ds() const { return Quillon1->ClientDataSet6; }

    // Shows the setup window without blocking, so a test can type into it.
    void showSetup() {
        s()->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(s()));
    }
    // Types into an edit as a user does (replacing its text) and leaves it.
    void enter(QLineEdit* edit, const QString& text) {
        edit->setFocus(Qt::TabFocusReason);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        if (!text.isEmpty()) QTest::keyClicks(edit, text);
        s()->HelpBtn->setFocus(Qt::TabFocusReason);
    }
    // Runs the main window's Setup button; `inside` runs while the window is shown modally, then
    // the window is closed with Cancel.
    void runSetupButton(const std::function<void()>& inside = {}) {
        QTimer::singleShot(0, [this, inside] {
            if (inside) inside();
            if (s()->isVisible()) s()->CancelBtn->click();
        });
        w()->EMSetupBtn->click();
    }
    QStringList comboItems() const {
        QStringList items;
        for (int i = 0; i < w()->CMBEMADDR->count(); ++i) items << w()->CMBEMADDR->itemText(i);
        return items;
    }
    void pick(const QString& account) {
        w()->CMBEMADDR->setCurrentIndex(w()->CMBEMADDR->findText(account));
    }

    struct Account {
        QString name, email, popServer, popUser, popPassword, smtpPassword;
    };
    // Fills the shown record (or a new one with `add`) in the setup window and saves it.
    void saveAccount(const Account& a, bool add) {
        if (add) s()->AddBtn->click();
        enter(s()->Email, a.email);
        enter(s()->AccountName, a.name);
        enter(s()->POPServer, a.popServer);
        enter(s()->POPAccount, a.popUser);
        s()->SMTPAccount->setText(a.popUser);
        s()->POPPassword->setText(a.popPassword);
        s()->SMTPPassword->setText(a.smtpPassword);
        s()->POPPassword->setFocus(Qt::TabFocusReason);  // leaving it fills an empty SMTP password
        s()->HelpBtn->setFocus(Qt::TabFocusReason);
        s()->SaveBtn->click();
    }
    QString fileText() const { return QString::fromLatin1(readFile(folder.file("EMailCfg.cds"))); }
};

}  // namespace quillon::test

// Readable values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << "[" << l.join(" | ").toStdString() << "]"; }
