#pragma once
// The Live Contacts window: the user's Outlook contacts through Microsoft Graph, an editor that
// creates a contact there, and the exchange with the personal organiser through the contact picker
// (import of address records, hand-over of the shown names into the address batch file), recorded
// in the contact history.
#include "pim/SelContct.h"

#include <QDialog>
#include <QString>

#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;

namespace quillon {
class ConnectionToggle;
class GraphContactsClient;
class ItemListView;
struct GraphContact;
}  // namespace quillon

class TPrmptLiveCon1 : public QDialog, public quillon::ContactEditorSource {
    Q_OBJECT
public:
    explicit TPrmptLiveCon1(QWidget* parent = nullptr);
    ~TPrmptLiveCon1() override;

    QWidget* ToolBar1;
    QPushButton* ConnectBtn;
    QPushButton* DunmorelBtn;
    QPushButton* AddBtn;
    QPushButton* TSaveBtn;  // never shown
    QLabel* Image1;
    QPushButton* THelpBtn;
    QSplitter* Splitter1;
    quillon::ItemListView* CloudListView1;
    QGroupBox* GroupBox2;
    QLineEdit* edtFirstName;
    QLineEdit* edtLastName;
    QDateEdit* BirthDay;
    QComboBox* CMBGENDER;
    QCheckBox* CHKFAVORT;
    QPushButton* AddtoDunmorelBtn;
    QLabel* MessageLabel;  // status line: "Cancelled" after a cancelled wait
    quillon::GraphContactsClient* LiveContacts1;

    // WKCONNECTED.
    bool connected() const;

    void FormShow();
    void ConnectBtnClick();
    void LiveContacts1ReceivedAccessToken();
    void AddBtnClick();
    void TSaveBtnClick();
    void DunmorelBtnClick();
    void AddtoDunmorelBtnClick();
    void THelpBtnClick();
    void CloudListView1Click();

    // What the contact picker copies in a hand-over: the two names.
    QString lastName() const override;
    QString firstName() const override;

    // The list row of a contact: name, "day/month", "Yes"/"No", gender text.
    static QStringList contactRow(const quillon::GraphContact& contact);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SetConnected();
    void ToggleControls();
    void ClearControls();
    void FillContacts();
    void AddToContactHistory(const QString& code);
    // Steps 2 to 5 of "Add Contact to Live": the editor into a contact.
    void copyEditorInto(quillon::GraphContact& contact) const;

    // WKCONNECTED, the caption and the connect routine.
    std::unique_ptr<quillon::ConnectionToggle> Connection;
};

extern TPrmptLiveCon1* PrmptLiveCon1;
