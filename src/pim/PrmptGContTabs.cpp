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
    // The stored type goes into the property before the index changes, because typeOf falls back
    // to it whenever the combo has no selection. For example, with 4 entries, type 2 selects entry
    // 2, while type 7 leaves the index at -1 and keeps 7 in the property.
    combo->setProperty(TPrmptGCont1::kHeldTypeProperty, type);
    combo->setCurrentIndex(type >= 0 && type < combo->count() ? type : -1);
}
// Returns the selected position when there is one, so picking an entry replaces a held type. With
// no selection it returns the held type; an unset property converts to 0.
int typeOf(const QComboBox* combo) {
    return combo->currentIndex() >= 0 ? combo->currentIndex()
                                      : combo->property(TPrmptGCont1::kHeldTypeProperty).toInt();
}

// Ticking clears the flag on every entry first, so the entry at `index` ends up as the only
// primary one. Unticking clears only this entry's flag. `index` must be a valid position in
// `entries`.
template <class E>
void applyPrimary(QList<E>& entries, int index, bool ticked) {
    if (ticked)
        for (E& e : entries) e.Primary = false;
    entries[index].Primary = ticked;
}

}  // namespace

// The pointers are compared by identity, not by value. When the selected row holds some other
// contact than the one the editor was filled from, the result is null, so tab edits never land on
// a contact the editor is not showing.
std::shared_ptr<GContact> TPrmptGCont1::tabContact() const {
    const auto c = ListBox1->currentItem<GContact>();
    return c && c == shown_ ? draft_ : nullptr;
}

// Without a tab contact it returns without refreshing anything. When `condition` is false, nothing
// is appended, but the lists are still refilled from the contact.
template <class E, class Set>
void TPrmptGCont1::addEntry(QList<E> GContact::*entries, bool condition, Set set) {
    const auto c = tabContact();
    if (!c) return;
    if (condition) {
        // An empty entry is appended first, and `set` then fills it at the last position. For
        // example, with 2 e-mails, the new one is filled at position 2.
        QList<E>& list = (*c).*entries;
        list.append(E{});
        set(list, int(list.size()) - 1);
    }
    FillDetailLists(*c);
}

// A row's item holds the entry's position in the list, so a row whose position is not below the
// list's size gives -1. For example, a list of 2 entries with a row item of 2 gives -1.
template <class E>
int TPrmptGCont1::selectedEntry(ItemListView* view, QList<E> GContact::*entries) const {
    const auto c = tabContact();
    const auto row = view->currentItem<int>();
    return c && row && *row < ((*c).*entries).size() ? *row : -1;
}

template <class E, class Set>
void TPrmptGCont1::updateEntry(ItemListView* view, QList<E> GContact::*entries, bool condition, Set set) {
    // A row of 0 or more means tabContact found the selected contact, so draft_ is that contact
    // and can be used directly.
    const int row = selectedEntry(view, entries);
    if (row < 0) return;
    // When `condition` fails, the entry is left as it is, but the lists are still refilled.
    if (condition) set((*draft_).*entries, row);
    FillDetailLists(*draft_);
}

template <class E>
void TPrmptGCont1::deleteEntry(ItemListView* view, QList<E> GContact::*entries) {
    const int row = selectedEntry(view, entries);
    if (row < 0) return;
    ((*draft_).*entries).removeAt(row);
    FillDetailLists(*draft_);
}

// The edits are filled through filled_ so that a later Update can tell a value the user changed
// from one left as the entry holds it. With no valid row selected, the edits keep their current
// text.
void TPrmptGCont1::lvEmailChange() {
    const int row = selectedEntry(lvEmail, &GContact::Emails);
    if (row < 0) return;
    const auto c = draft_;
    const GEmail& e = c->Emails.at(row);
    filled_.fill(edtEmail, e.Address);
    filled_.fill(edtEmailCustom, e.CustomType);
    cbEmailPrimary->setChecked(e.Primary);
    showType(cbEmailType, e.EmailType);
}

void TPrmptGCont1::lvPhoneChange() {
    const int row = selectedEntry(lvPhone, &GContact::PhoneNumbers);
    if (row < 0) return;
    const auto c = draft_;
    const GPhone& e = c->PhoneNumbers.at(row);
    filled_.fill(edtPhone, e.Number);
    filled_.fill(edtPhoneCustom, e.CustomType);
    cbPhonePrimary->setChecked(e.Primary);
    showType(cbPhoneType, e.PhoneType);
}

// All four address parts and the custom label go through filled_, so Update keeps each unchanged
// part exactly as it is stored.
void TPrmptGCont1::lvAddressChange() {
    const int row = selectedEntry(lvAddress, &GContact::PostalAddresses);
    if (row < 0) return;
    const auto c = draft_;
    const GAddress& e = c->PostalAddresses.at(row);
    filled_.fill(edtStreet, e.Street);
    filled_.fill(edtZip, e.PostCode);
    filled_.fill(edtCity, e.City);
    filled_.fill(edtCountry, e.Country);
    filled_.fill(edtAddressCustom, e.CustomType);
    cbAddressPrimary->setChecked(e.Primary);
    showType(cbAddressType, e.AddressType);
}

void TPrmptGCont1::lvRelationChange() {
    const int row = selectedEntry(lvRelation, &GContact::Relations);
    if (row < 0) return;
    const auto c = draft_;
    const GRelation& e = c->Relations.at(row);
    filled_.fill(edtRelation, e.Value);
    filled_.fill(edtCustomRelation, e.CustomRelation);
    showType(cbRelation, e.Relation);
}

void TPrmptGCont1::lvIMChange() {
    const int row = selectedEntry(lvIM, &GContact::InstantMessengers);
    if (row < 0) return;
    const auto c = draft_;
    const GIM& e = c->InstantMessengers.at(row);
    filled_.fill(edtIM, e.ID);
    filled_.fill(edtIMCustom, e.CustomType);
    showType(cbIMType, e.InstantMessengerType);
}

// Custom items have no type combo, so only the key and value edits are filled.
void TPrmptGCont1::lvCustomChange() {
    const int row = selectedEntry(lvCustom, &GContact::CustomItems);
    if (row < 0) return;
    const auto c = draft_;
    filled_.fill(edtCustomValue, c->CustomItems.at(row).Value);
    filled_.fill(edtCustomKey, c->CustomItems.at(row).Key);
}

// The web site type is shown in cbCustomWebsite, so a type beyond its entries is held for typeOf
// like the other tabs.
void TPrmptGCont1::lvWebsiteChange() {
    const int row = selectedEntry(lvWebsite, &GContact::Websites);
    if (row < 0) return;
    const auto c = draft_;
    const GWebsite& e = c->Websites.at(row);
    filled_.fill(edtWebsite, e.URL);
    filled_.fill(edtCustomWebsite, e.CustomType);
    showType(cbCustomWebsite, e.WebsiteType);
}

namespace {
// The fields of an entry from the tab's edits, as Add and Update set them. Update keeps each value
// the user did not change as the entry holds it (`kept`: what the edits gave back when filled); Add
// takes what the edits show.
struct EntrySetters {
    const TPrmptGCont1* w;
    // This is null for Add, which takes the edits' text as it is shown. Update passes the window's
    // filled_ records instead.
    const FilledFields* kept = nullptr;
    QString text(const QLineEdit* edit, const QString& stored) const {
        return kept ? kept->take(edit, stored) : edit->text();
    }
    // The type is read through typeOf, so a held type the combo has no entry for is written back
    // unchanged. applyPrimary runs last because it may change the other entries in the list as
    // well.
    void operator()(QList<GEmail>& l, int i) const {
        l[i].Address = text(w->edtEmail, l[i].Address);
        l[i].EmailType = typeOf(w->cbEmailType);
        l[i].CustomType = text(w->edtEmailCustom, l[i].CustomType);
        applyPrimary(l, i, w->cbEmailPrimary->isChecked());
    }
    void operator()(QList<GPhone>& l, int i) const {
        l[i].Number = text(w->edtPhone, l[i].Number);
        l[i].PhoneType = typeOf(w->cbPhoneType);
        l[i].CustomType = text(w->edtPhoneCustom, l[i].CustomType);
        applyPrimary(l, i, w->cbPhonePrimary->isChecked());
    }
    void operator()(QList<GAddress>& l, int i) const {
        l[i].Street = text(w->edtStreet, l[i].Street);
        l[i].City = text(w->edtCity, l[i].City);
        l[i].Country = text(w->edtCountry, l[i].Country);
        l[i].PostCode = text(w->edtZip, l[i].PostCode);
        l[i].AddressType = typeOf(w->cbAddressType);
        l[i].CustomType = text(w->edtAddressCustom, l[i].CustomType);
        applyPrimary(l, i, w->cbAddressPrimary->isChecked());
    }
    void operator()(QList<GRelation>& l, int i) const {
        l[i].Value = text(w->edtRelation, l[i].Value);
        l[i].Relation = typeOf(w->cbRelation);
        l[i].CustomRelation = text(w->edtCustomRelation, l[i].CustomRelation);
    }
    void operator()(QList<GIM>& l, int i) const {
        l[i].ID = text(w->edtIM, l[i].ID);
        l[i].InstantMessengerType = typeOf(w->cbIMType);
        l[i].CustomType = text(w->edtIMCustom, l[i].CustomType);
    }
    void operator()(QList<GCustomItem>& l, int i) const {
        l[i].Key = text(w->edtCustomKey, l[i].Key);
        l[i].Value = text(w->edtCustomValue, l[i].Value);
    }
    void operator()(QList<GWebsite>& l, int i) const {
        l[i].URL = text(w->edtWebsite, l[i].URL);
        l[i].WebsiteType = typeOf(w->cbCustomWebsite);
        l[i].CustomType = text(w->edtCustomWebsite, l[i].CustomType);
    }
};
// This is true when at least one edit has text; an empty list gives false.
bool anyText(std::initializer_list<const QLineEdit*> edits) {
    for (const QLineEdit* e : edits)
        if (!e->text().isEmpty()) return true;
    return false;
}
}  // namespace

// An e-mail is added only when the address has text; a custom type on its own adds nothing.
void TPrmptGCont1::AddEMailBtnClick() { addEntry(&GContact::Emails, !edtEmail->text().isEmpty(), EntrySetters{this}); }
void TPrmptGCont1::UpdateEMailBtnClick() {
    updateEntry(lvEmail, &GContact::Emails, !edtEmail->text().isEmpty(), EntrySetters{this, &filled_});
}
void TPrmptGCont1::DeleteEMailBtnClick() { deleteEntry(lvEmail, &GContact::Emails); }

void TPrmptGCont1::AddPhoneBtnClick() {
    addEntry(&GContact::PhoneNumbers, !edtPhone->text().isEmpty(), EntrySetters{this});
}
void TPrmptGCont1::UpdatePhoneBtnClick() {
    updateEntry(lvPhone, &GContact::PhoneNumbers, !edtPhone->text().isEmpty(), EntrySetters{this, &filled_});
}
void TPrmptGCont1::DeletePhoneBtnClick() { deleteEntry(lvPhone, &GContact::PhoneNumbers); }

void TPrmptGCont1::AddAddressBtnClick() {
    // An address needs text in at least one of street, zip, city or country; a custom label alone
    // does not add one.
    addEntry(&GContact::PostalAddresses, anyText({edtStreet, edtZip, edtCity, edtCountry}), EntrySetters{this});
}
void TPrmptGCont1::UpdateAddressBtnClick() {
    updateEntry(lvAddress, &GContact::PostalAddresses, anyText({edtStreet, edtZip, edtCity, edtCountry}),
                EntrySetters{this, &filled_});
}
void TPrmptGCont1::DeleteAddressBtnClick() { deleteEntry(lvAddress, &GContact::PostalAddresses); }

void TPrmptGCont1::AddRelationBtnClick() {
    addEntry(&GContact::Relations, !edtRelation->text().isEmpty(), EntrySetters{this});
}
void TPrmptGCont1::UpdateRelationBtnClick() {
    updateEntry(lvRelation, &GContact::Relations, !edtRelation->text().isEmpty(), EntrySetters{this, &filled_});
}
void TPrmptGCont1::DeleteRelationBtnClick() { deleteEntry(lvRelation, &GContact::Relations); }

void TPrmptGCont1::AddIMBtnClick() { addEntry(&GContact::InstantMessengers, !edtIM->text().isEmpty(), EntrySetters{this}); }
void TPrmptGCont1::UpdateIMBtnClick() {
    updateEntry(lvIM, &GContact::InstantMessengers, !edtIM->text().isEmpty(), EntrySetters{this, &filled_});
}
void TPrmptGCont1::DeleteIMBtnClick() { deleteEntry(lvIM, &GContact::InstantMessengers); }

void TPrmptGCont1::AddCustomBtnClick() {
    // A custom field needs both a key and a value; either one alone adds nothing.
    addEntry(&GContact::CustomItems, anyText({edtCustomKey}) && anyText({edtCustomValue}), EntrySetters{this});
}
void TPrmptGCont1::UpdateCustomBtnClick() {
    updateEntry(lvCustom, &GContact::CustomItems, anyText({edtCustomKey}) && anyText({edtCustomValue}),
                EntrySetters{this, &filled_});
}
void TPrmptGCont1::DeleteCustomBtnClick() { deleteEntry(lvCustom, &GContact::CustomItems); }

void TPrmptGCont1::AddWebsiteBtnClick() {
    addEntry(&GContact::Websites, !edtWebsite->text().isEmpty(), EntrySetters{this});
}
void TPrmptGCont1::UpdateWebsiteBtnClick() {
    updateEntry(lvWebsite, &GContact::Websites, !edtWebsite->text().isEmpty(), EntrySetters{this, &filled_});
}
void TPrmptGCont1::DeleteWebsiteBtnClick() { deleteEntry(lvWebsite, &GContact::Websites); }

// The membership stored is the combo entry's data string, not its shown text. With nothing chosen
// in the combo, or no tab contact, nothing changes.
void TPrmptGCont1::AddGroupBtnClick() {
    const auto c = tabContact();
    if (!c || cbGroups->currentIndex() < 0) return;
    c->Groups.append(cbGroups->currentData().toString());
    FillDetailLists(*c);
}

void TPrmptGCont1::DeleteGroupBtnClick() {
    // The service keeps every contact in at least one group: the last membership stays.
    const int row = selectedEntry(lvGroup, &GContact::Groups);
    // The check applies only when a group row is selected. With one membership, the user gets the
    // message and nothing is removed; with 2 or more, deleteEntry removes the selected one.
    if (row >= 0 && draft_->Groups.size() == 1) {
        Dialogs::instance().information(this, "A contact stays in at least one group.");
        return;
    }
    deleteEntry(lvGroup, &GContact::Groups);
}

// Only the tab's line edits are emptied. The type combos, the primary check boxes and the filled_
// records keep their state.
void TPrmptGCont1::ClearTabBtnClick() { ClearTabFields(); }

// importRecord also calls this before each picked record, so values from a previous record cannot
// reach the next contact that is added.
void TPrmptGCont1::ClearTabFields() {
    for (QLineEdit* e : {edtEmail, edtEmailCustom, edtPhone, edtPhoneCustom, edtStreet, edtZip, edtCity, edtCountry,
                         edtAddressCustom, edtRelation, edtCustomRelation, edtIM, edtIMCustom, edtCustomKey,
                         edtCustomValue, edtWebsite, edtCustomWebsite})
        e->clear();
}
