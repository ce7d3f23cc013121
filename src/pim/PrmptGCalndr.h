#pragma once
// The Google Calendar window: sign in, pick a calendar, list its events in a range of days, and
// create, change and delete events (with their attendees) through the editor; import entries of
// the personal organiser's schedule and hand the editor's event over to it; the calendar history
// records what was created, deleted or handed over.
#include "pim/CalendarEditor.h"
#include "pim/SelCalndr.h"
#include "platform/ui/FilledFields.h"

#include <QDialog>
#include <QStringList>

#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace quillon {
class ConnectionToggle;
class GoogleCalendarClient;
class ItemListView;
struct CalendarEvent;
}  // namespace quillon

class TPrmptGCalndr1 : public QDialog, public quillon::ScheduleEditorSource {
    Q_OBJECT
public:
    explicit TPrmptGCalndr1(QWidget* parent = nullptr);
    ~TPrmptGCalndr1() override;

    // The first step of "New" was taken (editor cleared, caption "Insert").
    bool INSERTNG_FLG = false;
    // The schedule picker is shown in append mode (a hand-over).
    bool ADDDUNMOREL_FLG = false;
    // True while "Update" of the view range refetches: the selection then fills nothing.
    bool SKIP_FLG = false;

    QWidget* ToolBar1;
    QPushButton* ConnectBtn;   // "Connect" / "DisConnect"
    QPushButton* DunmorelBtn;  // import from the personal organiser
    QLabel* Image1;
    QPushButton* THelpBtn;

    QGroupBox* GroupBox1;  // "Calendars"
    QComboBox* CMBCALNDRS;
    QDateEdit* dpCalStartDate;
    QDateEdit* dpCalEndDate;
    QPushButton* UpdateBtn;
    QPushButton* PlannerBtn;
    quillon::ItemListView* CloudListView1;

    QGroupBox* GroupBox2;  // "Events"
    QGroupBox* GroupBox3;  // "Details"
    QLineEdit* Edit3;      // name
    QPlainTextEdit* Memo1; // description
    QLineEdit* Edit5;      // location
    QComboBox* CMBVISIBLITY;
    QCheckBox* CHKALLDAY;
    QDateEdit* StartDate;
    QDateEdit* EndDate;
    QListWidget* StartTime;
    QListWidget* EndTime;
    QPlainTextEdit* Memo2;  // hidden: the attendees of a history record

    QGroupBox* GroupBox4;  // "Attendees"
    quillon::ItemListView* ListViewAtt;
    QLineEdit* EditAttName;
    QLineEdit* EditAttEmail;
    QPushButton* AttAddBtn;
    QPushButton* AttDelBtn;

    QWidget* Panel2;
    QPushButton* DeleteBtn;
    QPushButton* UpDateBtn2;
    QPushButton* NewBtn;     // "New" / "Insert"
    QPushButton* DwnLdDMBtn; // "Add to Dunmorel"

    quillon::GoogleCalendarClient* GCalendar1;

    bool connected() const;

    // The fetched events of the selected calendar in the view range, listed again (the planner
    // calls this after sending its changes).
    void FillCalendarItems();
    void SetConnected();
    void ToggleControls();
    void ClearControls();
    void FillCalendars();
    void ShowSelectedEvent();
    // The editor into `event`.
    void SetCalendarItem(quillon::CalendarEvent& event);
    void FillAttendees(const quillon::CalendarEvent& event);
    void AddToCalendarHistory(const QString& sentRecv);
    // The event of the selected row (null when none).
    std::shared_ptr<quillon::CalendarEvent> selectedEvent() const;
    // The ID of the calendar selected in CMBCALNDRS; throws when there is none.
    QString selectedCalendarId() const;

    void ConnectBtnClick();
    void GCalendar1ReceivedAccessToken();
    void FormClose();
    void THelpBtnClick();
    void CMBCALNDRSChange();
    void UpdateBtnClick();
    void PlannerBtnClick();
    void CloudListView1Click();
    void NewBtnClick();
    void UpDateBtn2Click();
    void DeleteBtnClick();
    void AttAddBtnClick();
    void AttDelBtnClick();
    void ListViewAttSelChanged();
    void DunmorelBtnClick();
    void DwnLdDMBtnClick();

    // What the schedule picker copies in a hand-over.
    QDate scheduleDate() const override;
    QString scheduleBegin() const override;
    QString scheduleEnd() const override;
    QString scheduleName() const override;
    QString scheduleDescription() const override;

    static const QStringList kWorkingControls;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void FormShow();
    void buildControls();

    // The flag (CONNECTED_FLG), the caption and the working controls.
    std::unique_ptr<quillon::ConnectionToggle> Connection;
    // What the editor's fields showed of the selected event right after they were filled: only
    // what the user changed goes into the event.
    quillon::FilledFields Filled;
    std::unique_ptr<quillon::EventTimeFields> Times;
};

extern TPrmptGCalndr1* PrmptGCalndr1;
