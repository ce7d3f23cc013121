#include "pim/SelContct.h"

#include "platform/core/FileNames.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/ErrorGuard.h"
#include "shell/QuillonM.h"
#include "shell/SiblingData.h"

#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QShowEvent>

using namespace quillon;

TSelContct1* SelContct1 = nullptr;

namespace {
constexpr int kTagRole = Qt::UserRole + 1;

QHash<QString, ContactEditorSource*>& sources() {
    static QHash<QString, ContactEditorSource*> s;
    return s;
}
}  // namespace

void TSelContct1::setEditorSource(const QString& code, ContactEditorSource* source) { sources()[code] = source; }

TSelContct1::TSelContct1(QWidget* parent)
    : OrganiserPicker("SelContct1", QStringLiteral("Select Contacts"), QSize(604, 456), "LT",
                      new ClientDataSet("Marrowby"), parent) {
    ListBox1->setAlternatingRowColors(true);
    // Never narrower than its text: the window widens for the whole hand-over text.
    Label2->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
    ListBox1->setAccessibleName("Contacts");
}

void TSelContct1::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A file that cannot be read is shown as an error; the picker stays open with an empty list.
    if (!event->spontaneous()) runGuarded([this] { FormShow(); });
}

void TSelContct1::FormShow() {
    CANCEL_FLG = true;
    const bool appendMode = Quillon1->CADDDUNMOREL_FLG;
    if (appendMode) {
        appendOk_ = false;
        Label2->setText(QString());
    }
    ListBox1->clear();
    const QString path = appendMode ? Quillon1->DUNMOREL_PATH4 : Quillon1->DUNMOREL_PATH3;
    if (!appendMode) {
        if (OpenAddressFile(path, false, nullptr)) FillContactList();
        return;
    }
    // A hand-over that did not reach the batch file says why in the status line; the caller reads
    // lastAppendSucceeded() and records nothing.
    const QString couldNot = QStringLiteral("Could not write Marrowby2.cds: ");
    QString failure;
    bool open = false;
    try {
        open = OpenAddressFile(path, true, &failure);
    } catch (const std::exception& e) {
        Label2->setText(couldNot + QString::fromUtf8(e.what()));
        throw;  // a batch file that cannot be read is shown as an error as well
    }
    if (open) {
        try {
            const QString cuts = AddContactToBatch();
            appendOk_ = true;
            QString text = "Marrowby2.cds created. Use Dunmorel Options - Share - Contacts to Add to Dunmorel.";
            if (!cuts.isEmpty()) text += ' ' + cuts;
            Label2->setText(text);
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
            // A batch file that was to be created is not left behind half made.
            ClientDataSet& ds = *ClientDataSet1;
            if (!QFileInfo::exists(ds.fileName())) {
                ds.setFileName(QString());
                ds.close();
                open = false;
            }
        }
    }
    if (!appendOk_) Label2->setText(couldNot + failure);
    if (open) FillContactList();
}

bool TSelContct1::OpenAddressFile(const QString& path, bool appendMode, QString* failure) {
    ClientDataSet& ds = *ClientDataSet1;
    if (ds.active()) ds.close();
    if (path.isEmpty()) {
        if (failure) *failure = QStringLiteral("no file name is set for it");
        return false;
    }
    const bool exists = QFileInfo::exists(resolveCaseInsensitive(path));
    if (!exists && !appendMode) return false;
    if (exists) {
        openSiblingFile(ds, path, addressFields());  // a damaged file throws
    } else {
        try {
            openSiblingFile(ds, path, addressFields());
        } catch (const std::exception& e) {
            if (failure) *failure = QString::fromUtf8(e.what());
            return false;
        }
    }
    if (ds.recordCount() > 0) ds.setIndexFieldNames("LastName;FirstName");
    return true;
}

QString TSelContct1::addressRowText(ClientDataSet& ds) {
    using namespace marrowby;
    QString text;
    for (int f : {LastName, FirstName, MiddleName, Salutation, Address, Address2})
        if (!ds.fields(f).isNull()) text += ds.fields(f).asString() + " - ";
    if (!ds.fields(City).isNull()) text += ds.fields(City).asString();
    return text;
}

void TSelContct1::FillContactList() {
    ClientDataSet& ds = *ClientDataSet1;
    ListBox1->setUpdatesEnabled(false);
    ListBox1->clear();
    for (ds.first(); !ds.eof(); ds.next()) {
        auto* item = new QListWidgetItem(addressRowText(ds), ListBox1);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        item->setSizeHint(QSize(0, 30));
        item->setData(kTagRole, ds.fields(marrowby::ID).asInteger());
    }
    ListBox1->setUpdatesEnabled(true);
}

namespace {
// The names the status line gives the batch file's fields.
const QHash<int, QString>& fieldNames() {
    using namespace marrowby;
    static const QHash<int, QString> names{
        {LastName, "Last name"}, {FirstName, "First name"}, {MiddleName, "Middle name"}, {Address, "Address"},
        {Address2, "Address 2"}, {City, "City"},             {StateProv, "State"},        {ZipCode, "Zip code"},
        {Phone1, "Phone 1"},     {Phone2, "Phone 2"},        {Email1, "E-mail 1"},        {Email2, "E-mail 2"}};
    return names;
}
}  // namespace

QString TSelContct1::AddContactToBatch() {
    const QString code = Quillon1->FROM_WIN;
    ContactEditorSource* from = sources().value(code);
    if (!from) throw std::runtime_error("No contacts window to hand over from");
    ClientDataSet& ds = *ClientDataSet1;
    ds.append();
    try {
        using namespace marrowby;
        // The addresses and numbers first: a cut one is named first.
        const std::pair<int, QString> texts[] = {
            {Email1, from->email1()},     {Email2, from->email2()},       {Phone1, from->phone1()},
            {Phone2, from->phone2()},     {LastName, from->lastName()},   {FirstName, from->firstName()},
            {MiddleName, from->middleName()}, {Salutation, "none"},       {Address, from->address()},
            {Address2, from->address2()}, {City, from->city()},           {StateProv, from->stateProv()},
            {ZipCode, from->zipCode()}};
        // The sibling program reads fields of fixed sizes: a longer value is cut, and the status line
        // names each cut field.
        QStringList cuts;
        for (const auto& [field, value] : texts) {
            ds.fields(field).setAsString(value);
            if (ds.fields(field).asString() == value) continue;
            const QString size = QString::number(ds.fieldDefs().at(field).size);
            cuts << (cuts.isEmpty() ? fieldNames().value(field) + " was cut to " + size + " characters"
                                    : fieldNames().value(field) + " to " + size);
        }
        if (const auto comments = from->comments()) ds.fields(Comments).setAsString(*comments);
        const QByteArray picture = from->picturePng();
        if (!picture.isEmpty()) ds.fields(Picture).setAsBytes(picture);
        ds.fields(LastUpdated).setAsString(Quillon1->FlopDate(QDateTime::currentDateTime()));
        ds.post();
        ds.saveToFile();
        return cuts.isEmpty() ? QString() : cuts.join(", ") + '.';
    } catch (...) {
        if (ds.state() != DataSetState::Browse) ds.cancel();
        else ds.deleteRecord();  // posted but not saved
        throw;
    }
}

int TSelContct1::rowCount() const { return ListBox1->count(); }

bool TSelContct1::rowTicked(int row) const {
    const QListWidgetItem* item = ListBox1->item(row);
    return item && item->checkState() == Qt::Checked;
}

int TSelContct1::rowTag(int row) const {
    const QListWidgetItem* item = ListBox1->item(row);
    return item ? item->data(kTagRole).toInt() : 0;
}

QList<int> TSelContct1::tickedTags() const {
    QList<int> tags;
    for (int row = 0; row < rowCount(); ++row)
        if (rowTicked(row)) tags.append(rowTag(row));
    return tags;
}

bool TSelContct1::LocateRecord(int tag) {
    if (!ClientDataSet1->active()) return false;
    return ClientDataSet1->locate("ID", tag);
}
