#pragma once
// The mail setup window: creates, edits, browses and deletes the mail accounts of the main
// window's EMailCfg.cds and, with OK, makes the shown account the current one.
#include <QDialog>
#include <QPointer>
#include <QUrl>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;

namespace quillon {
class ClientDataSet;
class FieldBinder;
}  // namespace quillon

class TEMailSet1 : public QDialog {
    Q_OBJECT
public:
    explicit TEMailSet1(QWidget* parent = nullptr);

    QTabWidget* TabControl1;
    QWidget* TabItem1;  // POP 3 Settings
    QWidget* TabItem2;  // SMTP 3 Settings

    QLineEdit* Email;
    QPushButton* EMailBtn;
    QLineEdit* AccountName;
    QLineEdit* POPServer;
    QLabel* Label12;
    QPushButton* GoBtn;
    QLineEdit* POPPort;
    QCheckBox* CHKSECURE;
    QLineEdit* POPAccount;
    QLineEdit* POPPassword;
    QPushButton* PasswordBtn;

    QLineEdit* SMTPServer;
    QLabel* Label13;
    QLineEdit* SMTPPort;
    QComboBox* cboAuthType;
    QLineEdit* SMTPAccount;
    QLineEdit* SMTPPassword;
    QPushButton* PasswordBtn2;

    QPushButton* AddBtn;
    QPushButton* EditBtn;
    QPushButton* SaveBtn;
    QPushButton* DeleteBtn;
    QPushButton* NextBtn;
    QPushButton* PriorBtn;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QPushButton* HelpBtn;

    // The page that lists mail providers' servers ([mail] providers_page in Quillon.ini).
    static QString serverListPage();
    // Opens a page in the system's browser; tests put a recorder in its place.
    static std::function<void(const QUrl&)> openUrl;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildUi();
    void connectHandlers();
    quillon::ClientDataSet* accounts() const;
    // Lets typing that has not reached its field yet do so (as leaving the edit would).
    void commitTyping();

    void FormCreate();
    void FormShow();
    void ShowSecureFromPort();
    bool ValidateAccount();
    void OpenServerListPage();
    void CHKSECUREChange();
    void AddBtnClick();
    void EditBtnClick();
    void SaveBtnClick();
    void DeleteBtnClick();
    void NextBtnClick();
    void PriorBtnClick();
    void moveAndShow(bool forward);
    void EMailBtnClick();
    void EmailChange();
    void POPServerExit();
    void POPPasswordExit();
    void PasswordBtnClick(QLineEdit* edit);
    void OKBtnClick();
    void CancelBtnClick();
    void HelpBtnClick();

    QPointer<quillon::ClientDataSet> ds_;
    quillon::FieldBinder* binder_ = nullptr;
};

extern TEMailSet1* EMailSet1;
