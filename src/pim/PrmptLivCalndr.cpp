/*
 * Drives a dialog that connects a Graph calendar client, lists the account's calendars in a combo,
 * fetches the chosen calendar's events for a date range into a list, and edits single events in
 * the details group. The constructor builds the widgets, routes every signal through guarded(),
 * loads stored tokens and gives a ConnectPlan to a ConnectionToggle. Connecting, whether through
 * the token signal or the plan's whenConnected, runs SetConnected, which enables the controls and
 * fills calendars, then events. Picking a row copies the event into the editor through Filled and
 * Times, and SetCalendarItem reads the editor back for insert, update and import. Two buttons
 * exchange data with the schedule picker SelCalndr1, which reads this dialog as editor source "M"
 * while it exists.
 */
#include "pim/PrmptLivCalndr.h"

#include "pim/CalendarEditor.h"
#include "pim/CalendarTimes.h"
#include "pim/LiveWindows.h"
#include "pim/PrmptGCalndr.h"
#include "platform/cloud/GraphCalendarClient.h"
#include "platform/core/BlockingWait.h"
#include "platform/ui/Caption.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ErrorGuard.h"
#include "platform/ui/ItemListView.h"
#include "platform/ui/StatusLabel.h"
#include "platform/ui/WindowShow.h"
#include "sharing/CloudWindow.h"
#include "shell/HelpWin.h"
#include "shell/HistoryAdders.h"
#include "shell/QuillonM.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

using namespace quillon;

// Starts null; nothing in this file assigns it.
TPrmptLivCalndr1* PrmptLivCalndr1 = nullptr;

namespace {

QStringList eventRow(const GraphEvent& e) { return eventRowTextsFrom(e.start, e.end, e.subject, e.description); }

// The tooltip is set only when a hint is given.
QPushButton* button(const QString& name, const QString& text, const QString& hint, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    if (!hint.isEmpty()) b->setToolTip(hint);
    return b;
}

// Starts at today's date and opens a calendar popup.
QDateEdit* dateEdit(const QString& name, const QString& hint, QWidget* parent) {
    auto* d = new QDateEdit(QDate::currentDate(), parent);
    d->setObjectName(name);
    d->setCalendarPopup(true);
    d->setToolTip(hint);
    return d;
}

QLineEdit* lineEdit(const QString& name, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

}  // namespace

TPrmptLivCalndr1::TPrmptLivCalndr1(QWidget* parent) : QDialog(parent) {
    setObjectName("PrmptLivCalndr1");
    setWindowTitle(QStringLiteral("MS Live Calendar"));
    resize(762, 725);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    Panel1->setFixedHeight(41);
    auto* tools = new QHBoxLayout(Panel1);
    tools->setContentsMargins(6, 4, 6, 4);
    ConnectBtn = button("ConnectBtn", "Connect", "Connect to MS Live Calendar", Panel1);
    DunmorelBtn = button("DunmorelBtn", "Dunmorel Schedule", "Get Schedule from Dunmorel", Panel1);
    Image1 = new QLabel(Panel1);
    Image1->setObjectName("Image1");
    Image1->setPixmap(liveLogo());
    Image1->setFixedSize(24, 24);
    THelpBtn = button("THelpBtn", "Help", "Help with Ms Live Calendar", Panel1);
    tools->addWidget(ConnectBtn);
    tools->addWidget(DunmorelBtn);
    tools->addWidget(Image1);
    tools->addStretch();
    tools->addWidget(THelpBtn);
    layout->addWidget(Panel1);

    GroupBox1 = new QGroupBox("Calendars", this);
    GroupBox1->setObjectName("GroupBox1");
    GroupBox1->setFixedHeight(82);
    auto* range = new QHBoxLayout(GroupBox1);
    CMBCALNDRS = new QComboBox(GroupBox1);
    CMBCALNDRS->setObjectName("CMBCALNDRS");
    CMBCALNDRS->setAccessibleName("Calendar");
    CMBCALNDRS->setToolTip("Select Calendar or Schedule");
    CMBCALNDRS->setMinimumWidth(220);
    dpCalStartDate = dateEdit("dpCalStartDate", "Select Start Date to Display Events", GroupBox1);
    dpCalEndDate = dateEdit("dpCalEndDate", "Select End Date to Display Events", GroupBox1);
    btUpdate = button("btUpdate", "Update", "Select Events in Date Range", GroupBox1);
    range->addWidget(CMBCALNDRS);
    range->addSpacing(12);
    range->addWidget(captionOf("Start date:", dpCalStartDate));
    range->addWidget(dpCalStartDate);
    range->addWidget(captionOf("End date:", dpCalEndDate));
    range->addWidget(dpCalEndDate);
    range->addWidget(btUpdate);
    range->addStretch();
    layout->addWidget(GroupBox1);

    GroupBox2 = new QGroupBox("Events", this);
    GroupBox2->setObjectName("GroupBox2");
    auto* events = new QVBoxLayout(GroupBox2);
    CloudListView1 = new ItemListView(GroupBox2);
    CloudListView1->setObjectName("CloudListView1");
    CloudListView1->setAccessibleName("Events");
    CloudListView1->setColumns({{"Start time", 140}, {"End time", 140}, {"Subject", 200}, {"Description", 300}});
    events->addWidget(CloudListView1);
    layout->addWidget(GroupBox2, 1);

    GroupBox3 = new QGroupBox("Details", this);
    GroupBox3->setObjectName("GroupBox3");
    GroupBox3->setFixedHeight(276);
    auto* details = new QVBoxLayout(GroupBox3);
    auto* grid = new QGridLayout;
    Edit3 = lineEdit("Edit3", GroupBox3);
    Edit4 = lineEdit("Edit4", GroupBox3);
    Edit5 = lineEdit("Edit5", GroupBox3);
    CMBVISIBLITY = new QComboBox(GroupBox3);
    CMBVISIBLITY->setObjectName("CMBVISIBLITY");
    CMBVISIBLITY->addItems({"Public", "Private"});
    CMBVISIBLITY->setToolTip("Select Visibility of Event");
    CHKALLDAY = new QCheckBox("This is an all day Event", GroupBox3);
    CHKALLDAY->setObjectName("CHKALLDAY");
    StartDate = dateEdit("StartDate", "Select Start Time for Event", GroupBox3);
    StartDate->setAccessibleName("Start date");
    prepareDateField(StartDate);
    StartTime = makeTimeList(GroupBox3, "StartTime", "Start time");
    EndDate = dateEdit("EndDate", "Select End Time for Event", GroupBox3);
    EndDate->setAccessibleName("End date");
    prepareDateField(EndDate);
    EndTime = makeTimeList(GroupBox3, "EndTime", "End time");
    Times = std::make_unique<EventTimeFields>(StartDate, StartTime, EndDate, EndTime, CHKALLDAY);
    grid->addWidget(captionOf("Name:", Edit3), 0, 0);
    grid->addWidget(Edit3, 0, 1, 1, 4);
    grid->addWidget(captionOf("Description:", Edit4), 1, 0);
    grid->addWidget(Edit4, 1, 1, 1, 4);
    grid->addWidget(captionOf("Location:", Edit5), 2, 0);
    grid->addWidget(Edit5, 2, 1, 1, 4);
    grid->addWidget(captionOf("Visibility:", CMBVISIBLITY), 3, 0);
    grid->addWidget(CMBVISIBLITY, 3, 1);
    grid->addWidget(CHKALLDAY, 3, 2, 1, 3);
    grid->addWidget(new QLabel("Start time:", GroupBox3), 4, 0);
    grid->addWidget(StartDate, 4, 1);
    grid->addWidget(StartTime, 4, 2);
    grid->addWidget(new QLabel("End time:", GroupBox3), 4, 3, Qt::AlignRight);
    grid->addWidget(EndDate, 4, 4);
    grid->addWidget(EndTime, 4, 5);
    grid->setColumnStretch(6, 1);
    details->addLayout(grid);
    details->addStretch();
    Panel2 = new QWidget(GroupBox3);
    Panel2->setObjectName("Panel2");
    auto* buttons = new QHBoxLayout(Panel2);
    buttons->setContentsMargins(0, 0, 0, 0);
    DeleteBtn = button("DeleteBtn", "Delete", "Delete Event on MS Live Calendar", Panel2);
    UpDateBtn2 = button("UpDateBtn2", "Update", "Update Event on MS Live Calendar", Panel2);
    NewBtn = button("NewBtn", "New", "New Event on MS Live Calendar", Panel2);
    DwnLdDMBtn = button("DwnLdDMBtn", "Add to Dunmorel", "Add Event to Dunmorel Schedules", Panel2);
    buttons->addWidget(DeleteBtn);
    buttons->addWidget(UpDateBtn2);
    buttons->addWidget(NewBtn);
    buttons->addStretch();
    buttons->addWidget(DwnLdDMBtn);
    details->addWidget(Panel2);
    layout->addWidget(GroupBox3);

    MessageLabel = new StatusLabel(this);
    MessageLabel->setObjectName("MessageLabel");
    MessageLabel->setContentsMargins(8, 0, 8, 4);
    layout->addWidget(MessageLabel);
    // The status label is registered with the dialog so that other code can report into it.
    setMessageLabel(this, MessageLabel);

    LiveCalendar1 = new GraphCalendarClient(this);
    setUpLiveClient(*LiveCalendar1, this);
    connect(LiveCalendar1, &CloudService::receivedAccessToken, this, guarded([this] { LiveCalendar1ReceivedAccessToken(); }));
    connect(ConnectBtn, &QPushButton::clicked, this, guarded([this] { ConnectBtnClick(); }));
    connect(DunmorelBtn, &QPushButton::clicked, this, guarded([this] { DunmorelBtnClick(); }));
    connect(THelpBtn, &QPushButton::clicked, this, guarded([this] { THelpBtnClick(); }));
    // currentIndexChanged also fires on programmatic changes, so FillCalendars blocks it and
    // CMBCALNDRSChange checks SKIP_FLG.
    connect(CMBCALNDRS, &QComboBox::currentIndexChanged, this, guarded([this] { CMBCALNDRSChange(); }));
    connect(btUpdate, &QPushButton::clicked, this, guarded([this] { btUpdateClick(); }));
    connect(CloudListView1, &ItemListView::currentRowChanged, this, guarded([this] { CloudListView1Click(); }));
    connect(CHKALLDAY, &QCheckBox::toggled, this, guarded([this] { CHKALLDAYClick(); }));
    connect(NewBtn, &QPushButton::clicked, this, guarded([this] { NewBtnClick(); }));
    connect(UpDateBtn2, &QPushButton::clicked, this, guarded([this] { UpDateBtn2Click(); }));
    connect(DeleteBtn, &QPushButton::clicked, this, guarded([this] { DeleteBtnClick(); }));
    connect(DwnLdDMBtn, &QPushButton::clicked, this, guarded([this] { DwnLdDMBtnClick(); }));

    // FormCreate. No token file: the tokens live in the secret store only, loaded once here.
    TokenStore& store = LiveCalendar1->persistTokens();
    store.setLocation(TokenStore::Location::SecretStoreOnly);
    store.setSection(QStringLiteral("tokens"));
    readWhileBuilding([this] { LiveCalendar1->loadTokens(); });
    // Default range: one month before today to two months after.
    dpCalStartDate->setDate(QDate::currentDate().addMonths(-1));
    dpCalEndDate->setDate(QDate::currentDate().addMonths(2));

    ConnectPlan plan;
    plan.steps.loadTokens = false;
    plan.emptyKeyMessage = false;
    plan.whenConnected = [this] { SetConnected(); };
    // setCurrentRow(0) emits nothing when row 0 is already current, so CloudListView1Click is
    // called directly to fill the editor anyway.
    plan.afterwards = [this] {
        FillCalendarItems();
        if (CloudListView1->count() > 0) {
            CloudListView1->setCurrentRow(0);
            CloudListView1Click();
        }
    };
    // No control names are passed; ToggleControls does the enabling from the Connected flag
    // instead.
    Connection = std::make_unique<ConnectionToggle>(this, LiveCalendar1, ConnectBtn, QStringList{}, plan,
                                                    ConnectionToggle::OnClose::Always);
    // With Connected false, ToggleControls disables every working control until a connection is
    // made.
    ClearControls();
    Inserting = false;
    Connected = false;
    SKIP_FLG = false;
    ToggleControls();
    // The picker reads the editor through this registration; the destructor clears it so the
    // picker never reaches a destroyed dialog.
    TSelCalndr1::setEditorSource("M", this);
}

TPrmptLivCalndr1::~TPrmptLivCalndr1() { TSelCalndr1::setEditorSource("M", nullptr); }

// Spontaneous show events come from the window system, for example on restoring; only the
// application's own show runs FormShow.
void TPrmptLivCalndr1::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void TPrmptLivCalndr1::FormShow() {
    move(300, 10);
    // Fixed default entries of the two time lists, applied on each non-spontaneous show.
    StartTime->setCurrentRow(25);
    EndTime->setCurrentRow(27);
    // Enabled only when the main window exists and its CHKUSEDM box exists and is ticked.
    DunmorelBtn->setEnabled(Quillon1 && Quillon1->CHKUSEDM && Quillon1->CHKUSEDM->isChecked());
}

// --- connection -------------------------------------------------------------------------------

void TPrmptLivCalndr1::ConnectBtnClick() {
    // Raised for the whole click so that combo changes made while connecting are ignored; the
    // scope guard lowers it on every exit, including an exception.
    SKIP_FLG = true;
    const auto reset = qScopeGuard([this] { SKIP_FLG = false; });
    // The caption reads "Connect" only before connecting, so logging is turned on for a connect
    // and not for a disconnect.
    if (ConnectBtn->text() == QLatin1String("Connect")) LiveCalendar1->setLogging(true);
    Connection->click();
}

void TPrmptLivCalndr1::LiveCalendar1ReceivedAccessToken() {
    // Tokens are saved before the controls are enabled and the lists fetched.
    LiveCalendar1->saveTokens();
    SetConnected();
}

void TPrmptLivCalndr1::SetConnected() {
    Connection->setConnected(true);
    Connected = true;
    ToggleControls();
    // Calendars come first because FillCalendarItems reads the selected calendar id; the signal
    // block in FillCalendars keeps the fetch to this single call.
    FillCalendars();
    FillCalendarItems();
}

void TPrmptLivCalndr1::ToggleControls() {
    // Disabling GroupBox3 and Panel2 also disables their children, so DwnLdDMBtn follows the
    // connection without being listed.
    for (QWidget* w : std::initializer_list<QWidget*>{GroupBox1, GroupBox2, GroupBox3, Panel2, CMBCALNDRS, dpCalStartDate,
                                                     dpCalEndDate, btUpdate, Edit3, Edit4, Edit5, CMBVISIBLITY, CHKALLDAY,
                                                     StartDate, EndDate, StartTime, EndTime, NewBtn, DeleteBtn, UpDateBtn2})
        w->setEnabled(Connected);
}

void TPrmptLivCalndr1::ToggleEditControls(bool enable) {
    // The editing subset only, used to lock the editor for a read-only calendar; the range
    // controls stay as they are.
    for (QWidget* w : std::initializer_list<QWidget*>{Edit3, Edit4, Edit5, CMBVISIBLITY, CHKALLDAY, StartDate, EndDate,
                                                     StartTime, EndTime, NewBtn, DeleteBtn, UpDateBtn2})
        w->setEnabled(enable);
}

void TPrmptLivCalndr1::ClearControls() {
    // Forgetting the filled values and times first makes later reads treat the fields as fresh
    // input.
    Filled.clear();
    Times->forget();
    Edit3->clear();
    Edit4->clear();
    Edit5->clear();
    CMBVISIBLITY->setCurrentIndex(0);
    CHKALLDAY->setChecked(false);
    StartDate->setDate(QDate::currentDate());
    EndDate->setDate(QDate::currentDate());
}

// --- lists ------------------------------------------------------------------------------------

void TPrmptLivCalndr1::FillCalendars() {
    try {
        // The list is fetched before the combo is cleared, so a failing call leaves the old
        // entries in place.
        const QList<GraphCalendar> calendars = LiveCalendar1->listCalendars();
        const QSignalBlocker block(CMBCALNDRS);  // the events are fetched once, by the caller
        CMBCALNDRS->clear();
        // The calendar id is stored as item data and read back by selectedCalendarId.
        for (const GraphCalendar& c : calendars) CMBCALNDRS->addItem(c.name, c.id);
        if (CMBCALNDRS->count() > 0) CMBCALNDRS->setCurrentIndex(0);
    } catch (const std::exception& e) {
        // The combo shows what it held; the status line says why (a refusal is no empty account).
        MessageLabel->setText(QString::fromUtf8(e.what()));
    }
}

QString TPrmptLivCalndr1::selectedCalendarId() const {
    // Empty when the combo has no current entry; callers treat empty as no calendar chosen.
    return CMBCALNDRS->currentIndex() < 0 ? QString() : CMBCALNDRS->currentData().toString();
}

void TPrmptLivCalndr1::FillCalendarItems() {
    const QString id = selectedCalendarId();
    // No calendar selected: nothing is fetched and the list keeps its rows.
    if (id.isEmpty()) return;
    bool readOnly = false;
    // The last calendar with a matching id decides; an id not found leaves the editor enabled.
    for (const GraphCalendar& c : LiveCalendar1->calendars())
        if (c.id == id) readOnly = c.readOnly;
    ToggleEditControls(!readOnly);
    try {
        LiveCalendar1->fetchEvents(id, dpCalStartDate->date(), dpCalEndDate->date());
    } catch (const std::exception& e) {
        // The list shows what the client holds; the status line says why.
        MessageLabel->setText(QString::fromUtf8(e.what()));
    }
    // Filled after a failed fetch too, so the list shows whatever the client still holds.
    const auto& items = LiveCalendar1->items();
    CloudListView1->fill<GraphEvent>(std::vector<GraphEventPtr>(items.begin(), items.end()), eventRow);
}

void TPrmptLivCalndr1::CMBCALNDRSChange() {
    // Set during ConnectBtnClick, so combo changes caused by connecting do not refetch.
    if (SKIP_FLG) return;
    try {
        ClearControls();
        FillCalendarItems();
    } catch (const std::exception&) {
        // Dropped, as the fetch's own failures are.
    }
}

// Refetches the selected calendar for the dates now in the two range fields.
void TPrmptLivCalndr1::btUpdateClick() { FillCalendarItems(); }

// --- editor -----------------------------------------------------------------------------------

void TPrmptLivCalndr1::CloudListView1Click() {
    // An empty list has no current item to show.
    if (CloudListView1->count() == 0) return;
    const GraphEventPtr event = CloudListView1->currentItem<GraphEvent>();
    if (event) ShowSelectedEvent(*event);
}

void TPrmptLivCalndr1::ShowSelectedEvent(const GraphEvent& e) {
    // Each fill records what the field showed, so SetCalendarItem can tell which values the user
    // changed.
    Filled.fill(Edit3, e.subject);
    Filled.fill(Edit5, e.location);
    Filled.fill(Edit4, e.description);
    for (QLineEdit* edit : {Edit3, Edit4, Edit5}) edit->setCursorPosition(0);  // each text shown from its start
    // The entries of the event's own times (an all-day event's days begin at 0:00).
    Times->show(e.start, e.end, e.allDay);
    CMBVISIBLITY->setCurrentIndex(e.visibility());
}

// Start and end lists share the same entries, so both lookups use one search.
int TPrmptLivCalndr1::FindStartTimeIndex(const QString& text, bool hasDate) const { return findTimeIndex(text, hasDate); }

int TPrmptLivCalndr1::FindEndTimeIndex(const QString& text, bool hasDate) const { return findTimeIndex(text, hasDate); }

// An all-day event takes no times of day, so both time lists are locked while the box is ticked.
void TPrmptLivCalndr1::CHKALLDAYClick() {
    StartTime->setEnabled(!CHKALLDAY->isChecked());
    EndTime->setEnabled(!CHKALLDAY->isChecked());
}

void TPrmptLivCalndr1::SetCalendarItem(GraphEvent& item) {
    // A non-empty fetched marks an event that came from the service; a new GraphEvent has it
    // empty.
    const bool fetched = !item.fetched.isEmpty();
    // A fetched event keeps each value the user left as it was filled in (a line edit may not give
    // it back as it came); a new one takes the fields as they are.
    item.subject = fetched ? Filled.take(Edit3, item.subject) : Edit3->text();
    item.description = fetched ? Filled.take(Edit4, item.description) : Edit4->text();
    item.location = fetched ? Filled.take(Edit5, item.location) : Edit5->text();
    item.allDay = CHKALLDAY->isChecked();
    // For an all-day event the time lists are not touched.
    if (!item.allDay) {
        // A time no entry shows keeps the event's own time of day; without one, entry 0 (midnight).
        if (StartTime->currentRow() < 0 && !item.start.isValid()) StartTime->setCurrentRow(0);
        if (EndTime->currentRow() < 0 && !item.end.isValid()) EndTime->setCurrentRow(0);
    }
    // The event's previous start and end are passed in so the fields can fall back to them.
    const EditorTimes t = Times->times(item.start, item.end);
    item.start = t.start;
    item.end = t.end;
    // The combo's index is passed straight through: 0 for Public, 1 for Private.
    item.setVisibility(CMBVISIBLITY->currentIndex());
}

bool TPrmptLivCalndr1::ValidateEvent() {
    // Name is checked before description, so only the first empty field is reported and focused;
    // location may be empty.
    if (Edit3->text().isEmpty()) {
        Dialogs::instance().information(this, "Name field cannot be empty");
        Edit3->setFocus();
        return false;
    }
    if (Edit4->text().isEmpty()) {
        Dialogs::instance().information(this, "Description field cannot be empty");
        Edit4->setFocus();
        return false;
    }
    return true;
}

void TPrmptLivCalndr1::NewBtnClick() {
    // First press: clear the editor and switch the caption to "Insert"; the second press validates
    // and sends.
    if (!Inserting) {
        ClearControls();
        Edit3->setFocus();
        // No row is current any more; the highlight stays.
        CloudListView1->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        NewBtn->setText("Insert");
        Inserting = true;
        return;
    }
    // A failed check keeps Inserting and the "Insert" caption, so the next press retries.
    if (!ValidateEvent()) return;
    NewBtn->setText("New");
    GraphEvent item;
    SetCalendarItem(item);
    // The calendar is read at insert time, so a calendar changed between the two presses gets the
    // event.
    item.calendarId = selectedCalendarId();
    LiveCalendar1->insertEvent(item);
    FillCalendarItems();
    Inserting = false;
}

void TPrmptLivCalndr1::UpDateBtn2Click() {
    const GraphEventPtr item = CloudListView1->currentItem<GraphEvent>();
    if (!item) {
        Dialogs::instance().information(this, kSelectEventFirst);
        return;
    }
    // Checked before validation, so times that cannot be read stop the update before any field is
    // examined.
    if (!eventTimesReadable(item->start, item->end)) {
        Dialogs::instance().information(this, kTimesUnreadable);
        return;
    }
    if (!ValidateEvent()) return;
    GraphEvent changed = *item;  // the row keeps the fetched event until the service took the change
    SetCalendarItem(changed);
    LiveCalendar1->updateEvent(changed);
    // The id is taken before the refill, which replaces every row's item.
    const QString id = changed.id;
    FillCalendarItems();
    // Reselects the updated event by id; if it is no longer in range, no row is selected.
    for (int row = 0; row < CloudListView1->count(); ++row) {
        const GraphEventPtr e = CloudListView1->item<GraphEvent>(row);
        if (e && e->id == id) {
            CloudListView1->setCurrentRow(row);
            return;
        }
    }
}

void TPrmptLivCalndr1::DeleteBtnClick() {
    const GraphEventPtr item = CloudListView1->currentItem<GraphEvent>();
    if (!item) {
        Dialogs::instance().information(this, kSelectEventFirst);
        return;
    }
    // Anything but Ok, including closing the dialog, cancels the delete.
    if (Dialogs::instance().ask(this, AskKind::ConfirmOkCancel, "Are you sure you want to delete the selected Event?") !=
        Answer::Ok)
        return;
    LiveCalendar1->deleteEvent(*item);
    FillCalendarItems();
    // Cleared after the refill so the editor no longer shows the deleted event.
    ClearControls();
}

void TPrmptLivCalndr1::THelpBtnClick() {
    // The main window's FROM_WIN is set before the help window shows; with no help window nothing
    // opens.
    Quillon1->FROM_WIN = "CP";
    if (HelpWin1) showModeless(HelpWin1);
}

// --- exchange with the personal organiser -------------------------------------------------------

void TPrmptLivCalndr1::DunmorelBtnClick() {
    // Read before the picker opens, so every imported row goes to this calendar.
    const QString calendarId = selectedCalendarId();
    if (calendarId.isEmpty()) {
        Dialogs::instance().information(this, "Please select a Calendar first.");
        return;
    }
    if (PrmptGCalndr1) PrmptGCalndr1->ADDDUNMOREL_FLG = false;
    showModalFrom(SelCalndr1, this);
    if (SelCalndr1->CANCEL_FLG) return;
    // Imported rows become timed, private events; the editor is filled row by row and ends showing
    // the last one.
    CHKALLDAY->setChecked(false);
    CMBVISIBLITY->setCurrentIndex(1);
    const QList<const QListWidgetItem*> ticked = tickedRows(*SelCalndr1->ListBox1);
    WaitBatch batch(int(ticked.size()), QStringLiteral("Creating events"));
    // Each row goes through the editor and SetCalendarItem like a typed new event; entries come
    // from readScheduleImport.
    for (const QListWidgetItem* row : ticked) {
        const QString name = row->data(RowStyleName).toString();
        batch.next(name);
        Edit3->setText(name);
        Edit5->setText("nowhere");
        Edit4->setText(row->data(RowStyleLookup).toString());
        const ScheduleImport in = readScheduleImport(*row);
        StartDate->setDate(in.day);
        StartTime->setCurrentRow(in.beginEntry);
        EndDate->setDate(in.day);
        EndTime->setCurrentRow(in.endEntry);
        GraphEvent item;
        SetCalendarItem(item);
        item.calendarId = calendarId;
        LiveCalendar1->insertEvent(item);
    }
    // One refill after the whole batch rather than one per insert.
    FillCalendarItems();
}

void TPrmptLivCalndr1::DwnLdDMBtnClick() {
    if (!CloudListView1->currentItem<GraphEvent>()) {
        Dialogs::instance().information(this, kSelectEventFirst);
        return;
    }
    // Both time entries are needed, since the hand-over copies their texts through scheduleBegin
    // and scheduleEnd.
    if (StartTime->currentRow() < 0 || EndTime->currentRow() < 0) {
        Dialogs::instance().information(this, kSelectTimesFirst);
        return;
    }
    if (Dialogs::instance().ask(this, AskKind::ConfirmOkCancel,
                                "Are you sure you want to Add the Selected Event to Dunmorel Scheduler ?") != Answer::Ok)
        return;
    PrmptGCalndr1->ADDDUNMOREL_FLG = true;
    // "M" matches the key this dialog registered with TSelCalndr1.
    Quillon1->FRMGOGLIVCLDR_FLG = "M";
    // Lowers the flag on every exit after the picker, including an exception.
    const auto reset = qScopeGuard([] { PrmptGCalndr1->ADDDUNMOREL_FLG = false; });
    showModalFrom(SelCalndr1, this);
    // History and the main window's lists change only when the picker reports a successful append.
    if (!SelCalndr1->lastAppendSucceeded()) return;
    AddToCalendarHistory("R");
    Quillon1->LoadCalListBoxes();
}

void TPrmptLivCalndr1::AddToCalendarHistory(const QString& code) {
    // Built from the editor fields rather than the list row, so the recorded values are what was
    // handed over.
    CalendarHistoryEvent e;
    e.name = Edit3->text();
    e.begDate = dateFieldDate(StartDate);
    e.endDate = dateFieldDate(EndDate);
    e.begTime = scheduleBegin();
    e.endTime = scheduleEnd();
    e.allDay = CHKALLDAY->isChecked();
    e.visibility = CMBVISIBLITY->currentText();
    e.description = Edit4->text();
    addToCalendarHistory(e, code);
}

QDate TPrmptLivCalndr1::scheduleDate() const { return dateFieldDate(StartDate); }

// Text of the chosen start entry; empty when no entry is current.
QString TPrmptLivCalndr1::scheduleBegin() const {
    return StartTime->currentItem() ? StartTime->currentItem()->text() : QString();
}

// Same as scheduleBegin, for the end list.
QString TPrmptLivCalndr1::scheduleEnd() const { return EndTime->currentItem() ? EndTime->currentItem()->text() : QString(); }

QString TPrmptLivCalndr1::scheduleName() const { return Edit3->text(); }

QString TPrmptLivCalndr1::scheduleDescription() const { return Edit4->text(); }
