#pragma once
// The schedule picker: in import mode the personal organiser's schedule file (Quenloft.cds) as rows
// with check boxes; in append mode (hand-over) it first appends the calling window's editor to the
// batch file Quenloft2.cds, then lists that file.
#include "pim/OrganiserPicker.h"

#include <QDate>
#include <QString>

namespace quillon {

// What the picker reads from the calling calendar window's editor in append mode.
class ScheduleEditorSource {
public:
    virtual ~ScheduleEditorSource() = default;
    virtual QDate scheduleDate() const = 0;
    // The texts of the selected time-list entries (empty when none is selected).
    virtual QString scheduleBegin() const = 0;
    virtual QString scheduleEnd() const = 0;
    virtual QString scheduleName() const = 0;
    virtual QString scheduleDescription() const = 0;
};

// The properties a row carries, read by the callers after the picker has closed.
enum ScheduleRowRole { RowTag = 0x0100, RowTagString, RowStyleName, RowStyleLookup };
}  // namespace quillon

class TSelCalndr1 : public OrganiserPicker {
    Q_OBJECT
public:
    explicit TSelCalndr1(QWidget* parent = nullptr);

    // The editors the picker copies in append mode, by the main window's FRMGOGLIVCLDR_FLG:
    // "G" the Google Calendar window, "M" the Live Calendar window.
    static void setEditorSource(const QString& code, quillon::ScheduleEditorSource* source);

    static QString DateToYMD(const QDate& date);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    void FormShow();
    // Opens the schedule file (append mode creates a missing one); false with the reason in
    // `failure` when it cannot.
    bool OpenScheduleFile(const QString& path, bool appendMode, QString* failure = nullptr);
    void FillEventList();
    void AddEventToBatch();
    void closeData();
};

extern TSelCalndr1* SelCalndr1;
