#pragma once
// The Live Calendar window: the user's Outlook calendars through Microsoft Graph, the events of the
// chosen calendar in a range of days, an editor that creates, changes and deletes single events,
// and the exchange with the personal organiser through the schedule picker (import of schedule
// records, hand-over of the shown event into the schedule batch file, recorded in the history).
#include "pim/CalendarEditor.h"
#include "pim/SelCalndr.h"
#include "platform/ui/FilledFields.h"

#include <QDialog>
#include <QString>

#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace quillon {
class ConnectionToggle;
class GraphCalendarClient;
class ItemListView;
struct GraphEvent;
}  // namespace quillon

class TPrmptLivCalndr1 : public QDialog, public quillon::ScheduleEditorSource {
    Q_OBJECT
public:
    explicit TPrmptLivCalndr1(QWidget* parent = nullptr);
    ~TPrmptLivCalndr1() override;

    QWidget* Panel1;
    QPushButton* ConnectBtn;
    QPushButton* DunmorelBtn;
    QLabel* Image1;
    QPushButton* THelpBtn;
    QGroupBox* GroupBox1;
    QComboBox* CMBCALNDRS;
    QDateEdit* dpCalStartDate;
    QDateEdit* dpCalEndDate;
    QPushButton* btUpdate;
    QGroupBox* GroupBox2;
    quillon::ItemListView* CloudListView1;
    QGroupBox* GroupBox3;
    QLineEdit* Edit3;  // name
    QLineEdit* Edit4;  // description
    QLineEdit* Edit5;  // location
    QComboBox* CMBVISIBLITY;
    QCheckBox* CHKALLDAY;
    QDateEdit* StartDate;
    QListWidget* StartTime;
    QDateEdit* EndDate;
    QListWidget* EndTime;
    QWidget* Panel2;
    QPushButton* DeleteBtn;
    QPushButton* UpDateBtn2;
    QPushButton* NewBtn;
    QPushButton* DwnLdDMBtn;
    QLabel* MessageLabel;  // status line: "Cancelled" after a cancelled wait
    quillon::GraphCalendarClient* LiveCalendar1;

    // The window's controls follow it; set by SetConnected, never reset by a disconnect.
    bool Connected = false;
    // Between the first and the second press of "New".
    bool Inserting = false;

    // Copies the editor into an event.
    void SetCalendarItem(quillon::GraphEvent& item);
    void ToggleEditControls(bool enable);
    void ClearControls();
    // The entry of a time list that a time text names (-1: none).
    int FindStartTimeIndex(const QString& text, bool hasDate) const;
    int FindEndTimeIndex(const QString& text, bool hasDate) const;
    void FillCalendarItems();

    void FormShow();
    void ConnectBtnClick();
    void LiveCalendar1ReceivedAccessToken();
    void CMBCALNDRSChange();
    void btUpdateClick();
    void CloudListView1Click();
    void CHKALLDAYClick();
    void NewBtnClick();
    void UpDateBtn2Click();
    void DeleteBtnClick();
    void THelpBtnClick();
    void DunmorelBtnClick();
    void DwnLdDMBtnClick();

    // What the schedule picker copies in a hand-over.
    QDate scheduleDate() const override;
    QString scheduleBegin() const override;
    QString scheduleEnd() const override;
    QString scheduleName() const override;
    QString scheduleDescription() const override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SetConnected();
    void ToggleControls();
    void FillCalendars();
    bool ValidateEvent();
    void ShowSelectedEvent(const quillon::GraphEvent& event);
    void AddToCalendarHistory(const QString& code);
    QString selectedCalendarId() const;

    // CONNECTED_FLG (lowered by a disconnect), the caption and the connect routine.
    std::unique_ptr<quillon::ConnectionToggle> Connection;
    // What the editor's fields showed of the selected event right after they were filled: only
    // what the user changed goes into the event.
    quillon::FilledFields Filled;
    std::unique_ptr<quillon::EventTimeFields> Times;
    bool SKIP_FLG = false;
};

extern TPrmptLivCalndr1* PrmptLivCalndr1;
