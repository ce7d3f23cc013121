// The Google Contacts window's detail tabs: each tab's list of the shown contact's entries, and
// their Add, Update and Delete, which change the contact in memory until "Update Contact" sends it.
#include "pim/PrmptGCont.h"

#include "platform/cloud/GoogleContactsService.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ItemListView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

using namespace quillon;

namespace {

// A type combo shows a stored type by position; a type beyond its entries leaves it without a
// selection and is kept, so that Add and Update give the entry that type again.
void showType(QComboBox* combo, int type) {
    combo->setProperty(TPrmptGCont1::kHeldTypeProperty, type);
    combo->setCurrentIndex(type >= 0 && type < combo->count() ? type : -1);
}
int typeOf(const QComboBox* combo) {
    return combo->currentIndex() >= 0 ? combo->currentIndex()
                                      : combo->property(TPrmptGCont1::kHeldTypeProperty).toInt();
}

template <class E>
void applyPrimary(QList<E>& entries, int index, bool ticked) {
    if (ticked)
        for (E& e : entries) e.Primary = false;
    entries[index].Primary = ticked;
}

}  // namespace

std::shared_ptr<GContact> TPrmptGCont1::tabContact() const {
    const auto c = ListBox1->currentItem<GContact>();
    return c && c == shown_ ? c : nullptr;
}

template <class E, class Set>
void TPrmptGCont1::addEntry(QList<E> GContact::*entries, bool condition, Set set) {
    const auto c = tabContact();
    if (!c) return;
    if (condition) {
        QList<E>& list = (*c).*entries;
        list.append(E{});
        set(list, int(list.size()) - 1);
    }
    FillContactDetails();
}

template <class E>
int TPrmptGCont1::selectedEntry(ItemListView* view, QList<E> GContact::*entries) const {
    const auto c = tabContact();
    const auto row = view->currentItem<int>();
    return c && row && *row < ((*c).*entries).size() ? *row : -1;
}

template <class E, class Set>
void TPrmptGCont1::updateEntry(ItemListView* view, QList<E> GContact::*entries, bool condition, Set set) {
    const int row = selectedEntry(view, entries);
    if (row < 0) return;
    if (condition) set((*shown_).*entries, row);
    FillContactDetails();
}

template <class E>
void TPrmptGCont1::deleteEntry(ItemListView* view, QList<E> GContact::*entries) {
    const int row = selectedEntry(view, entries);
    if (row < 0) return;
    ((*shown_).*entries).removeAt(row);
    FillContactDetails();
}

void TPrmptGCont1::lvEmailChange() {
    const int row = selectedEntry(lvEmail, &GContact::Emails);
    if (row < 0) return;
    const auto c = shown_;
    const GEmail& e = c->Emails.at(row);
    edtEmail->setText(e.Address);
    edtEmailCustom->setText(e.CustomType);
    cbEmailPrimary->setChecked(e.Primary);
    showType(cbEmailType, e.EmailType);
}

void TPrmptGCont1::lvPhoneChange() {
    const int row = selectedEntry(lvPhone, &GContact::PhoneNumbers);
    if (row < 0) return;
    const auto c = shown_;
    const GPhone& e = c->PhoneNumbers.at(row);
    edtPhone->setText(e.Number);
    edtPhoneCustom->setText(e.CustomType);
    cbPhonePrimary->setChecked(e.Primary);
    showType(cbPhoneType, e.PhoneType);
}

void TPrmptGCont1::lvAddressChange() {
    const int row = selectedEntry(lvAddress, &GContact::PostalAddresses);
    if (row < 0) return;
    const auto c = shown_;
    const GAddress& e = c->PostalAddresses.at(row);
    edtStreet->setText(e.Street);
    edtZip->setText(e.PostCode);
    edtCity->setText(e.City);
    edtCountry->setText(e.Country);
    edtAddressCustom->setText(e.CustomType);
    cbAddressPrimary->setChecked(e.Primary);
    showType(cbAddressType, e.AddressType);
}

void TPrmptGCont1::lvRelationChange() {
    const int row = selectedEntry(lvRelation, &GContact::Relations);
    if (row < 0) return;
    const auto c = shown_;
    const GRelation& e = c->Relations.at(row);
    edtRelation->setText(e.Value);
    edtCustomRelation->setText(e.CustomRelation);
    showType(cbRelation, e.Relation);
}

void TPrmptGCont1::lvIMChange() {
    const int row = selectedEntry(lvIM, &GContact::InstantMessengers);
    if (row < 0) return;
    const auto c = shown_;
    const GIM& e = c->InstantMessengers.at(row);
    edtIM->setText(e.ID);
    edtIMCustom->setText(e.CustomType);
    showType(cbIMType, e.InstantMessengerType);
}

void TPrmptGCont1::lvCustomChange() {
    const int row = selectedEntry(lvCustom, &GContact::CustomItems);
    if (row < 0) return;
    const auto c = shown_;
    edtCustomValue->setText(c->CustomItems.at(row).Value);
    edtCustomKey->setText(c->CustomItems.at(row).Key);
}

void TPrmptGCont1::lvWebsiteChange() {
    const int row = selectedEntry(lvWebsite, &GContact::Websites);
    if (row < 0) return;
    const auto c = shown_;
    const GWebsite& e = c->Websites.at(row);
    edtWebsite->setText(e.URL);
    edtCustomWebsite->setText(e.CustomType);
    showType(cbCustomWebsite, e.WebsiteType);
}

namespace {
// The fields of an entry from the tab's edits, as Add and Update set them.
struct EntrySetters {
    const TPrmptGCont1* w;
    void operator()(QList<GEmail>& l, int i) const {
        l[i].Address = w->edtEmail->text();
        l[i].EmailType = typeOf(w->cbEmailType);
        l[i].CustomType = w->edtEmailCustom->text();
        applyPrimary(l, i, w->cbEmailPrimary->isChecked());
    }
    void operator()(QList<GPhone>& l, int i) const {
        l[i].Number = w->edtPhone->text();
        l[i].PhoneType = typeOf(w->cbPhoneType);
        l[i].CustomType = w->edtPhoneCustom->text();
        applyPrimary(l, i, w->cbPhonePrimary->isChecked());
    }
    void operator()(QList<GAddress>& l, int i) const {
        l[i].Street = w->edtStreet->text();
        l[i].City = w->edtCity->text();
        l[i].Country = w->edtCountry->text();
        l[i].PostCode = w->edtZip->text();
        l[i].AddressType = typeOf(w->cbAddressType);
        l[i].CustomType = w->edtAddressCustom->text();
        applyPrimary(l, i, w->cbAddressPrimary->isChecked());
    }
    void operator()(QList<GRelation>& l, int i) const {
        l[i].Value = w->edtRelation->text();
        l[i].Relation = typeOf(w->cbRelation);
        l[i].CustomRelation = w->edtCustomRelation->text();
    }
    void operator()(QList<GIM>& l, int i) const {
        l[i].ID = w->edtIM->text();
        l[i].InstantMessengerType = typeOf(w->cbIMType);
        l[i].CustomType = w->edtIMCustom->text();
    }
    void operator()(QList<GCustomItem>& l, int i) const {
        l[i].Key = w->edtCustomKey->text();
        l[i].Value = w->edtCustomValue->text();
    }
    void operator()(QList<GWebsite>& l, int i) const {
        l[i].URL = w->edtWebsite->text();
        l[i].WebsiteType = typeOf(w->cbCustomWebsite);
        l[i].CustomType = w->edtCustomWebsite->text();
    }
};
bool anyText(std::initializer_list<const QLineEdit*> edits) {
    for (const QLineEdit* e : edits)
        if (!e->text().isEmpty()) return true;
    return false;
}
}  // namespace

void TPrmptGCont1::AddEMailBtnClick() { addEntry(&GContact::Emails, !edtEmail->text().isEmpty(), EntrySetters{this}); }
void TPrmptGCont1::UpdateEMailBtnClick() {
    updateEntry(lvEmail, &GContact::Emails, !edtEmail->text().isEmpty(), EntrySetters{this});
}
void TPrmptGCont1::DeleteEMailBtnClick() { deleteEntry(lvEmail, &GContact::Emails); }

void TPrmptGCont1::AddPhoneBtnClick() {
    addEntry(&GContact::PhoneNumbers, !edtPhone->text().isEmpty(), EntrySetters{this});
}
void TPrmptGCont1::UpdatePhoneBtnClick() {
    updateEntry(lvPhone, &GContact::PhoneNumbers, !edtPhone->text().isEmpty(), EntrySetters{this});
}
void TPrmptGCont1::DeletePhoneBtnClick() { deleteEntry(lvPhone, &GContact::PhoneNumbers); }

void TPrmptGCont1::AddAddressBtnClick() {
    addEntry(&GContact::PostalAddresses, anyText({edtStreet, edtZip, edtCity, edtCountry}), EntrySetters{this});
}
void TPrmptGCont1::UpdateAddressBtnClick() {
    updateEntry(lvAddress, &GContact::PostalAddresses, anyText({edtStreet, edtZip, edtCity, edtCountry}),
                EntrySetters{this});
}
void TPrmptGCont1::DeleteAddressBtnClick() { deleteEntry(lvAddress, &GContact::PostalAddresses); }

void TPrmptGCont1::AddRelationBtnClick() {
    addEntry(&GContact::Relations, !edtRelation->text().isEmpty(), EntrySetters{this});
}
void TPrmptGCont1::UpdateRelationBtnClick() {
    updateEntry(lvRelation, &GContact::Relations, !edtRelation->text().isEmpty(), EntrySetters{this});
}
void TPrmptGCont1::DeleteRelationBtnClick() { deleteEntry(lvRelation, &GContact::Relations); }

void TPrmptGCont1::AddIMBtnClick() { addEntry(&GContact::InstantMessengers, !edtIM->text().isEmpty(), EntrySetters{this}); }
void TPrmptGCont1::UpdateIMBtnClick() {
    updateEntry(lvIM, &GContact::InstantMessengers, !edtIM->text().isEmpty(), EntrySetters{this});
}
void TPrmptGCont1::DeleteIMBtnClick() { deleteEntry(lvIM, &GContact::InstantMessengers); }

void TPrmptGCont1::AddCustomBtnClick() {
    addEntry(&GContact::CustomItems, anyText({edtCustomKey}) && anyText({edtCustomValue}), EntrySetters{this});
}
void TPrmptGCont1::UpdateCustomBtnClick() {
    updateEntry(lvCustom, &GContact::CustomItems, anyText({edtCustomKey}) && anyText({edtCustomValue}),
                EntrySetters{this});
}
void TPrmptGCont1::DeleteCustomBtnClick() { deleteEntry(lvCustom, &GContact::CustomItems); }

void TPrmptGCont1::AddWebsiteBtnClick() {
    addEntry(&GContact::Websites, !edtWebsite->text().isEmpty(), EntrySetters{this});
}
void TPrmptGCont1::UpdateWebsiteBtnClick() {
    updateEntry(lvWebsite, &GContact::Websites, !edtWebsite->text().isEmpty(), EntrySetters{this});
}
void TPrmptGCont1::DeleteWebsiteBtnClick() { deleteEntry(lvWebsite, &GContact::Websites); }

void TPrmptGCont1::AddGroupBtnClick() {
    const auto c = tabContact();
    if (!c || cbGroups->currentIndex() < 0) return;
    c->Groups.append(cbGroups->currentData().toString());
    FillContactDetails();
}

void TPrmptGCont1::DeleteGroupBtnClick() {
    // The service keeps every contact in at least one group: the last membership stays.
    const int row = selectedEntry(lvGroup, &GContact::Groups);
    if (row >= 0 && shown_->Groups.size() == 1) {
        Dialogs::instance().information(this, "A contact stays in My Contacts; remove it from another group instead.");
        return;
    }
    deleteEntry(lvGroup, &GContact::Groups);
}

void TPrmptGCont1::ClearTabBtnClick() { ClearTabFields(); }

void TPrmptGCont1::ClearTabFields() {
    for (QLineEdit* e : {edtEmail, edtEmailCustom, edtPhone, edtPhoneCustom, edtStreet, edtZip, edtCity, edtCountry,
                         edtAddressCustom, edtRelation, edtCustomRelation, edtIM, edtIMCustom, edtCustomKey,
                         edtCustomValue, edtWebsite, edtCustomWebsite})
        e->clear();
}
