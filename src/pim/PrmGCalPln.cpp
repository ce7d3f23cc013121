#include "pim/PrmGCalPln.h"

#include "pim/PrmptGCalndr.h"
#include "platform/cloud/CalendarDays.h"
#include "platform/core/BlockingWait.h"
#include "platform/ui/ColourEdit.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ErrorGuard.h"
#include "platform/ui/Planner.h"
#include "shell/HistoryAdders.h"
#include "shell/QuillonM.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <optional>
#include <stdexcept>

using namespace quillon;

TPrmGCalPln1* PrmGCalPln1 = nullptr;

namespace {

// The Google Calendar window, the planner's source unless another one is set.
class GoogleCalendarWindowSource : public PlannerCalendarSource {
public:
    GoogleCalendarClient* calendarClient() override { return PrmptGCalndr1 ? PrmptGCalndr1->GCalendar1 : nullptr; }
    QString selectedCalendarId() const override {
        return PrmptGCalndr1 ? PrmptGCalndr1->selectedCalendarId() : QString();
    }
    QString visibilityText() const override { return PrmptGCalndr1 ? PrmptGCalndr1->CMBVISIBLITY->currentText() : QString(); }
    void fetchEventsAgain() override {
        if (PrmptGCalndr1) PrmptGCalndr1->FillCalendarItems();
    }
};

PlannerCalendarSource*& chosenSource() {
    static PlannerCalendarSource* s = nullptr;
    return s;
}

PlannerCalendarSource* source() {
    static GoogleCalendarWindowSource window;
    return chosenSource() ? chosenSource() : &window;
}

// The hint of an item the user inserted that is not sent yet.
const QString kAdded = QStringLiteral("ADD");

QString dateTimeText(const QDateTime& t) { return QLocale::system().toString(t, QLocale::ShortFormat); }

// A time as the calendar history keeps it: a blank, then 24-hour hours, minutes and seconds.
QString historyTime(const QDateTime& t) { return " " + t.time().toString("HH:mm:ss"); }

// The item colours chosen on the main window's Options tab.
void useScheduleColours(PlannerItem& item) {
    if (!Quillon1) return;
    item.titleColor = QColor::fromRgba(Quillon1->Edit36->colour());
    item.titleFontColor = QColor::fromRgba(Quillon1->Edit37->colour());
    item.color = QColor::fromRgba(Quillon1->Edit38->colour());
    item.fontColor = QColor::fromRgba(Quillon1->Edit39->colour());
}

}  // namespace

void TPrmGCalPln1::setCalendarSource(PlannerCalendarSource* s) { chosenSource() = s; }

TPrmGCalPln1::TPrmGCalPln1(QWidget* parent) : QDialog(parent) {
    setObjectName("PrmGCalPln1");
    setWindowTitle(QStringLiteral("Google Calendar Planner"));
    resize(723, 611);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ToolBar1 = new QWidget(this);
    ToolBar1->setObjectName("ToolBar1");
    ToolBar1->setFixedHeight(40);
    auto* bar = new QHBoxLayout(ToolBar1);
    bar->setContentsMargins(6, 4, 6, 4);
    CalendarPicker1 = new QDateEdit(ToolBar1);
    CalendarPicker1->setObjectName("CalendarPicker1");
    CalendarPicker1->setAccessibleName("Planner start date");
    CalendarPicker1->setCalendarPopup(true);
    CalendarPicker1->setDate(QDate::currentDate());
    CalendarPicker1->setToolTip("Select Start Date to View Planner");
    Label1 = new QLabel(".", ToolBar1);
    Label1->setObjectName("Label1");
    Label1->setFixedWidth(367);
    UpDateBtn = new QPushButton("UpDate", ToolBar1);
    UpDateBtn->setObjectName("UpDateBtn");
    UpDateBtn->setToolTip("UpDate Google Calendar with this Planner");
    THelpBtn = new QPushButton("Help", ToolBar1);
    THelpBtn->setObjectName("THelpBtn");
    THelpBtn->setToolTip("Help with Google Calendar");
    bar->addWidget(CalendarPicker1);
    bar->addSpacing(8);
    bar->addWidget(Label1);
    bar->addStretch();
    bar->addWidget(UpDateBtn);
    bar->addWidget(THelpBtn);
    layout->addWidget(ToolBar1);

    Planner1 = new Planner(this);
    Planner1->setObjectName("Planner1");
    Planner1->setAccessibleName("Planner");
    Planner1->setDisplayUnitSize(25);
    QFont titleFont = Planner1->font();
    titleFont.setPixelSize(16);
    Planner1->setItemTitleFont(titleFont);
    layout->addWidget(Planner1, 1);

    connect(CalendarPicker1, &QDateEdit::dateChanged, this, guarded([this] { CalendarPicker1Change(); }));
    connect(UpDateBtn, &QPushButton::clicked, this, guarded([this] { UpDateBtnClick(); }));
    connect(Planner1, &Planner::itemSelected, this, guarded([this](int i) { Planner1AfterSelectItem(i); }));
    connect(Planner1, &Planner::itemInserted, this, guarded([this](int i) { Planner1AfterInsertItem(i); }));
    connect(Planner1, &Planner::itemUpdated, this, guarded([this](int i) { Planner1AfterUpdateItem(i); }));
    connect(Planner1, &Planner::itemAboutToBeDeleted, this,
            guarded([this](int i) { Planner1BeforeDeleteItem(i); }));
}

GoogleCalendarClient* TPrmGCalPln1::client() const { return source() ? source()->calendarClient() : nullptr; }

TPrmGCalPln1::Mark TPrmGCalPln1::pendingMark(const QString& eventId) const {
    for (const Entry& e : entries_)
        if (e.event && e.event->id == eventId && e.mark != Mark::None) return e.mark;
    return Mark::None;
}

void TPrmGCalPln1::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) runGuarded([this] { FormShow(); });
}

void TPrmGCalPln1::FormShow() {
    START_ITEM_COUNT = 0;
    NEEDSAVE_FLG = false;
    // Every showing starts from the fetched events alone: nothing of an earlier showing is pending.
    entries_.clear();
    Planner1->items().clear();
    Label1->setText(".");
    GoogleCalendarClient* c = client();
    if (c != watched_) {
        if (watched_) disconnect(watched_, nullptr, this, nullptr);
        watched_ = c;
        if (c) connect(c, &GoogleCalendarClient::eventsFetched, this, guarded([this] { EventsFetched(); }));
    }
    if (!c || c->items().isEmpty()) return;
    {
        const QSignalBlocker block(CalendarPicker1);
        CalendarPicker1->setDate(c->items().first()->start.date());
    }
    CalendarPicker1Change();
    FillPlanner();
}

void TPrmGCalPln1::EventsFetched() {
    // While the window is hidden its next showing fills it.
    if (isVisible()) FillPlanner();
}

PlannerItem TPrmGCalPln1::itemFor(const CalendarEvent& event, int tag) const {
    PlannerItem item;
    item.title = event.description;
    item.text = event.summary;
    // An all-day event stands from the first instant of its first day to that of the day after.
    item.start = event.allDay ? firstInstantOf(event.start.date()) : event.start;
    item.end = event.allDay ? firstInstantOf(event.end.date()) : event.end;
    item.tag = tag;
    useScheduleColours(item);
    return item;
}

TPrmGCalPln1::Entry* TPrmGCalPln1::pairedEntry(int index) {
    if (index < 0 || index >= Planner1->items().count()) return nullptr;
    const PlannerItem& item = Planner1->items().at(index);
    if (!item.hint.isEmpty() || item.tag < 0 || item.tag >= entries_.size()) return nullptr;
    return &entries_[item.tag];
}

void TPrmGCalPln1::FillPlanner() {
    GoogleCalendarClient* c = client();
    const QList<CalendarEventPtr> fetched = c ? c->items() : QList<CalendarEventPtr>{};
    Planner& p = *Planner1;

    // The changes still pending: marked events (with the item the user changed) by event ID, in
    // their order, and the inserted items not sent yet.
    struct Pending {
        Entry entry;
        std::optional<PlannerItem> item;
    };
    QHash<QString, Pending> pending;
    QStringList pendingOrder;
    for (const Entry& e : entries_)
        if (e.mark != Mark::None && e.event) {
            pending.insert(e.event->id, {e, std::nullopt});
            pendingOrder << e.event->id;
        }
    QVector<PlannerItem> added;
    for (int i = 0; i < p.items().count(); ++i) {
        const PlannerItem& it = p.items().at(i);
        if (it.hint == kAdded) added << it;
        else if (Entry* e = pairedEntry(i); e && e->mark == Mark::Update) pending[e->event->id].item = it;
    }

    PlannerUpdateGuard guard(p);
    p.items().clear();
    p.setKeyboardInsertMode(Planner::KeyboardInsertMode::Selection);
    p.setMouseInsertMode(Planner::MouseInsertMode::DialogAfterSelection);
    p.setUpdateMode(Planner::UpdateMode::Dialog);
    entries_.clear();
    auto place = [&](const CalendarEventPtr& event, const Pending* carried) {
        const int tag = int(entries_.size());
        const Mark mark = carried ? carried->entry.mark : Mark::None;
        entries_.append({event, mark});
        if (mark == Mark::Delete) return;  // its item is gone
        PlannerItem item = carried && carried->item ? *carried->item : itemFor(*event, tag);
        item.tag = tag;
        p.items().add(item);
    };
    for (const CalendarEventPtr& event : fetched) {
        if (!event) continue;
        const auto it = pending.find(event->id);
        if (it == pending.end()) {
            place(event, nullptr);
        } else {
            place(event, &*it);  // the newly fetched object, with the change still to send
            pending.erase(it);
        }
    }
    // Marked events the new fetch no longer lists (moved out of its range) keep their change.
    for (const QString& id : pendingOrder)
        if (const auto it = pending.constFind(id); it != pending.cend()) place(it->entry.event, &*it);
    START_ITEM_COUNT = p.items().count();
    for (const PlannerItem& item : added) p.items().add(item);
}

void TPrmGCalPln1::CalendarPicker1Change() {
    const QDateTime d(CalendarPicker1->date(), QTime(0, 0));
    if (!d.isValid()) throw std::runtime_error("The picked date is not a valid date.");
    Planner1->setModeStartTime(d);
    Planner1->setViewStart(d);
    Planner1->setViewRow(40);
}

void TPrmGCalPln1::Planner1AfterSelectItem(int index) {
    if (index < 0 || index >= Planner1->items().count()) return;
    const PlannerItem& item = Planner1->items().at(index);
    Label1->setText(item.title + " - " + dateTimeText(item.start) + " - " + dateTimeText(item.end));
    Label1->repaint();
}

void TPrmGCalPln1::Planner1AfterInsertItem(int index) {
    if (index < 0 || index >= Planner1->items().count()) return;
    PlannerItem item = Planner1->items().at(index);
    item.hint = kAdded;
    item.tag = -1;
    useScheduleColours(item);
    Planner1->items().set(index, item);
    NEEDSAVE_FLG = true;
}

void TPrmGCalPln1::Planner1AfterUpdateItem(int index) {
    NEEDSAVE_FLG = true;
    Entry* e = pairedEntry(index);
    if (!e) return;
    e->mark = Mark::Update;
    // The event still holds its fetched values, so this sends nothing that changes it: the new
    // ones go out with "UpDate".
    if (GoogleCalendarClient* c = client()) c->updateEvent(*e->event);
}

void TPrmGCalPln1::Planner1BeforeDeleteItem(int index) {
    NEEDSAVE_FLG = true;
    Entry* e = pairedEntry(index);
    if (!e) return;  // an inserted item: nothing was sent for it
    e->mark = Mark::Delete;
    --START_ITEM_COUNT;
    if (GoogleCalendarClient* c = client()) c->updateEvent(*e->event);
}

void TPrmGCalPln1::UpDateBtnClick() {
    GoogleCalendarClient* c = client();
    if (!c) return;
    if (sending_) return;
    sending_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{sending_};
    WaitTask task("Updating Google Calendar");
    PlannerItemModel& items = Planner1->items();

    // Changes: the items' values into their events. A mark is cleared only once its event is sent,
    // so after a failure the next "UpDate" sends what is left and nothing twice.
    for (int i = 0; i < entries_.size(); ++i) {
        Entry& e = entries_[i];
        if (e.mark != Mark::Update) continue;
        for (int k = 0; k < START_ITEM_COUNT && k < items.count(); ++k) {
            const PlannerItem& item = items.at(k);
            if (item.tag != i || !item.hint.isEmpty()) continue;
            // Only what differs from the event as fetched goes out; the event takes the change once
            // the service has it.
            CalendarEvent changed = *e.event;
            changed.start = item.start;
            changed.end = item.end;
            changed.description = item.title;
            changed.summary = item.text;
            c->updateEvent(changed);
            *e.event = changed;
            break;
        }
        e.mark = Mark::None;
    }

    // Additions, into the calendar selected in the calendar window.
    for (int k = START_ITEM_COUNT; k < items.count(); ++k) {
        PlannerItem item = items.at(k);
        if (item.hint != kAdded) continue;
        const QString calendarId = source()->selectedCalendarId();
        if (calendarId.isEmpty()) throw std::runtime_error("No calendar is selected in the Google Calendar window.");
        CalendarEvent ev;
        ev.calendarId = calendarId;
        ev.start = item.start;
        ev.end = item.end.isValid() && item.end > item.start ? item.end : item.start.addSecs(60 * Planner1->displayUnitMinutes());
        ev.description = item.title;
        ev.summary = item.text;
        c->insertEvent(ev);
        item.hint.clear();  // sent: no longer an addition, and paired with no fetched event
        item.tag = -1;
        items.set(k, item);
        AddToCalendarHistory("S", item);
    }

    // Deletions, from the last to the first, each recorded from the event's own values.
    for (int i = int(entries_.size()) - 1; i >= 0; --i) {
        Entry& e = entries_[i];
        if (e.mark != Mark::Delete) continue;
        c->deleteEvent(*e.event);
        e.mark = Mark::None;
        AddToCalendarHistory("R", itemFor(*e.event, i));
    }

    NEEDSAVE_FLG = false;
    Label1->setText("Google Canendar Successfully Updated.");
    Label1->repaint();
    if (source()) source()->fetchEventsAgain();
}

void TPrmGCalPln1::DropChanges() {
    GoogleCalendarClient* c = client();
    for (Entry& e : entries_) {
        if (e.mark == Mark::None) continue;
        e.mark = Mark::None;
        if (c) c->updateEvent(*e.event);  // the fetched values: nothing that changes the event
    }
}

void TPrmGCalPln1::FormCloseQuery() {
    if (!NEEDSAVE_FLG) return;
    const Answer a = Dialogs::instance().ask(this, AskKind::WarningYesNo,
                                             "Do you want to exit Planner without Saving Calendar Information ? ");
    runGuarded([&] {
        if (a == Answer::Yes) DropChanges();
        else UpDateBtnClick();
    });
    // Both answers leave nothing pending; the planner's own changes go with them.
    for (Entry& e : entries_) e.mark = Mark::None;
    Planner1->items().clear();
    NEEDSAVE_FLG = false;
}

void TPrmGCalPln1::done(int result) {
    FormCloseQuery();
    QDialog::done(result);
}

void TPrmGCalPln1::AddToCalendarHistory(const QString& sentRecv, const PlannerItem& item) {
    CalendarHistoryEvent h;
    h.name = item.title;
    h.begDate = item.start.date();
    h.endDate = item.end.date();
    h.begTime = historyTime(item.start);
    h.endTime = historyTime(item.end);
    h.allDay = false;
    h.visibility = source() ? source()->visibilityText() : QString();
    h.description = item.text;
    addToCalendarHistory(h, sentRecv);
    Quillon1->LoadCalListBoxes();
}
