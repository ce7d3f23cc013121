#pragma once
// The planner view of the events that the Google Calendar window has fetched: one planner item per
// event, moved, resized, edited, inserted and deleted there; each change stays pending until
// "UpDate" (or the answer No when closing) sends it. Additions and deletions sent are written into
// the calendar history.
//
// The planner keeps its own list of the event objects its items stand for (an item's tag is the
// position in that list) and its pending marks beside them, so a new fetch by the calendar window
// can never point a change at another event: after every fetch the planner is filled again from the
// fetched events, and the changes still pending are carried over by event ID.
#include "platform/cloud/GoogleCalendarClient.h"

#include <QDialog>
#include <QString>
#include <QVector>

class QDateEdit;
class QLabel;
class QPushButton;
class QWidget;

namespace quillon {
class Planner;
struct PlannerItem;

// What the planner reads from the calendar window whose fetched events it shows.
class PlannerCalendarSource {
public:
    virtual ~PlannerCalendarSource() = default;
    // The client that holds the fetched events and sends changes (null: none yet).
    virtual GoogleCalendarClient* calendarClient() = 0;
    // The ID of the calendar selected in the window (empty when none is).
    virtual QString selectedCalendarId() const = 0;
    // The text of the visibility selected in the window's editor ("Default", "Public", "Private").
    virtual QString visibilityText() const = 0;
    // The window fetches its list of events again (and shows it).
    virtual void fetchEventsAgain() = 0;
};
}  // namespace quillon

class TPrmGCalPln1 : public QDialog {
    Q_OBJECT
public:
    explicit TPrmGCalPln1(QWidget* parent = nullptr);

    // The calendar window the planner reads (null: none; the planner then shows nothing).
    static void setCalendarSource(quillon::PlannerCalendarSource* source);

    quillon::Planner* Planner1;
    QWidget* ToolBar1;
    QDateEdit* CalendarPicker1;
    QLabel* Label1;
    QPushButton* UpDateBtn;
    QPushButton* THelpBtn;

    void FormShow();
    void CalendarPicker1Change();
    void UpDateBtnClick();
    void Planner1AfterSelectItem(int index);
    void Planner1AfterInsertItem(int index);
    void Planner1AfterUpdateItem(int index);
    void Planner1BeforeDeleteItem(int index);
    // Runs when the window closes: with pending changes it asks whether to drop them.
    void FormCloseQuery();

    // What a pending change does to a fetched event.
    enum class Mark { None, Update, Delete };
    // The mark pending on the event with this ID (None when there is none).
    Mark pendingMark(const QString& eventId) const;
    // The number of planner items that stand for fetched events (they come first).
    int startItemCount() const { return START_ITEM_COUNT; }
    bool needSave() const { return NEEDSAVE_FLG; }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    struct Entry {
        quillon::CalendarEventPtr event;
        Mark mark = Mark::None;
    };

    quillon::GoogleCalendarClient* client() const;
    void FillPlanner();
    void EventsFetched();
    // The entry the item at `index` stands for; null for an item the user inserted.
    Entry* pairedEntry(int index);
    quillon::PlannerItem itemFor(const quillon::CalendarEvent& event, int tag) const;
    // Sends every pending mark back as the event's fetched values and forgets the changes.
    void DropChanges();
    void AddToCalendarHistory(const QString& sentRecv, const quillon::PlannerItem& item);

    QVector<Entry> entries_;
    quillon::GoogleCalendarClient* watched_ = nullptr;
    int START_ITEM_COUNT = 0;
    bool NEEDSAVE_FLG = false;
    bool sending_ = false;
};

extern TPrmGCalPln1* PrmGCalPln1;
