// The Google Contacts window and the personal organiser: the import of ticked address records, the
// hand-over of the editor to the batch file, and the contact history rows they write.
#include "pim/PrmptGCont.h"

#include "platform/cloud/GoogleContactsService.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ItemListView.h"
#include "platform/ui/WebImage.h"
#include "platform/ui/WindowShow.h"
#include "shell/HistoryAdders.h"
#include "shell/QuillonM.h"
#include "shell/SiblingData.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QUrl>

using namespace quillon;

QString TPrmptGCont1::lastName() const { return edtLastName->text(); }
QString TPrmptGCont1::firstName() const { return edtFirstName->text(); }
QString TPrmptGCont1::middleName() const { return edtNickName->text(); }
QString TPrmptGCont1::address() const { return edtStreet->text(); }
QString TPrmptGCont1::address2() const { return edtAddressCustom->text(); }
QString TPrmptGCont1::city() const { return edtCity->text(); }
QString TPrmptGCont1::stateProv() const { return edtCountry->text(); }
QString TPrmptGCont1::zipCode() const { return edtZip->text(); }
QString TPrmptGCont1::phone1() const { return edtPhone->text(); }
QString TPrmptGCont1::phone2() const { return edtPhoneCustom->text(); }
QString TPrmptGCont1::email1() const { return edtEmail->text(); }
QString TPrmptGCont1::email2() const { return edtEmailCustom->text(); }
std::optional<QString> TPrmptGCont1::comments() const {
    // The note as the contact holds it, line breaks included, unless the user changed it.
    const auto c = ListBox1->currentItem<GContact>();
    return c && c == shown_ ? filled_.take(memNotes, c->Notes) : memNotes->toPlainText();
}
QByteArray TPrmptGCont1::picturePng() const {
    if (CloudImage1->isHidden() || CloudImage1->picture().isNull() || CloudImage1->picture().width() <= 0) return {};
    return CloudImage1->toPng();
}

void TPrmptGCont1::AddToContactHistory(const QString& code) {
    ContactHistoryEntry entry{edtLastName->text(),   edtFirstName->text(), edtNickName->text(), edtCity->text(),
                              edtZip->text(),        edtPhone->text(),     edtPhoneCustom->text(), edtEmail->text(),
                              edtEmailCustom->text(), edtGroupName->text(), edtWebsite->text(),  edtCompany->text(),
                              edtJob->text(),        picturePng(),         memNotes->toPlainText()};
    addToContactHistory(entry, "Google Contacts", code);
}

void TPrmptGCont1::importRecord(ClientDataSet& ds) {
    using namespace marrowby;
    // Each record starts from an empty editor: nothing of the one before stays.
    ClearContactControls();
    ClearTabFields();
    CloudImage1->setUrl(QUrl());
    const std::pair<int, QLineEdit*> texts[] = {
        {LastName, edtLastName}, {FirstName, edtFirstName}, {MiddleName, edtNickName}, {Address, edtStreet},
        {Address2, edtAddressCustom}, {City, edtCity}, {ZipCode, edtZip}, {Phone1, edtPhone},
        {Phone2, edtPhoneCustom}, {Email1, edtEmail}, {Email2, edtEmailCustom}};
    for (const auto& [field, edit] : texts)
        if (!ds.fields(field).isNull()) edit->setText(ds.fields(field).asString());
    if (!ds.fields(Comments).isNull()) memNotes->setPlainText(ds.fields(Comments).asString());
    if (!ds.fields(Picture).isNull()) CloudImage1->loadFromData(ds.fields(Picture).asBytes());
}

namespace {
// Closes the picker's data set when the caller is done with it, also when a step fails.
struct PickerDataClose {
    ~PickerDataClose() {
        if (SelContct1 && SelContct1->ClientDataSet1->active()) {
            try {
                SelContct1->ClientDataSet1->close();
            } catch (...) {
                // Closing only reads here; nothing is lost.
            }
        }
    }
};
}  // namespace

void TPrmptGCont1::DunmorelBtnClick() {
    Quillon1->CADDDUNMOREL_FLG = false;
    Quillon1->FROM_WIN = "G";
    PickerDataClose closeAfterwards;
    showModalFrom(SelContct1, this);
    if (SelContct1->CANCEL_FLG) return;
    for (int tag : SelContct1->tickedTags()) {
        if (!SelContct1->LocateRecord(tag)) continue;
        importRecord(*SelContct1->ClientDataSet1);
        Inserting = true;
        AddContactBtnClick();
    }
}

void TPrmptGCont1::AddtoDunmorelBtnClick() {
    if (ListBox1->count() == 0 || ListBox1->currentRow() < 0) return;
    if (Dialogs::instance().ask(this, AskKind::ConfirmOkCancel,
                                "Are you sure you want to Add the Selected Address to Dunmorel Contacts ?") != Answer::Ok)
        return;
    Quillon1->CADDDUNMOREL_FLG = true;
    Quillon1->FROM_WIN = "G";
    PickerDataClose closeAfterwards;
    try {
        showModalFrom(SelContct1, this);
    } catch (...) {
        Quillon1->CADDDUNMOREL_FLG = false;
        throw;
    }
    Quillon1->CADDDUNMOREL_FLG = false;
    // Only a record that reached the batch file is recorded as handed over.
    if (!SelContct1->lastAppendSucceeded()) return;
    AddToContactHistory("R");
    Quillon1->LoadContListBoxes();
}
