#include "pim/PrmptGCalndr.h"

#include "pim/CalendarEditor.h"
#include "pim/CalendarTimes.h"
#include "pim/PrmGCalPln.h"
#include "platform/cloud/GoogleCalendarClient.h"
#include "platform/core/BlockingWait.h"
#include "platform/ui/Caption.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ErrorGuard.h"
#include "platform/ui/ItemListView.h"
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
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

using namespace quillon;

TPrmptGCalndr1* PrmptGCalndr1 = nullptr;

const QStringList TPrmptGCalndr1::kWorkingControls = {
    "GroupBox1", "GroupBox2",  "GroupBox3", "GroupBox4",   "Panel2",     "CMBCALNDRS", "dpCalStartDate",
    "dpCalEndDate", "UpdateBtn", "PlannerBtn", "CloudListView1", "Edit3", "Edit5",      "Memo1",
    "CMBVISIBLITY", "CHKALLDAY", "StartDate",  "EndDate",   "StartTime",  "EndTime",    "ListViewAtt",
    "EditAttName", "EditAttEmail", "AttAddBtn", "NewBtn",   "DeleteBtn",  "UpDateBtn2"};

namespace {

// The tool bar's schedule picture: a calendar page with a coloured top band.
QPixmap schedulePicture(int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF page(size * 0.08, size * 0.12, size * 0.84, size * 0.8);
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(page, 3, 3);
    p.setBrush(QColor(66, 133, 244));
    p.drawRect(QRectF(page.left(), page.top(), page.width(), page.height() * 0.25));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(120, 120, 120));
    const qreal cw = page.width() / 4, ch = page.height() * 0.75 / 3;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            p.drawRect(QRectF(page.left() + c * cw + cw * 0.3, page.top() + page.height() * 0.25 + r * ch + ch * 0.3,
                              cw * 0.4, ch * 0.4));
    return pm;
}

QDateEdit* makeDateEdit(QWidget* parent, const QString& name, const QString& hint) {
    auto* edit = new QDateEdit(parent);
    edit->setObjectName(name);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(fourDigitYearDatePattern());
    edit->setToolTip(hint);
    return edit;
}

// An editor's date field: every date a date field can show, and a blank for no date.
QDateEdit* makeEventDateEdit(QWidget* parent, const QString& name, const QString& hint) {
    QDateEdit* edit = makeDateEdit(parent, name, hint);
    prepareDateField(edit);
    return edit;
}

QPushButton* makeButton(QWidget* parent, const QString& name, const QString& text, const QString& hint = {}) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    if (!hint.isEmpty()) b->setToolTip(hint);
    return b;
}

QGroupBox* makeGroup(QWidget* parent, const QString& name, const QString& title) {
    auto* group = new QGroupBox(title, parent);
    group->setObjectName(name);
    return group;
}

// A strip of fixed height whose controls stand in a row.
QWidget* makeBar(QWidget* parent, const QString& name, int height, QHBoxLayout** row) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(name);
    bar->setFixedHeight(height);
    *row = new QHBoxLayout(bar);
    return bar;
}

QLineEdit* makeEdit(QWidget* parent, const QString& name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

}  // namespace

TPrmptGCalndr1::TPrmptGCalndr1(QWidget* parent) : QDialog(parent) {
    setObjectName("PrmptGCalndr1");
    setWindowTitle(QStringLiteral("Share Calendar Events with Google Plus Canendar"));
    resize(863, 675);
    buildControls();

    // The component, as the form sets it up; its tokens come from google.ini once, now.
    GCalendar1 = new GoogleCalendarClient(this);
    GCalendar1->setCallback(callbackPortSetting("google", "calendar_callback_port", 8886), true);
    attachClient(*GCalendar1, this);
    readWhileBuilding([this] { loadTokensFrom(*GCalendar1, workingFolderFile("google.ini")); });
    connect(GCalendar1, &CloudService::receivedAccessToken, this, guarded([this] { GCalendar1ReceivedAccessToken(); }));

    ConnectPlan plan;
    plan.steps.loadTokens = false;
    plan.emptyKeyMessage = false;
    plan.whenConnected = [this] { SetConnected(); };
    plan.afterwards = [this] {
        FillCalendarItems();
        if (CloudListView1->count() > 0) {
            CloudListView1->setCurrentRow(0);
            CloudListView1Click();
        }
    };
    Connection = std::make_unique<ConnectionToggle>(this, GCalendar1, ConnectBtn, kWorkingControls, plan,
                                                    ConnectionToggle::OnClose::ClearWhenConnected);

    // FormCreate.
    const QDate today = QDate::currentDate();
    dpCalStartDate->setDate(today.addMonths(-1));
    dpCalEndDate->setDate(today.addMonths(2));
    ClearControls();
    INSERTNG_FLG = false;
    SKIP_FLG = false;
    Connection->setConnected(false);
    ToggleControls();

    connect(ConnectBtn, &QPushButton::clicked, this, guarded([this] { ConnectBtnClick(); }));
    connect(DunmorelBtn, &QPushButton::clicked, this, guarded([this] { DunmorelBtnClick(); }));
    connect(THelpBtn, &QPushButton::clicked, this, guarded([this] { THelpBtnClick(); }));
    connect(CMBCALNDRS, &QComboBox::activated, this, guarded([this] { CMBCALNDRSChange(); }));
    connect(UpdateBtn, &QPushButton::clicked, this, guarded([this] { UpdateBtnClick(); }));
    connect(PlannerBtn, &QPushButton::clicked, this, guarded([this] { PlannerBtnClick(); }));
    connect(CloudListView1, &ItemListView::currentRowChanged, this, guarded([this] { CloudListView1Click(); }));
    connect(NewBtn, &QPushButton::clicked, this, guarded([this] { NewBtnClick(); }));
    connect(UpDateBtn2, &QPushButton::clicked, this, guarded([this] { UpDateBtn2Click(); }));
    connect(DeleteBtn, &QPushButton::clicked, this, guarded([this] { DeleteBtnClick(); }));
    connect(AttAddBtn, &QPushButton::clicked, this, guarded([this] { AttAddBtnClick(); }));
    connect(AttDelBtn, &QPushButton::clicked, this, guarded([this] { AttDelBtnClick(); }));
    connect(ListViewAtt, &ItemListView::currentRowChanged, this, guarded([this] { ListViewAttSelChanged(); }));
    connect(DwnLdDMBtn, &QPushButton::clicked, this, guarded([this] { DwnLdDMBtnClick(); }));

    TSelCalndr1::setEditorSource("G", this);
}

TPrmptGCalndr1::~TPrmptGCalndr1() { TSelCalndr1::setEditorSource("G", nullptr); }

void TPrmptGCalndr1::buildControls() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->setSpacing(4);

    QHBoxLayout* tools = nullptr;
    ToolBar1 = makeBar(this, "ToolBar1", 40, &tools);
    tools->setContentsMargins(6, 2, 6, 2);
    ConnectBtn = makeButton(ToolBar1, "ConnectBtn", "Connect", "Connect to Google Calendar");
    DunmorelBtn = makeButton(ToolBar1, "DunmorelBtn", "Dunmorel Schedule", "Get Schedule from Dunmorel");
    Image1 = new QLabel(ToolBar1);
    Image1->setObjectName("Image1");
    Image1->setFixedSize(35, 35);
    Image1->setPixmap(schedulePicture(35));
    THelpBtn = makeButton(ToolBar1, "THelpBtn", "Help", "Help with Google Calendar");
    tools->addWidget(ConnectBtn);
    tools->addWidget(DunmorelBtn);
    tools->addWidget(Image1);
    tools->addStretch();
    tools->addWidget(THelpBtn);
    layout->addWidget(ToolBar1);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 0, 12, 0);
    body->setSpacing(4);
    layout->addLayout(body, 1);

    GroupBox1 = makeGroup(this, "GroupBox1", "Calendars");
    GroupBox1->setFixedHeight(78);
    auto* cal = new QHBoxLayout(GroupBox1);
    CMBCALNDRS = new QComboBox(GroupBox1);
    CMBCALNDRS->setObjectName("CMBCALNDRS");
    CMBCALNDRS->setToolTip("Select Calendar or Schedule");
    CMBCALNDRS->setAccessibleName("Calendar");
    CMBCALNDRS->setMinimumWidth(160);
    dpCalStartDate = makeDateEdit(GroupBox1, "dpCalStartDate", "Select Start Date to Display Events");
    dpCalEndDate = makeDateEdit(GroupBox1, "dpCalEndDate", "Select End Date to Display Events");
    UpdateBtn = makeButton(GroupBox1, "UpdateBtn", "Update", "Select Events in Date Range");
    PlannerBtn = makeButton(GroupBox1, "PlannerBtn", "Planner", "Select Events in Date Range");
    cal->addWidget(CMBCALNDRS, 1);
    cal->addSpacing(12);
    cal->addWidget(captionOf("View Start Date:", dpCalStartDate));
    cal->addWidget(dpCalStartDate);
    cal->addWidget(captionOf("View End Date:", dpCalEndDate));
    cal->addWidget(dpCalEndDate);
    cal->addSpacing(12);
    cal->addWidget(UpdateBtn);
    cal->addWidget(PlannerBtn);
    body->addWidget(GroupBox1);

    GroupBox2 = makeGroup(this, "GroupBox2", "Events");
    auto* events = new QVBoxLayout(GroupBox2);
    events->setContentsMargins(6, 4, 6, 4);
    CloudListView1 = new ItemListView(GroupBox2);
    CloudListView1->setObjectName("CloudListView1");
    CloudListView1->setAccessibleName("Events");
    CloudListView1->setAlternatingRowColors(true);
    CloudListView1->setColumns({{"Start Time (dd/mm/yy)", 150}, {"End Time (dd/mm/yy)", 150}, {"Subject", 220},
                                {"Description", 380}});
    CloudListView1->setMinimumHeight(150);
    events->addWidget(CloudListView1, 1);

    GroupBox3 = makeGroup(GroupBox2, "GroupBox3", "Details");
    auto* details = new QVBoxLayout(GroupBox3);
    details->setContentsMargins(6, 2, 6, 2);
    details->setSpacing(2);
    auto* columns = new QHBoxLayout;
    details->addLayout(columns);

    auto* form = new QGridLayout;
    form->setVerticalSpacing(3);
    Edit3 = makeEdit(GroupBox3, "Edit3");
    Memo1 = new QPlainTextEdit(GroupBox3);
    Memo1->setObjectName("Memo1");
    Memo1->setFixedHeight(46);
    Edit5 = makeEdit(GroupBox3, "Edit5");
    CMBVISIBLITY = new QComboBox(GroupBox3);
    CMBVISIBLITY->setObjectName("CMBVISIBLITY");
    CMBVISIBLITY->addItems({"Default", "Public", "Private"});
    CMBVISIBLITY->setToolTip("Select Visibility of Event");
    CHKALLDAY = new QCheckBox("This is an all day Event", GroupBox3);
    CHKALLDAY->setObjectName("CHKALLDAY");
    StartDate = makeEventDateEdit(GroupBox3, "StartDate", "Select Start Time for Event");
    EndDate = makeEventDateEdit(GroupBox3, "EndDate", "Select End Time for Event");
    StartTime = makeTimeList(GroupBox3, "StartTime", "Start time");
    EndTime = makeTimeList(GroupBox3, "EndTime", "End time");
    form->addWidget(captionOf("Name:", Edit3), 0, 0);
    form->addWidget(Edit3, 0, 1, 1, 2);
    form->addWidget(captionOf("Description:", Memo1), 1, 0, Qt::AlignTop);
    form->addWidget(Memo1, 1, 1, 1, 2);
    form->addWidget(captionOf("Location:", Edit5), 2, 0);
    form->addWidget(Edit5, 2, 1, 1, 2);
    form->addWidget(captionOf("Visibility:", CMBVISIBLITY), 3, 0);
    form->addWidget(CMBVISIBLITY, 3, 1);
    form->addWidget(CHKALLDAY, 3, 2);
    form->addWidget(captionOf("Start Date/Time:", StartDate), 4, 0);
    form->addWidget(StartDate, 4, 1);
    form->addWidget(StartTime, 4, 2);
    form->addWidget(captionOf("End Date/Time:", EndDate), 5, 0);
    form->addWidget(EndDate, 5, 1);
    form->addWidget(EndTime, 5, 2);
    form->setColumnStretch(1, 1);
    columns->addLayout(form, 1);

    GroupBox4 = makeGroup(GroupBox3, "GroupBox4", "Attendees");
    auto* att = new QGridLayout(GroupBox4);
    att->setContentsMargins(6, 2, 6, 4);
    att->setVerticalSpacing(3);
    ListViewAtt = new ItemListView(GroupBox4);
    ListViewAtt->setObjectName("ListViewAtt");
    ListViewAtt->setAccessibleName("Attendees");
    ListViewAtt->setColumns({{"Status", 90}, {"Attendee", 130}, {"Email", 220}});
    // 495 wide where the window has room; narrower rather than widening the window.
    ListViewAtt->setMinimumSize(380, 100);
    ListViewAtt->setMaximumSize(495, 100);
    EditAttName = makeEdit(GroupBox4, "EditAttName");
    EditAttEmail = makeEdit(GroupBox4, "EditAttEmail");
    AttAddBtn = makeButton(GroupBox4, "AttAddBtn", "Add");
    AttDelBtn = makeButton(GroupBox4, "AttDelBtn", "Delete");
    att->addWidget(ListViewAtt, 0, 0, 1, 3);
    att->addWidget(captionOf("Name:", EditAttName), 1, 0);
    att->addWidget(EditAttName, 1, 1);
    att->addWidget(AttAddBtn, 1, 2);
    att->addWidget(captionOf("Email:", EditAttEmail), 2, 0);
    att->addWidget(EditAttEmail, 2, 1);
    att->addWidget(AttDelBtn, 2, 2);
    att->setColumnStretch(1, 1);
    columns->addWidget(GroupBox4, 0, Qt::AlignTop);

    Times = std::make_unique<EventTimeFields>(StartDate, StartTime, EndDate, EndTime, CHKALLDAY);

    Memo2 = new QPlainTextEdit(GroupBox3);
    Memo2->setObjectName("Memo2");
    Memo2->hide();

    QHBoxLayout* buttons = nullptr;
    Panel2 = makeBar(GroupBox3, "Panel2", 41, &buttons);
    buttons->setContentsMargins(0, 4, 0, 4);
    DeleteBtn = makeButton(Panel2, "DeleteBtn", "Delete", "Delete Event on Google Calendar");
    UpDateBtn2 = makeButton(Panel2, "UpDateBtn2", "Update", "Update Event on Google Calendar");
    NewBtn = makeButton(Panel2, "NewBtn", "New", "New Event on Google Calendar");
    DwnLdDMBtn = makeButton(Panel2, "DwnLdDMBtn", "Add to Dunmorel", "Add Event to Dunmorel Schedules");
    buttons->addWidget(DeleteBtn);
    buttons->addWidget(UpDateBtn2);
    buttons->addWidget(NewBtn);
    buttons->addStretch();
    buttons->addWidget(DwnLdDMBtn);
    details->addWidget(Panel2);

    events->addWidget(GroupBox3);
    body->addWidget(GroupBox2, 1);
}

bool TPrmptGCalndr1::connected() const { return Connection->connected(); }

void TPrmptGCalndr1::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void TPrmptGCalndr1::FormShow() {
    selectTimeEntry(StartTime, 25);
    selectTimeEntry(EndTime, 27);
    DunmorelBtn->setEnabled(Quillon1 && Quillon1->CHKUSEDM->isChecked());
}

void TPrmptGCalndr1::done(int result) {
    runGuarded([this] { FormClose(); });
    QDialog::done(result);
}

void TPrmptGCalndr1::FormClose() { Connection->close(); }

void TPrmptGCalndr1::ConnectBtnClick() {
    // The component logs at each connect (the log redacts tokens and secrets).
    GCalendar1->setLogging(true);
    Connection->click();
}

void TPrmptGCalndr1::GCalendar1ReceivedAccessToken() {
    GCalendar1->saveTokens();
    SetConnected();
}

void TPrmptGCalndr1::SetConnected() {
    Connection->setConnected(true);
    FillCalendars();
    FillCalendarItems();
    ToggleControls();
    ConnectBtn->setText(QStringLiteral("DisConnect"));
}

void TPrmptGCalndr1::ToggleControls() { setEnabledByName(this, kWorkingControls, connected()); }

void TPrmptGCalndr1::ClearControls() {
    Filled.clear();
    Times->forget();
    Edit3->clear();
    Edit5->clear();
    Memo1->clear();
    CMBVISIBLITY->setCurrentIndex(0);
    CHKALLDAY->setChecked(false);
    StartDate->setDate(QDate::currentDate());
    EndDate->setDate(QDate::currentDate());
    selectTimeEntry(StartTime, 22);
    selectTimeEntry(EndTime, 26);
    ListViewAtt->clear();
    EditAttName->clear();
    EditAttEmail->clear();
}

void TPrmptGCalndr1::FillCalendars() {
    const QList<CalendarInfo> calendars = GCalendar1->listCalendars();
    const QSignalBlocker quiet(CMBCALNDRS);
    CMBCALNDRS->clear();
    for (const CalendarInfo& c : calendars) CMBCALNDRS->addItem(c.summary, c.id);
    CMBCALNDRS->setCurrentIndex(calendars.isEmpty() ? -1 : 0);
}

QString TPrmptGCalndr1::selectedCalendarId() const {
    if (CMBCALNDRS->currentIndex() < 0) throw std::runtime_error("No calendar is selected.");
    return CMBCALNDRS->currentData().toString();
}

void TPrmptGCalndr1::FillCalendarItems() {
    if (CMBCALNDRS->currentIndex() < 0) return;
    GCalendar1->fetchEvents(selectedCalendarId(), dpCalStartDate->date(), dpCalEndDate->date());
    const QList<CalendarEventPtr>& items = GCalendar1->items();
    CloudListView1->fill<CalendarEvent>(std::vector<CalendarEventPtr>(items.begin(), items.end()), eventRowTexts);
}

std::shared_ptr<CalendarEvent> TPrmptGCalndr1::selectedEvent() const {
    return CloudListView1->currentItem<CalendarEvent>();
}

void TPrmptGCalndr1::UpdateBtnClick() {
    SKIP_FLG = true;
    const auto reset = qScopeGuard([this] { SKIP_FLG = false; });
    FillCalendarItems();
}

void TPrmptGCalndr1::CMBCALNDRSChange() { FillCalendarItems(); }

void TPrmptGCalndr1::PlannerBtnClick() {
    if (PrmGCalPln1) showModeless(PrmGCalPln1);
}

void TPrmptGCalndr1::THelpBtnClick() {
    Quillon1->FROM_WIN = "CP";
    if (HelpWin1) showModeless(HelpWin1);
}

// One handler for every change of the selected row: it fills the whole editor.
void TPrmptGCalndr1::CloudListView1Click() {
    if (SKIP_FLG || CloudListView1->count() == 0) return;
    ShowSelectedEvent();
}

void TPrmptGCalndr1::ShowSelectedEvent() {
    const std::shared_ptr<CalendarEvent> e = selectedEvent();
    if (!e) return;
    Filled.fill(Edit3, e->summary);
    Filled.fill(Memo1, memoShown(e->description));
    Filled.fill(Edit5, e->location);
    for (QLineEdit* edit : {Edit3, Edit5}) edit->setCursorPosition(0);  // each text shown from its start
    Times->show(e->start, e->end, e->allDay);
    EditAttName->clear();
    EditAttEmail->clear();
    CMBVISIBLITY->setCurrentIndex(std::clamp(e->visibility, 0, 2));
    FillAttendees(*e);
}

void TPrmptGCalndr1::SetCalendarItem(CalendarEvent& event) {
    const bool fetched = !event.fetched.isEmpty();
    // A fetched event keeps each value the user left as it was filled in (a field may not give it
    // back as it came); a new one takes the fields as they are.
    event.summary = fetched ? Filled.take(Edit3, event.summary) : Edit3->text();
    const QString typed = Memo1->toPlainText();
    // A new event takes the memo's lines; a fetched one keeps its description unless it was
    // changed in the memo, and then takes it as typed.
    if (!fetched) event.description = memoText(memoShownLines(typed));
    else if (Filled.changed(Memo1)) event.description = typed;
    event.location = fetched ? Filled.take(Edit5, event.location) : Edit5->text();
    const bool allDay = CHKALLDAY->isChecked();
    // A time no entry shows keeps the event's own time of day; without one, entry 0 (midnight).
    if (!allDay) {
        if (selectedTimeEntry(StartTime) < 0 && !event.start.isValid()) selectTimeEntry(StartTime, 0);
        if (selectedTimeEntry(EndTime) < 0 && !event.end.isValid()) selectTimeEntry(EndTime, 0);
    }
    const EditorTimes t = Times->times(event.start, event.end);
    event.start = t.start;
    event.end = t.end;
    event.allDay = allDay;
    event.visibility = std::max(0, CMBVISIBLITY->currentIndex());
}

void TPrmptGCalndr1::NewBtnClick() {
    if (!INSERTNG_FLG) {
        ClearControls();
        Edit3->setFocus();
        CloudListView1->setCurrentRow(-1);
        NewBtn->setText(QStringLiteral("Insert"));
        INSERTNG_FLG = true;
        return;
    }
    NewBtn->setText(QStringLiteral("New"));
    auto event = std::make_shared<CalendarEvent>();
    GCalendar1->items().append(event);
    SetCalendarItem(*event);
    event->calendarId = selectedCalendarId();
    GCalendar1->insertEvent(*event);
    AddToCalendarHistory("S");
    Quillon1->LoadCalListBoxes();
    FillCalendarItems();
    INSERTNG_FLG = false;
}

void TPrmptGCalndr1::UpDateBtn2Click() {
    const std::shared_ptr<CalendarEvent> event = selectedEvent();
    if (!event) {
        Dialogs::instance().information(this, kSelectEventFirst);
        return;
    }
    if (!eventTimesReadable(event->start, event->end)) {
        Dialogs::instance().information(this, kTimesUnreadable);
        return;
    }
    SetCalendarItem(*event);
    GCalendar1->updateEvent(*event);
    const QString id = event->id;
    FillCalendarItems();
    const CalendarEventPtr again = GCalendar1->find(id);
    CloudListView1->setCurrentRow(again ? int(GCalendar1->items().indexOf(again)) : -1);
}

void TPrmptGCalndr1::DeleteBtnClick() {
    const std::shared_ptr<CalendarEvent> event = selectedEvent();
    if (!event) {
        Dialogs::instance().information(this, kSelectEventFirst);
        return;
    }
    if (Dialogs::instance().ask(this, AskKind::ConfirmOkCancel, "Are you sure you want to delete the selected Event?") !=
        Answer::Ok)
        return;
    GCalendar1->deleteEvent(*event);
    AddToCalendarHistory("R");
    Quillon1->LoadCalListBoxes();
    FillCalendarItems();
    ClearControls();
}

void TPrmptGCalndr1::FillAttendees(const CalendarEvent& event) {
    ListViewAtt->clear();
    for (const EventAttendee& a : event.attendees)
        ListViewAtt->addRow(std::make_shared<EventAttendee>(a), {attendeeStatusText(a.status()), a.name, a.email});
}

void TPrmptGCalndr1::AttAddBtnClick() {
    const std::shared_ptr<CalendarEvent> event = selectedEvent();
    if (!event) return;
    EventAttendee a;
    a.name = EditAttName->text();
    a.email = EditAttEmail->text();
    event->attendees.append(a);
    FillAttendees(*event);
    EditAttEmail->clear();
    EditAttName->clear();
}

void TPrmptGCalndr1::AttDelBtnClick() {
    if (Dialogs::instance().ask(this, AskKind::WarningYesNo, "Are you sure you want to Delete the Selected Attendee ?") ==
        Answer::No)
        return;
    const int row = ListViewAtt->currentRow();
    if (row < 0) return;
    // Without a selected event there is nothing to remove the attendee from.
    const std::shared_ptr<CalendarEvent> event = selectedEvent();
    if (!event || row >= event->attendees.size()) return;
    event->attendees.removeAt(row);
    FillAttendees(*event);
}

void TPrmptGCalndr1::ListViewAttSelChanged() {
    const int row = ListViewAtt->currentRow();
    if (row < 0) return;
    EditAttEmail->setText(ListViewAtt->text(row, 2));
    EditAttName->setText(ListViewAtt->text(row, 1));
}

void TPrmptGCalndr1::AddToCalendarHistory(const QString& sentRecv) {
    CalendarHistoryEvent h;
    h.name = Edit3->text();
    h.begDate = dateFieldDate(StartDate);
    h.endDate = dateFieldDate(EndDate);
    h.begTime = selectedTimeText(StartTime);
    h.endTime = selectedTimeText(EndTime);
    h.allDay = CHKALLDAY->isChecked();
    h.visibility = CMBVISIBLITY->currentText();
    h.description = Memo1->toPlainText();
    Memo2->clear();
    for (int r = 0; r < ListViewAtt->count(); ++r) {
        Memo2->appendPlainText(ListViewAtt->text(r, 1));
        Memo2->appendPlainText(ListViewAtt->text(r, 2));
    }
    h.attendeeLines = memoLines(Memo2->toPlainText());
    addToCalendarHistory(h, sentRecv);
}

void TPrmptGCalndr1::DunmorelBtnClick() {
    showModalFrom(SelCalndr1, this);
    if (SelCalndr1->CANCEL_FLG) return;
    CHKALLDAY->setChecked(false);
    CMBVISIBLITY->setCurrentIndex(CMBVISIBLITY->findText("Private"));
    const QList<const QListWidgetItem*> rows = tickedRows(*SelCalndr1->ListBox1);
    if (rows.isEmpty()) return;
    const QString calendarId = selectedCalendarId();
    WaitBatch batch(int(rows.size()), QStringLiteral("Importing"));
    for (const QListWidgetItem* row : rows) {
        batch.next(row->data(RowStyleName).toString());
        const ScheduleImport in = readScheduleImport(*row);
        Edit3->setText(in.name);
        Edit5->setText(QStringLiteral("nowhere"));
        Memo1->setPlainText(memoShown(in.description));
        StartDate->setDate(in.day);
        selectTimeEntry(StartTime, in.beginEntry);
        EndDate->setDate(in.day);
        selectTimeEntry(EndTime, in.endEntry);
        auto event = std::make_shared<CalendarEvent>();
        GCalendar1->items().append(event);
        SetCalendarItem(*event);
        event->calendarId = calendarId;
        GCalendar1->insertEvent(*event);
    }
    FillCalendarItems();
}

void TPrmptGCalndr1::DwnLdDMBtnClick() {
    if (!selectedEvent()) {
        Dialogs::instance().information(this, kSelectEventFirst);
        return;
    }
    if (selectedTimeEntry(StartTime) < 0 || selectedTimeEntry(EndTime) < 0) {
        Dialogs::instance().information(this, kSelectTimesFirst);
        return;
    }
    if (Dialogs::instance().ask(this, AskKind::ConfirmOkCancel,
                                "Are you sure you want to Add the Selected Event to Dunmorel Scheduler ?") != Answer::Ok)
        return;
    ADDDUNMOREL_FLG = true;
    Quillon1->FRMGOGLIVCLDR_FLG = "G";
    {
        const auto reset = qScopeGuard([this] { ADDDUNMOREL_FLG = false; });
        showModalFrom(SelCalndr1, this);
    }
    // Only a record that reached the batch file is a hand-over.
    if (!SelCalndr1->lastAppendSucceeded()) return;
    AddToCalendarHistory("R");
    Quillon1->LoadCalListBoxes();
}

QDate TPrmptGCalndr1::scheduleDate() const { return dateFieldDate(StartDate); }
QString TPrmptGCalndr1::scheduleBegin() const { return selectedTimeText(StartTime); }
QString TPrmptGCalndr1::scheduleEnd() const { return selectedTimeText(EndTime); }
QString TPrmptGCalndr1::scheduleName() const { return Edit3->text(); }
QString TPrmptGCalndr1::scheduleDescription() const { return Memo1->toPlainText(); }
