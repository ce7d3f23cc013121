#pragma once
// The contact picker: in import mode the personal organiser's address file (Marrowby.cds) as rows
// with check boxes; in append mode (hand-over) it first appends the calling window's editor to the
// address batch file Marrowby2.cds, then lists that file.
#include "pim/OrganiserPicker.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace quillon {
class ClientDataSet;

// What the picker reads from the calling contacts window's editor in append mode. A window gives
// what its editor holds; the defaults stand for fields the editor does not have (empty text, no
// comments, no picture).
class ContactEditorSource {
public:
    virtual ~ContactEditorSource() = default;
    virtual QString lastName() const = 0;
    virtual QString firstName() const = 0;
    virtual QString middleName() const { return {}; }
    virtual QString address() const { return {}; }
    virtual QString address2() const { return {}; }
    virtual QString city() const { return {}; }
    virtual QString stateProv() const { return {}; }
    virtual QString zipCode() const { return {}; }
    virtual QString phone1() const { return {}; }
    virtual QString phone2() const { return {}; }
    virtual QString email1() const { return {}; }
    virtual QString email2() const { return {}; }
    // nullopt: the record's comments stay null.
    virtual std::optional<QString> comments() const { return std::nullopt; }
    // The picture shown, as PNG; empty: the record's picture stays null.
    virtual QByteArray picturePng() const { return {}; }
};
}  // namespace quillon

class TSelContct1 : public OrganiserPicker {
    Q_OBJECT
public:
    explicit TSelContct1(QWidget* parent = nullptr);

    // The editors the picker copies in append mode, by the main window's FROM_WIN: "G" the Google
    // Contacts window, "L" the Live Contacts window.
    static void setEditorSource(const QString& code, quillon::ContactEditorSource* source);

    // The rows as the caller reads them after the modal show: their count, ticked state and tag
    // (the record's ID), and the tags of the ticked rows in list order.
    int rowCount() const;
    bool rowTicked(int row) const;
    int rowTag(int row) const;
    QList<int> tickedTags() const;
    // Moves the data set to the record with this ID; false when there is none or the data set is
    // closed.
    bool LocateRecord(int tag);

    // The row text of the current record of an address data set.
    static QString addressRowText(quillon::ClientDataSet& ds);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    // Opens the address file (in append mode, created when missing); false when there is none or
    // it cannot be created (`failure` says why). A damaged file throws.
    bool OpenAddressFile(const QString& path, bool appendMode, QString* failure);
    void FillContactList();
    // Appends the caller's editor to the batch file and saves it; returns the sentence naming the
    // fields that were cut to the file's sizes (empty when none was).
    QString AddContactToBatch();
};

extern TSelContct1* SelContct1;
