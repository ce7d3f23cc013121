#pragma once
// The Google Contacts window: the account's contact groups and contacts, one contact in the editor
// with its detail tabs (e-mails, phones, addresses, relations, messenger IDs, custom fields, group
// memberships, web sites), its picture, and the exchange with the personal organiser's address
// files through the contact picker.
#include "pim/SelContct.h"
#include "platform/ui/FilledFields.h"

#include <QDate>
#include <QDialog>
#include <QStringList>

#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace quillon {
class GoogleContactsService;
class ItemListView;
class WebImage;
struct GContact;
struct GGroup;
}  // namespace quillon

class TPrmptGCont1 : public QDialog, public quillon::ContactEditorSource {
    Q_OBJECT
public:
    explicit TPrmptGCont1(QWidget* parent = nullptr);
    ~TPrmptGCont1() override;

    bool Connected = false;
    bool Inserting = false;

    // The service and what it last returned: the rows of the lists hold these items.
    quillon::GoogleContactsService* GContacts1;
    std::vector<std::shared_ptr<quillon::GContact>> Contacts;
    std::vector<std::shared_ptr<quillon::GGroup>> Groups;

    // Tool bar.
    QWidget* ToolBar1;
    QPushButton* ConnectBtn;
    QPushButton* DunmorelBtn;
    QPushButton* LodGrpBtn;
    QPushButton* AddContactBtn;
    QPushButton* UpdateContactBtn;
    QPushButton* DeleteContactBtn;
    QPushButton* THelpBtn;
    // Groups.
    QGroupBox* GroupBox2;
    quillon::ItemListView* lbGroups;
    QGroupBox* GroupBox4;
    QLineEdit* edtGroupName;
    QPushButton* GroupAddBtn;
    QPushButton* GroupUpdateBtn;
    QPushButton* GroupDeleteBtn;
    // Contacts and the editor.
    QGroupBox* GroupBox3;
    QPushButton* LodConBtn;
    quillon::ItemListView* ListBox1;
    QGroupBox* GroupBox1;
    quillon::WebImage* CloudImage1;
    QPushButton* UpdateImageBtn;
    QPushButton* DeleteImageBtn;
    QPushButton* SaveImageBtn;
    QPushButton* AddtoDunmorelBtn;
    QPushButton* ClearTabBtn;
    QLineEdit* edtFirstName;
    QLineEdit* edtLastName;
    QLineEdit* edtNickName;
    QDateEdit* dpBirthDay;
    QLineEdit* edtCompany;
    QLineEdit* edtJob;
    QPlainTextEdit* memNotes;
    QTabWidget* TabControl1;
    // Detail tabs.
    quillon::ItemListView *lvEmail, *lvPhone, *lvAddress, *lvRelation, *lvIM, *lvCustom, *lvGroup, *lvWebsite;
    QLineEdit *edtEmail, *edtEmailCustom, *edtPhone, *edtPhoneCustom, *edtStreet, *edtZip, *edtCity, *edtCountry,
        *edtAddressCustom, *edtRelation, *edtCustomRelation, *edtIM, *edtIMCustom, *edtCustomKey, *edtCustomValue,
        *edtWebsite, *edtCustomWebsite;
    QComboBox *cbEmailType, *cbPhoneType, *cbAddressType, *cbRelation, *cbIMType, *cbGroups, *cbCustomWebsite;
    QCheckBox *cbEmailPrimary, *cbPhonePrimary, *cbAddressPrimary;
    QPushButton *AddEMailBtn, *UpdateEMailBtn, *DeleteEMailBtn, *AddPhoneBtn, *UpdatePhoneBtn, *DeletePhoneBtn,
        *AddAddressBtn, *UpdateAddressBtn, *DeleteAddressBtn, *AddRelationBtn, *UpdateRelationBtn,
        *DeleteRelationBtn, *AddIMBtn, *UpdateIMBtn, *DeleteIMBtn, *AddCustomBtn, *UpdateCustomBtn,
        *DeleteCustomBtn, *AddGroupBtn, *DeleteGroupBtn, *AddWebsiteBtn, *UpdateWebsiteBtn, *DeleteWebsiteBtn;

    static const QString kPictureFilter;
    static const QStringList kWorkingControls;
    // The property of a type combo that keeps a stored type it has no entry for.
    static constexpr const char* kHeldTypeProperty = "heldType";

    void ConnectBtnClick();
    void GContacts1ReceivedAccessToken();
    void LodGrpBtnClick();
    void LodConBtnClick();
    void lbGroupsClick();
    void GroupAddBtnClick();
    void GroupUpdateBtnClick();
    void GroupDeleteBtnClick();
    void ListBox1Click();
    void AddContactBtnClick();
    void UpdateContactBtnClick();
    void btDeleteContactClick();
    void UpdateImageBtnClick();
    void DeleteImageBtnClick();
    void SaveImageBtnClick();
    void THelpBtnClick();
    void DunmorelBtnClick();
    void AddtoDunmorelBtnClick();
    void ClearTabBtnClick();

    void lvEmailChange();
    void lvPhoneChange();
    void lvAddressChange();
    void lvRelationChange();
    void lvIMChange();
    void lvCustomChange();
    void lvWebsiteChange();
    void AddEMailBtnClick();
    void UpdateEMailBtnClick();
    void DeleteEMailBtnClick();
    void AddPhoneBtnClick();
    void UpdatePhoneBtnClick();
    void DeletePhoneBtnClick();
    void AddAddressBtnClick();
    void UpdateAddressBtnClick();
    void DeleteAddressBtnClick();
    void AddRelationBtnClick();
    void UpdateRelationBtnClick();
    void DeleteRelationBtnClick();
    void AddIMBtnClick();
    void UpdateIMBtnClick();
    void DeleteIMBtnClick();
    void AddCustomBtnClick();
    void UpdateCustomBtnClick();
    void DeleteCustomBtnClick();
    void AddGroupBtnClick();
    void DeleteGroupBtnClick();
    void AddWebsiteBtnClick();
    void UpdateWebsiteBtnClick();
    void DeleteWebsiteBtnClick();

    void FillGroups(bool fetch);
    void FillContacts();
    void FillContactDetails();

    // What the contact picker copies in a hand-over.
    QString lastName() const override;
    QString firstName() const override;
    QString middleName() const override;
    QString address() const override;
    QString address2() const override;
    QString city() const override;
    QString stateProv() const override;
    QString zipCode() const override;
    QString phone1() const override;
    QString phone2() const override;
    QString email1() const override;
    QString email2() const override;
    std::optional<QString> comments() const override;
    QByteArray picturePng() const override;

private:
    void buildDetailTabs();
    void ClearContactControls();
    void ClearTabFields();
    void ToggleControls();
    void AddToContactHistory(const QString& code);
    // The editor's values into `contact`, which holds the values the editor was filled with: a
    // field the user did not change keeps the contact's value.
    void setContactFromEdits(quillon::GContact& contact) const;
    // Fills the editor's fields with the contact's values.
    void fillEditor(const quillon::GContact& contact);
    void FillDetailLists(const quillon::GContact& contact);
    void clearDetailLists();
    // The contact the tab operations change: the one of the selected contact row, when the tab
    // lists show it; null otherwise.
    std::shared_ptr<quillon::GContact> tabContact() const;
    // The position of the entry whose row is selected in `view`, in the tab contact's `entries`;
    // -1 when there is none.
    template <class E>
    int selectedEntry(quillon::ItemListView* view, QList<E> quillon::GContact::*entries) const;
    template <class E, class Set>
    void addEntry(QList<E> quillon::GContact::*entries, bool condition, Set set);
    template <class E, class Set>
    void updateEntry(quillon::ItemListView* list, QList<E> quillon::GContact::*entries, bool condition, Set set);
    template <class E>
    void deleteEntry(quillon::ItemListView* list, QList<E> quillon::GContact::*entries);
    void importRecord(quillon::ClientDataSet& ds);

    std::shared_ptr<quillon::GContact> shown_;  // the listed contact the editor shows
    // The contact as the tabs have changed it: the listed contact stays as the service holds it
    // until an Update is accepted.
    std::shared_ptr<quillon::GContact> draft_;
    // What each editor field gave back when it was filled (tab fields included).
    quillon::FilledFields filled_;
};

extern TPrmptGCont1* PrmptGCont1;
