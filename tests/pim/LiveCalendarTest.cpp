// The Live Calendar window against a fake of Microsoft Graph: connecting, the calendar and event
// lists, the editor's create, change and delete, and the exchange with the personal organiser
// through the schedule picker.
#include "pim/CalendarTimes.h"
#include "pim/PrmptGCalndr.h"
#include "pim/PrmptLivCalndr.h"
#include "pim/SelCalndr.h"
#include "platform/cloud/GraphCalendarClient.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/ItemListView.h"
#include "platform/ui/RowList.h"
#include "shell/HistoryData.h"
#include "shell/QuillonM.h"
#include "shell/SiblingData.h"
#include "support/DataSetFiles.h"
#include "platform/secrets/SecretStore.h"
#include "support/FakeCloudServices.h"
#include "support/FakeMicrosoftGraph.h"
#include "support/ScopedTimeZone.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimeZone>

using namespace quillon;

namespace {

// A day inside the window's default range (one month back to two months ahead).
const QDate kDay = QDate::currentDate().addDays(3);

// Builds a local wall-clock time on the given day and gives it in UTC as the service's "dateTime"
// text, with no zone suffix, because the zone travels separately as "timeZone": "UTC". For
// example, with the local zone at UTC+2, 10:30 becomes T08:30:00. The tests compare the window's
// requests against this same text.
QString utc(const QDate& day, int hour, int minute) {
    return QDateTime(day, QTime(hour, minute)).toUTC().toString("yyyy-MM-dd'T'HH:mm:ss");
}

// Gives a timed event in the service's JSON shape with a plain-text body "<subject> notes", which
// the list's description column shows. Start and end are local times on `day`, stored in UTC
// through utc().
QJsonObject timed(const QString& subject, const QDate& day, int h1, int m1, int h2, int m2) {
    return {{"subject", subject},
            {"body", QJsonObject{{"contentType", "text"}, {"content", subject + " notes"}}},
            {"start", QJsonObject{{"dateTime", utc(day, h1, m1)}, {"timeZone", "UTC"}}},
            {"end", QJsonObject{{"dateTime", utc(day, h2, m2)}, {"timeZone", "UTC"}}}};
}

// Each test gets a temporary working folder, scripted dialogs and a fake HTTP server carrying the
// fake Graph. It also gets the main form, the other calendar prompt, the schedule picker and the
// Live Calendar window, each reachable through its global pointer.
struct LiveCalendar : ::testing::Test {
    test::TempFolder folder;
    test::ScopedWorkingFolder cwd{folder.path()};
    ScopedScriptedDialogs dialogs;
    FakeHttpServer server;
    FakeMicrosoftGraph graph{server};
    std::unique_ptr<TQuillon1> main;
    std::unique_ptr<TPrmptGCalndr1> google;
    std::unique_ptr<TSelCalndr1> picker;
    std::unique_ptr<TPrmptLivCalndr1> win;

    void SetUp() override {
        // The client key matches the client id that the last test gives its fake OAuth provider.
        // base_url sends every Graph call to the fake server instead of the real service.
        test::writeTestConfig("[microsoft]\nkey=client-123\nbase_url=" + server.baseUrl().toString() + "\n");
        main = std::make_unique<TQuillon1>();
        // Each global is set right after its form is made and before the next form is built, in
        // the order main, other prompt, picker, window.
        Quillon1 = main.get();
        // DUNMOREL_PATH is the schedule file that the import reads. DUNMOREL_PATH2 is the batch
        // file that a hand-over writes, which is checked later.
        main->DUNMOREL_PATH = folder.file("Quenloft.cds");
        main->DUNMOREL_PATH2 = folder.file("Quenloft2.cds");
        google = std::make_unique<TPrmptGCalndr1>();
        PrmptGCalndr1 = google.get();
        picker = std::make_unique<TSelCalndr1>();
        SelCalndr1 = picker.get();
        win = std::make_unique<TPrmptLivCalndr1>();
        PrmptLivCalndr1 = win.get();
        // A bare access token with no refresh token is enough for the fake Graph, which accepts it
        // unless a test sets its acceptToken check.
        Tokens t;
        t.accessToken = "graph-token";
        win->LiveCalendar1->setTokens(t);
        // "Calendar" is added first, so it is the combo's first entry and the one listed on
        // connect. The third argument false makes "ro" the read-only calendar of the first test.
        graph.addCalendar("cal-1", "Calendar");
        graph.addCalendar("ro", "Holidays", false);
    }
    void TearDown() override {
        picker->setParent(nullptr);  // shown modally over the window, it became its child
        win.reset();
        PrmptLivCalndr1 = nullptr;
        SelCalndr1 = nullptr;
        PrmptGCalndr1 = nullptr;
    }
    // Connects through the button as a user would. The ASSERTs inside a void helper end only this
    // helper, not the calling test, so callers go on even when connecting fails.
    void connect() {
        win->show();
        win->ConnectBtnClick();
        ASSERT_EQ(win->ConnectBtn->text(), "DisConnect");
        ASSERT_TRUE(win->Connected);
    }
    // Runs `press` while the picker is shown modally: `inPicker` acts on it once it shows.
    void withPicker(const std::function<void()>& inPicker, const std::function<void()>& press) {
        // `inPicker` runs once the picker is up, and must close it or press Select, or the modal
        // loop that `press` started does not return.
        test::whileShown(*picker, inPicker, press);
    }
    // Looks for the first row whose subject column (2) equals `subject`. It gives -1 when there is
    // none, and -1 passed to setCurrentRow clears the selection.
    int row(const QString& subject) const {
        for (int r = 0; r < win->CloudListView1->count(); ++r)
            if (win->CloudListView1->text(r, 2) == subject) return r;
        return -1;
    }
};

}  // namespace

// Fills "cal-1" with three events in range and one four months ahead. The event in range include
// one off the quarter-hour grid and one all-day confidential event, and the read-only calendar
// gets one more event.
TEST_F(LiveCalendar, ConnectListsCalendarsAndEveryPageOfEventsAndTheEditorShowsTheSelection) {
    graph.addEvent("cal-1", timed("Standup", kDay, 10, 30, 10, 45));
    graph.addEvent("cal-1", timed("Odd", kDay.addDays(1), 10, 10, 11, 0));
    // The all-day event runs from midnight of kDay+2 to midnight of kDay+3, with the end day
    // exclusive as the service keeps it.
    QJsonObject allDay{{"subject", "Holiday"},
                       {"isAllDay", true},
                       {"sensitivity", "confidential"},
                       {"start", QJsonObject{{"dateTime", kDay.addDays(2).toString(Qt::ISODate) + "T00:00:00"}, {"timeZone", "UTC"}}},
                       {"end", QJsonObject{{"dateTime", kDay.addDays(3).toString(Qt::ISODate) + "T00:00:00"}, {"timeZone", "UTC"}}}};
    graph.addEvent("cal-1", allDay);
    graph.addEvent("cal-1", timed("Far away", QDate::currentDate().addMonths(4), 9, 0, 10, 0));
    graph.addEvent("ro", timed("New Year", kDay, 0, 0, 23, 0));

    EXPECT_FALSE(win->Edit3->isEnabled());
    EXPECT_FALSE(win->GroupBox1->isEnabled());
    EXPECT_TRUE(win->ConnectBtn->isEnabled());
    connect();
    ASSERT_EQ(win->CMBCALNDRS->count(), 2);
    EXPECT_EQ(win->CMBCALNDRS->currentText(), "Calendar");
    // Only Standup, Odd and Holiday are listed. The fake serves them over two pages, and the
    // fourth event lies past the default two months ahead.
    ASSERT_EQ(win->CloudListView1->count(), 3);  // two pages; the far event is out of range
    server.clearLog();
    win->btUpdateClick();
    // Two calendarView GETs for one refresh show that the client follows the next-page link rather
    // than stopping after the first page.
    EXPECT_EQ(server.count("GET", "/v1.0/me/calendars/cal-1/calendarView"), 2);
    ASSERT_EQ(win->CloudListView1->count(), 3);
    win->CloudListView1->setCurrentRow(0);
    // Column 0 is the start in local time as dd/MM/yyyy HH:mm, and column 3 is the body text.
    EXPECT_EQ(win->CloudListView1->text(0, 0), QDateTime(kDay, QTime(10, 30)).toString("dd/MM/yyyy HH:mm"));
    EXPECT_EQ(win->CloudListView1->text(0, 3), "Standup notes");

    // The first row is selected and shown, its times by their own entries (10:30 AM is entry 42).
    EXPECT_EQ(win->CloudListView1->currentRow(), 0);
    // The time entries used across these tests fit entry = hour × 4 + minute / 15. So 10:30 gives
    // 42 and 10:45 gives 43.
    EXPECT_EQ(win->Edit3->text(), "Standup");
    EXPECT_EQ(win->Edit4->text(), "Standup notes");
    EXPECT_EQ(win->StartDate->date(), kDay);
    EXPECT_EQ(win->StartTime->currentRow(), 42);
    EXPECT_EQ(win->EndTime->currentRow(), 43);
    EXPECT_EQ(win->CMBVISIBLITY->currentIndex(), 0);
    EXPECT_TRUE(win->Edit3->isEnabled());

    // 10:10 matches no entry, so the start list has no selection. The 11:00 end still lands on
    // entry 44.
    win->CloudListView1->setCurrentRow(row("Odd"));  // 10:10 is off the quarter-hour grid
    EXPECT_EQ(win->StartTime->currentRow(), -1);
    EXPECT_EQ(win->EndTime->currentRow(), 44);

    // For an all-day event the start time list is disabled and set to entry 0. The end date shows
    // the exclusive end day as stored, kDay+3, not kDay+2.
    win->CloudListView1->setCurrentRow(row("Holiday"));
    EXPECT_TRUE(win->CHKALLDAY->isChecked());
    EXPECT_FALSE(win->StartTime->isEnabled());
    EXPECT_EQ(win->StartDate->date(), kDay.addDays(2));
    EXPECT_EQ(win->EndDate->date(), kDay.addDays(3));
    EXPECT_EQ(win->StartTime->currentRow(), 0);
    // Confidential is shown as visibility index 1, the same index that the update test sends as
    // "private".
    EXPECT_EQ(win->CMBVISIBLITY->currentIndex(), 1);

    // A read-only calendar: its events are listed, the editor and its buttons are disabled.
    win->CMBCALNDRS->setCurrentIndex(1);
    // Switching the combo to the read-only calendar refetches at once. It lists that calendar's
    // one event but leaves the editor, New and the other change buttons disabled, while the
    // refresh button stays usable.
    ASSERT_EQ(win->CloudListView1->count(), 1);
    EXPECT_EQ(win->CloudListView1->text(0, 2), "New Year");
    EXPECT_FALSE(win->Edit3->isEnabled());
    EXPECT_FALSE(win->NewBtn->isEnabled());
    EXPECT_TRUE(win->btUpdate->isEnabled());

    // Disconnect: the caption returns, the controls and the list stay.
    win->ConnectBtnClick();
    // Disconnecting clears the stored tokens but leaves the list as it was, so the row from the
    // read-only calendar is still there.
    EXPECT_EQ(win->ConnectBtn->text(), "Connect");
    EXPECT_TRUE(win->GroupBox1->isEnabled());
    EXPECT_EQ(win->CloudListView1->count(), 1);
    EXPECT_TRUE(win->LiveCalendar1->tokens().isEmpty());
}

// The reminder of 15 minutes is never shown in the editor. It is checked after the update to prove
// that the update does not overwrite fields it does not edit.
TEST_F(LiveCalendar, NewUpdateAndDeleteSendTheEditor) {
    QJsonObject kept = timed("Review", kDay, 9, 0, 10, 0);
    kept["reminderMinutesBeforeStart"] = 15;
    const QString reviewId = graph.addEvent("cal-1", kept);
    connect();
    ASSERT_EQ(win->CloudListView1->count(), 1);

    // New, first press: the editor is cleared and the button reads "Insert".
    win->NewBtnClick();
    // The first press only enters insert mode. It clears the editor and the selection, and a
    // second press with valid fields sends the event.
    EXPECT_EQ(win->NewBtn->text(), "Insert");
    EXPECT_TRUE(win->Inserting);
    EXPECT_EQ(win->Edit3->text(), "");
    EXPECT_EQ(win->CloudListView1->currentRow(), -1);
    // Validation checks the name before the description, one message per press, and stays in
    // insert mode. The location is not checked.
    win->NewBtnClick();
    EXPECT_EQ(dialogs->texts("information"), QStringList{"Name field cannot be empty"});
    EXPECT_EQ(win->NewBtn->text(), "Insert");
    win->Edit3->setText("Lunch");
    win->NewBtnClick();
    EXPECT_EQ(dialogs->texts("information").last(), "Description field cannot be empty");
    win->Edit4->setText("With Ann");
    win->Edit5->setText("Cafe");
    win->StartDate->setDate(kDay);
    win->EndDate->setDate(kDay);
    // Entry 52 is 13:00 and entry 54 is 13:30, by hour × 4 + minute / 15.
    win->StartTime->setCurrentRow(52);  // 1:00 PM
    win->EndTime->setCurrentRow(54);    // 1:30 PM
    win->NewBtnClick();
    EXPECT_EQ(win->NewBtn->text(), "New");
    EXPECT_FALSE(win->Inserting);
    EXPECT_EQ(graph.eventCount("cal-1"), 2);
    // After the POST the window refetches the list. That refetch is one GET here, so the POST body
    // is the second-to-last logged request.
    const QJsonObject sent = server.requests().value(server.requests().size() - 2).json();  // before the refetch
    EXPECT_EQ(sent["start"].toObject()["dateTime"].toString(), utc(kDay, 13, 0));
    EXPECT_EQ(sent["end"].toObject()["dateTime"].toString(), utc(kDay, 13, 30));
    // The visibility combo was left at index 0, which is sent as "normal".
    EXPECT_EQ(sent["sensitivity"].toString(), "normal");
    EXPECT_EQ(sent["location"].toObject()["displayName"].toString(), "Cafe");
    ASSERT_EQ(win->CloudListView1->count(), 2);
    ASSERT_GE(row("Lunch"), 0);

    // Update: the selected event takes the editor; its row is selected again after the refetch.
    win->CloudListView1->setCurrentRow(row("Review"));
    // Only the subject, visibility and end time change. The start stays at 09:00 from the selected
    // event.
    win->Edit3->setText("Review moved");
    win->CMBVISIBLITY->setCurrentIndex(1);
    win->EndTime->setCurrentRow(44);  // 11:00 AM
    win->UpDateBtn2Click();
    const QJsonObject stored = graph.event(reviewId);
    EXPECT_EQ(stored["subject"].toString(), "Review moved");
    EXPECT_EQ(stored["sensitivity"].toString(), "private");
    EXPECT_EQ(stored["end"].toObject()["dateTime"].toString(), utc(kDay, 11, 0));
    // The reminder survives, because the window patches the event rather than replacing it with
    // the editor's fields.
    EXPECT_EQ(stored["reminderMinutesBeforeStart"].toInt(), 15);
    // After the refetch the window selects the updated event's row again, even though its subject
    // has changed.
    EXPECT_EQ(win->CloudListView1->currentRow(), row("Review moved"));

    // All day with the end on the start day: the service gets the next day as the end.
    win->CHKALLDAY->setChecked(true);
    // With all-day on and both dates on kDay, the end sent is midnight of kDay+1, because the
    // service takes the end day as exclusive.
    win->UpDateBtn2Click();
    EXPECT_TRUE(graph.event(reviewId)["isAllDay"].toBool());
    EXPECT_EQ(graph.event(reviewId)["end"].toObject()["dateTime"].toString(), kDay.addDays(1).toString(Qt::ISODate) + "T00:00:00");

    // Delete: asks first; Cancel keeps the event, OK deletes it and clears the editor.
    win->DeleteBtnClick();
    // No answer is scripted yet, and the scripted default for the question leaves the event in
    // place, so there are still two.
    EXPECT_EQ(graph.eventCount("cal-1"), 2);
    dialogs->answer(Answer::Ok);
    win->DeleteBtnClick();
    EXPECT_EQ(graph.eventCount("cal-1"), 1);
    EXPECT_EQ(win->CloudListView1->count(), 1);
    EXPECT_EQ(win->Edit3->text(), "");
    // The question text is checked after both presses. The last entry belongs to the confirmed
    // delete.
    EXPECT_EQ(dialogs->texts("ask").last(), "Are you sure you want to delete the selected Event?");

    // Nothing selected.
    win->CloudListView1->setCurrentRow(-1);
    // With no row selected, both Update and Delete refuse with the same message, and neither asks
    // or sends anything.
    dialogs->clear();
    win->UpDateBtn2Click();
    win->DeleteBtnClick();
    EXPECT_EQ(dialogs->texts("information"), (QStringList{"Please select an Event first.", "Please select an Event first."}));
}

// Writes a schedule file with three rows on kDay. Its times are 12-hour text in which a one-digit
// hour is padded with a space, as in " 2:15:00 PM".
TEST_F(LiveCalendar, ImportCreatesPrivateEventsAndHandOverIsRecorded) {
    writeNewDataSet(main->DUNMOREL_PATH, scheduleFields(), [](ClientDataSet& ds) {
        const struct { const char* b; const char* e; const char* desc; } rows[] = {
            {"09:00:00 AM", "10:00:00 AM", "Dentist"},
            {" 2:15:00 PM", " 3:00:00 PM", "Walk"},
            {"09:10:00 AM", "09:40:00 AM", "Odd"},
        };
        // Each row fills both the stored date and its display form, plus the begin and end times,
        // a short description and a longer event text.
        for (const auto& r : rows) {
            ds.append();
            ds.fields(quenloft::Date).setAsString(dateToYMD(kDay));
            ds.fields(quenloft::DispDate).setAsString(scheduleDisplayDate(kDay));
            ds.fields(quenloft::BTime).setAsString(r.b);
            ds.fields(quenloft::ETime).setAsString(r.e);
            ds.fields(quenloft::EventDescription).setAsString(r.desc);
            ds.fields(quenloft::Event).setAsString(QString(r.desc) + " text");
            ds.post();
        }
    });
    connect();
    ASSERT_EQ(win->CloudListView1->count(), 0);

    // Closed with its close box: nothing is created.
    withPicker([&] { picker->close(); }, [&] { win->DunmorelBtnClick(); });
    // Closing the picker with its close box counts as a cancel, so nothing is sent to the service.
    EXPECT_EQ(graph.eventCount("cal-1"), 0);

    withPicker(
        [&] {
            // The picker lists one line per schedule row, and all three are checked before Select
            // imports them.
            ASSERT_EQ(picker->ListBox1->count(), 3);
            for (int i = 0; i < 3; ++i) picker->ListBox1->item(i)->setCheckState(Qt::Checked);
            picker->SelectBtnClick();
        },
        [&] { win->DunmorelBtnClick(); });
    ASSERT_EQ(graph.eventCount("cal-1"), 3);
    ASSERT_EQ(win->CloudListView1->count(), 3);
    // Imported events are named Dunmorel1 to Dunmorel3 in the file's row order. The 09:10 row fits
    // no entry, so both of its ends become 00:00 of the day.
    const struct { const char* subject; int h1, m1, h2, m2; } expected[] = {
        {"Dunmorel3", 0, 0, 0, 0},  // 9:10 is off the grid: 00:00 of the day (both ends listed by text order)
        {"Dunmorel1", 9, 0, 10, 0},
        {"Dunmorel2", 14, 15, 15, 0},
    };
    // Every import gets the location "nowhere" and visibility 1 (private), and none is all-day.
    // The start comes from the row's time text, so " 2:15:00 PM" gives 14:15.
    for (const auto& e : expected) {
        SCOPED_TRACE(e.subject);
        const int r = row(e.subject);
        ASSERT_GE(r, 0);
        const GraphEventPtr ev = win->CloudListView1->item<GraphEvent>(r);
        EXPECT_EQ(ev->location, "nowhere");
        EXPECT_EQ(ev->visibility(), 1);
        EXPECT_FALSE(ev->allDay);
        EXPECT_EQ(ev->start, QDateTime(kDay, QTime(e.h1, e.m1)));
    }
    // The schedule row's event text becomes the description, while the short description becomes
    // the subject.
    EXPECT_EQ(win->CloudListView1->item<GraphEvent>(row("Dunmorel2"))->description, "Walk text");
    EXPECT_EQ(win->CloudListView1->item<GraphEvent>(row("Dunmorel1"))->end, QDateTime(kDay, QTime(10, 0)));
    // Reloading the main form's lists shows that an import adds no history row.
    main->LoadCalListBoxes();
    EXPECT_EQ(main->ListBox5->count(), 0);  // imports are not recorded

    // Hand-over of the shown event: a batch record and a history row with "R".
    win->CloudListView1->setCurrentRow(row("Dunmorel2"));
    // OK is scripted for the confirmation, and the picker is closed once it shows. The hand-over
    // is still written to the batch file.
    dialogs->answer(Answer::Ok);
    withPicker([&] { picker->close(); }, [&] { win->DwnLdDMBtnClick(); });
    EXPECT_TRUE(picker->lastAppendSucceeded());
    // The two flags are read after the hand-over as the test expects to find them; they are
    // checked, not set, here.
    EXPECT_FALSE(google->ADDDUNMOREL_FLG);
    EXPECT_EQ(main->FRMGOGLIVCLDR_FLG, "M");
    EXPECT_EQ(dialogs->texts("ask").last(), "Are you sure you want to Add the Selected Event to Dunmorel Scheduler ?");
    ClientDataSet batch;
    batch.setFieldDefs(scheduleFields());
    batch.setFileName(main->DUNMOREL_PATH2);
    batch.open();
    // One record in the batch file, keeping the 12-hour time text with its padding space, the
    // subject as description and the body as event text.
    ASSERT_EQ(batch.recordCount(), 1);
    batch.first();
    EXPECT_EQ(batch.fields(quenloft::BTime).asString(), " 2:15:00 PM");
    EXPECT_EQ(batch.fields(quenloft::EventDescription).asString(), "Dunmorel2");
    EXPECT_EQ(batch.fields(quenloft::Event).asString(), "Walk text");
    batch.close();
    // The hand-over adds exactly one history row. Columns 4 and 5 hold the times, 7 holds
    // "Private" and 10 holds "R".
    ASSERT_EQ(main->ListBox5->count(), 1);
    ClientDataSet& history = *main->ClientDataSet3;
    ASSERT_TRUE(history.locate("EventName", "Dunmorel2"));
    EXPECT_EQ(history.fields(4).asString(), " 2:15:00 PM");
    EXPECT_EQ(history.fields(5).asString(), " 3:00:00 PM");
    EXPECT_EQ(history.fields(7).asString(), "Private");
    EXPECT_EQ(history.fields(10).asString(), "R");

    // Refused before the picker opens: no time entry selected, no row selected.
    win->CloudListView1->setCurrentRow(row("Dunmorel2"));
    // Clearing the start entry of a selected row makes the first press fail on the times. The
    // second press, with no row selected, fails on the selection.
    win->StartTime->setCurrentRow(-1);
    dialogs->clear();
    win->DwnLdDMBtnClick();
    win->CloudListView1->setCurrentRow(-1);
    win->DwnLdDMBtnClick();
    EXPECT_EQ(dialogs->texts("information"),
              (QStringList{"Please select the Start and End Time of the Event.", "Please select an Event first."}));
    EXPECT_EQ(main->ListBox5->count(), 1);
    // Both refusals happen before the confirmation question, so no question is asked and the
    // history still has its one row.
    EXPECT_TRUE(dialogs->texts("ask").isEmpty());
}

// The second schedule row carries an unreadable date. The error quotes the display text "garbage",
// not the stored value.
TEST_F(LiveCalendar, AnImportStopsAtADateItCannotRead) {
    writeNewDataSet(main->DUNMOREL_PATH, scheduleFields(), [](ClientDataSet& ds) {
        for (const QString& disp : {scheduleDisplayDate(kDay), QString("garbage")}) {
            ds.append();
            ds.fields(quenloft::Date).setAsString(disp == "garbage" ? "99999999" : dateToYMD(kDay));
            ds.fields(quenloft::DispDate).setAsString(disp);
            ds.fields(quenloft::BTime).setAsString("09:00:00 AM");
            ds.fields(quenloft::ETime).setAsString("10:00:00 AM");
            ds.post();
        }
    });
    connect();
    QString error;
    withPicker(
        [&] {
            picker->ListBox1->item(0)->setCheckState(Qt::Checked);
            picker->ListBox1->item(1)->setCheckState(Qt::Checked);
            picker->SelectBtnClick();
        },
        [&] { error = test::messageOf([&] { win->DunmorelBtnClick(); }); });
    // The event before it stays created; the list is not refreshed.
    EXPECT_EQ(error, "Cannot read the date garbage");
    // The import stops at the bad row after the first event was created. Because it stops by
    // throwing, the refetch that would list that event does not run.
    EXPECT_EQ(graph.eventCount("cal-1"), 1);
    EXPECT_EQ(win->CloudListView1->count(), 0);
}

// Emitting the signal stands in for a completed sign-in. The window connects on it with the token
// that the fixture set, and lists calendars and events.
TEST_F(LiveCalendar, ACompletedSignInKeepsTheTokensInTheSecretStoreOnlyAndConnects) {
    graph.addEvent("cal-1", timed("Standup", kDay, 10, 30, 10, 45));
    EXPECT_EQ(win->LiveCalendar1->persistTokens().location(), TokenStore::Location::SecretStoreOnly);
    emit win->LiveCalendar1->receivedAccessToken();
    EXPECT_TRUE(win->Connected);
    EXPECT_EQ(win->CMBCALNDRS->count(), 2);
    EXPECT_EQ(win->CloudListView1->count(), 1);
    // A window created later (the next run) finds them; no file was written.
    TPrmptLivCalndr1 next;
    // A window built afresh reads the token back from the secret store. No .ini file appears in
    // the working folder.
    EXPECT_EQ(next.LiveCalendar1->tokens().accessToken, "graph-token");
    EXPECT_TRUE(QDir(folder.path()).entryList({"*.ini"}).isEmpty());
    // Points the global back at the fixture's window before `next` is destroyed at the end of the
    // test.
    PrmptLivCalndr1 = win.get();
    win->LiveCalendar1->clearTokens();  // the store outlives the test
}

namespace {

// An event as the service keeps it, less what the service stamps on every write.
QJsonObject unstamped(QJsonObject e) {
    // The fake service stamps these three keys on every write. Without them, a before/after
    // comparison sees only what the window sent.
    for (const char* key : {"@odata.etag", "changeKey", "lastModifiedDateTime"}) e.remove(key);
    return e;
}

// A body as Outlook writes it: HTML with a link, several paragraphs, longer than the 255-character preview.
const QString kHtmlBody =
    "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"></head><body>"
    "<p>Agenda for the <b>quarterly review</b>:</p><ul><li>figures of the last three months, by region and by "
    "product line</li><li>the hiring plan for the spring, with the open positions</li><li>anything else the team "
    "wants to raise before the end of the meeting</li></ul><p>Slides: <a href=\"https://example.invalid/slides\">"
    "the shared folder</a>. Please read them before we meet, it saves a lot of time.</p><p>Closing words.</p>"
    "</body></html>";

// One required attendee who accepted and one resource with no response. An update without edits
// must leave both untouched.
QJsonArray graphAttendees() {
    return {QJsonObject{{"type", "required"},
                        {"status", QJsonObject{{"response", "accepted"}, {"time", "2026-12-01T10:00:00Z"}}},
                        {"emailAddress", QJsonObject{{"name", "Ann"}, {"address", "ann@example.com"}}}},
            QJsonObject{{"type", "resource"},
                        {"status", QJsonObject{{"response", "none"}, {"time", "0001-01-01T00:00:00Z"}}},
                        {"emailAddress", QJsonObject{{"name", "Room 4"}, {"address", "room4@example.com"}}}}};
}

}  // namespace

// Five events whose content the editor cannot hold exactly: an HTML body with attendees and
// categories, off-grid times with a two-line body, times kept in a named zone with fractional
// seconds, an all-day HTML event, and an 80 KB HTML body.
TEST_F(LiveCalendar, AnUpdateWithoutEditsLeavesEveryEventAsTheServiceKeepsIt) {
    QJsonObject review = timed("Review", kDay, 9, 0, 10, 0);
    review["body"] = QJsonObject{{"contentType", "html"}, {"content", kHtmlBody}};
    review["attendees"] = graphAttendees();
    review["sensitivity"] = "confidential";
    review["reminderMinutesBeforeStart"] = 15;
    review["categories"] = QJsonArray{"Blue category"};
    QJsonObject odd = timed("Odd", kDay.addDays(1), 10, 10, 10, 40);
    odd["body"] = QJsonObject{{"contentType", "text"}, {"content", "first line\nsecond line"}};
    QJsonObject pacific = timed("Call", kDay.addDays(2), 0, 0, 0, 0);
    pacific["start"] = QJsonObject{{"dateTime", kDay.addDays(2).toString(Qt::ISODate) + "T08:15:00.0000000"},
                                   {"timeZone", "Pacific Standard Time"}};
    pacific["end"] = QJsonObject{{"dateTime", kDay.addDays(2).toString(Qt::ISODate) + "T09:00:00.0000000"},
                                 {"timeZone", "Pacific Standard Time"}};
    QJsonObject holiday{{"subject", "Holiday"},
                        {"isAllDay", true},
                        {"body", QJsonObject{{"contentType", "html"}, {"content", "<p>Away</p>"}}},
                        {"start", QJsonObject{{"dateTime", kDay.addDays(3).toString(Qt::ISODate) + "T00:00:00"}, {"timeZone", "UTC"}}},
                        {"end", QJsonObject{{"dateTime", kDay.addDays(4).toString(Qt::ISODate) + "T00:00:00"}, {"timeZone", "UTC"}}}};
    // A body of 80 KB, far more than a line edit holds by default.
    QString longHtml = "<html><body>";
    // Paragraphs are added until the text reaches 80 × 1024 = 81920 characters. That is well past
    // QLineEdit's default maximum length of 32767.
    for (int i = 0; longHtml.size() < 80 * 1024; ++i)
        longHtml += QString("<p>Paragraph %1 of the <b>minutes</b>: what was said, by whom, and what follows.</p>").arg(i);
    longHtml += "<p>The end of the minutes.</p></body></html>";
    QJsonObject minutes = timed("Minutes", kDay.addDays(1), 14, 0, 15, 0);
    minutes["body"] = QJsonObject{{"contentType", "html"}, {"content", longHtml}};
    const QString ids[] = {graph.addEvent("cal-1", review), graph.addEvent("cal-1", odd), graph.addEvent("cal-1", pacific),
                           graph.addEvent("cal-1", holiday), graph.addEvent("cal-1", minutes)};
    connect();
    for (const QString& id : ids) {
        SCOPED_TRACE(graph.event(id)["subject"].toString().toStdString());
        const QJsonObject before = graph.event(id);
        win->CloudListView1->setCurrentRow(row(before["subject"].toString()));
        win->UpDateBtn2->click();
        ASSERT_TRUE(dialogs->shown().empty()) << dialogs->texts("error").join("\n").toStdString();
        // Takes the last PATCH in the whole log, which is not cleared between the events.
        const FakeRequest* patch = nullptr;
        for (const FakeRequest& r : server.requests())
            if (r.method == "PATCH") patch = &r;
        ASSERT_TRUE(patch);
        // An unedited event must produce an empty PATCH. Sending back the editor's rendering would
        // change the body type, the zone, the time precision or the truncated text.
        EXPECT_EQ(patch->json(), QJsonObject{}) << "nothing was changed, so nothing is sent";
        EXPECT_EQ(unstamped(graph.event(id)), unstamped(before));
    }
}

// Each case sets the local zone and places an event where a wall-clock time happens twice, or
// where local midnight does not exist. It then checks that the view range and an unedited update
// both handle it.
TEST_F(LiveCalendar, AnUpdateWithoutEditsKeepsEventsAtClockChangesWhereTheyAre) {
    struct Case {
        const char* zone;
        const char* start;  // as the service keeps it, in UTC
        const char* end;
        bool allDay;
    };
    // Berlin at 01:30 UTC is the second 02:30 local (UTC+1), and at 00:30 UTC the first one
    // (UTC+2). New York at 06:30 UTC is the second 01:30 (UTC−5).
    const Case cases[] = {
        {"Europe/Berlin", "2027-10-31T01:30:00", "2027-10-31T01:45:00", false},     // the second 02:30
        {"Europe/Berlin", "2027-10-31T00:30:00", "2027-10-31T00:45:00", false},     // the first 02:30
        {"America/New_York", "2027-11-07T06:30:00", "2027-11-07T06:45:00", false},  // the second 01:30
        {"America/Santiago", "2027-09-05T00:00:00", "2027-09-06T00:00:00", true},   // its midnight is skipped
    };
    connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.start);
        test::ScopedTimeZone zone(c.zone);
        const QString id = graph.addEvent(
            "cal-1", {{"subject", "At the change"},
                      {"isAllDay", c.allDay},
                      {"body", QJsonObject{{"contentType", "text"}, {"content", "Night"}}},
                      {"start", QJsonObject{{"dateTime", c.start}, {"timeZone", "UTC"}}},
                      {"end", QJsonObject{{"dateTime", c.end}, {"timeZone", "UTC"}}}});
        // An all-day event's day is the date part of its stored text. A timed event's day is its
        // UTC start converted to the local zone of the case.
        const QDate day = c.allDay ? QDate::fromString(QString(c.start).left(10), Qt::ISODate)
                                   : QDateTime(QDateTime::fromString(c.start, Qt::ISODate).date(),
                                               QDateTime::fromString(c.start, Qt::ISODate).time(), QTimeZone::utc())
                                         .toLocalTime()
                                         .date();
        // Narrowing the view to that one day makes the list contain only this event and the "Done"
        // events left by earlier cases.
        win->dpCalStartDate->setDate(day);
        win->dpCalEndDate->setDate(day);
        server.clearLog();
        win->btUpdate->click();
        // The view asks from the first instant of its first day, which is not midnight where that is skipped.
        ASSERT_FALSE(server.requests().isEmpty());
        // After clearLog, the first request is the calendarView call of the refresh.
        const FakeRequest& view = server.requests().first();
        for (const auto& [k, v] : view.query.queryItems(QUrl::FullyDecoded)) {
            if (k == "startDateTime") {
                // QDate::startOfDay gives the first valid local instant. Where midnight is
                // skipped, that instant is later than 00:00, and the request must use it.
                EXPECT_EQ(QDateTime::fromString(v, Qt::ISODate), day.startOfDay());
            }
        }
        ASSERT_GE(row("At the change"), 0);
        win->CloudListView1->setCurrentRow(row("At the change"));
        // The date edits must show a day, even when the event's local start falls in an ambiguous
        // or skipped hour.
        EXPECT_FALSE(win->StartDate->text().trimmed().isEmpty()) << "the days show";
        EXPECT_EQ(win->CHKALLDAY->isChecked(), c.allDay);
        const QJsonObject before = graph.event(id);
        win->UpDateBtn2->click();
        ASSERT_TRUE(dialogs->shown().empty())
            << (dialogs->texts("information") + dialogs->texts("error")).join("\n").toStdString()
            << QJsonDocument(server.requests().last().json()).toJson().toStdString();
        for (const FakeRequest& r : server.requests()) {
            if (r.method == "PATCH") {
                EXPECT_EQ(r.json(), QJsonObject{}) << "nothing was changed, so nothing is sent";
            }
        }
        EXPECT_EQ(unstamped(graph.event(id)), unstamped(before));
        // Re-adding with the same id overwrites this case's event under the subject "Done". The
        // next case's row("At the change") then finds only its own event.
        graph.addEvent("cal-1", QJsonObject{{"id", id}, {"subject", "Done"}, {"start", before["start"]}, {"end", before["end"]},
                                           {"isAllDay", c.allDay}});
    }
}

// The service is asked for the body as text, and the window must show and send back the whole body
// rather than the 255-character preview. This holds whether the service converts it or returns
// HTML anyway.
TEST_F(LiveCalendar, AnHtmlDescriptionIsEditedFromTheWholeBodyAndSentAsText) {
    QJsonObject review = timed("Review", kDay, 9, 0, 10, 0);
    review["body"] = QJsonObject{{"contentType", "html"}, {"content", kHtmlBody}};
    const QString id = graph.addEvent("cal-1", review);
    connect();
    // The service converts the body as asked, or answers with the HTML all the same.
    for (const bool converted : {true, false}) {
        // honourTextPreference switches the fake between a text answer and an HTML answer to the
        // window's text request.
        SCOPED_TRACE(converted ? "converted by the service" : "answered as HTML");
        graph.honourTextPreference = converted;
        // Re-adding with the existing id restores the original HTML body, which the previous pass
        // had overwritten.
        graph.addEvent("cal-1", review);  // the same id: the event as it starts each case
        win->btUpdate->click();
        win->CloudListView1->setCurrentRow(row("Review"));
        const QString shown = win->Edit4->text();
        EXPECT_GT(shown.size(), 255);
        EXPECT_TRUE(shown.startsWith("Agenda for the quarterly review:")) << shown.toStdString();
        EXPECT_TRUE(shown.contains("Closing words.")) << "the whole body, not its preview";
        // Tags are stripped, but the text keeps the start and the last paragraph, so it is longer
        // than 255 characters.
        EXPECT_FALSE(shown.contains("<"));

        win->Edit4->setText(shown + " Bring a pen.");
        win->UpDateBtn2->click();
        ASSERT_TRUE(dialogs->shown().empty()) << dialogs->texts("error").join("\n").toStdString();
        QJsonObject sent;
        for (const FakeRequest& r : server.requests())
            if (r.method == "PATCH") sent = r.json();
        // Only the body was edited, so the PATCH carries only "body". It is stored as text with
        // exactly the edited string.
        EXPECT_EQ(sent.keys(), QStringList{"body"});
        EXPECT_EQ(graph.event(id)["body"].toObject(),
                  (QJsonObject{{"contentType", "text"}, {"content", shown + " Bring a pen."}}));
    }
}

// For each of the five calls, the fake refuses with a given status, code and message. The window
// must pass the message on and leave the service and the history as they were.
TEST_F(LiveCalendar, EachRefusalShowsTheServicesMessageAndRecordsNothing) {
    using Call = FakeMicrosoftGraph::Call;
    const QString reviewId = graph.addEvent("cal-1", timed("Review", kDay, 9, 0, 10, 0));
    struct Case {
        Call call;
        int status;
        const char* code;
        const char* message;
        std::function<void()> act;
    };
    // Refusing Calendars, whose action is the connect itself, lets the connect fail. CalendarView
    // fails a refresh, and the rest fail the three editor actions.
    const Case cases[] = {
        {Call::Calendars, 503, "ServiceNotAvailable", "The service is temporarily unavailable.", [&] { win->ConnectBtn->click(); }},
        {Call::CalendarView, 429, "ApplicationThrottled", "Application is over its MailboxConcurrency limit.",
         [&] { win->btUpdate->click(); }},
        {Call::Create, 403, "ErrorAccessDenied", "Access is denied. Check credentials and try again.",
         [&] {
             win->NewBtn->click();
             win->Edit3->setText("Lunch");
             win->Edit4->setText("With Ann");
             win->NewBtn->click();
         }},
        {Call::Patch, 409, "ErrorIrresolvableConflict", "The send or update operation could not be performed.",
         [&] {
             win->CloudListView1->setCurrentRow(row("Review"));
             win->Edit3->setText("Renamed");
             win->UpDateBtn2->click();
         }},
        {Call::Delete, 404, "ErrorItemNotFound", "The specified object was not found in the store.",
         [&] {
             win->CloudListView1->setCurrentRow(row("Review"));
             dialogs->answer(Answer::Ok);
             win->DeleteBtn->click();
         }},
    };
    win->show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Disconnecting clears the tokens, so they are set again before each case.
        if (win->ConnectBtn->text() == "DisConnect") win->ConnectBtn->click();
        Tokens t;
        t.accessToken = "graph-token";
        win->LiveCalendar1->setTokens(t);
        // Every case except Calendars starts connected, so only the refused call fails.
        if (c.call != Call::Calendars) win->ConnectBtn->click();
        const QJsonObject before = graph.event(reviewId);
        dialogs->clear();
        win->MessageLabel->clear();
        // The refusal is set after connecting, so it hits only the action of the case. It is
        // lifted before the checks.
        graph.refuse(c.call, c.status, c.code, c.message);
        c.act();
        graph.stopRefusing();
        // A fetch says it in the status line (the list keeps what it showed), a change in a message box.
        const QStringList said = dialogs->texts("error") << win->MessageLabel->text();
        // The message must appear exactly once, either in an error box or in the status line,
        // never in both.
        EXPECT_EQ(said.filter(c.message).size(), 1) << said.join(" | ").toStdString();
        EXPECT_EQ(graph.event(reviewId), before);
        EXPECT_EQ(graph.eventCount("cal-1"), 1);
        // Neither of the main form's two lists gained a row from a failed action.
        EXPECT_EQ(main->ListBox5->count() + main->ListBox6->count(), 0);
        // Puts the window back out of insert mode, so the next case starts from a plain New
        // button.
        win->Inserting = false;
        win->NewBtn->setText("New");
    }
}

// An off-grid event shows no start entry but keeps its own minutes when only its dates change. An
// event with an unreadable start is shown without dates or times, and update refuses to touch it.
TEST_F(LiveCalendar, OffGridTimesStayAndAnEventWhoseTimesCannotBeReadIsLeftAsItIs) {
    const QString oddId = graph.addEvent("cal-1", timed("Odd", kDay, 9, 10, 9, 40));
    QJsonObject broken = timed("Broken", kDay.addDays(1), 9, 0, 10, 0);
    broken["start"] = QJsonObject{{"dateTime", "garbage"}, {"timeZone", "UTC"}};
    const QString brokenId = graph.addEvent("cal-1", broken);
    connect();

    // 9:10 to 9:40 moved to the next day: its own times go with it.
    win->CloudListView1->setCurrentRow(row("Odd"));
    // No entry is selected for 09:10, yet the update below sends 09:10 and 09:40 on the new day.
    // The own times move with the dates.
    EXPECT_EQ(win->StartTime->currentRow(), -1);
    win->StartDate->setDate(kDay.addDays(2));
    win->EndDate->setDate(kDay.addDays(2));
    win->UpDateBtn2->click();
    ASSERT_TRUE(dialogs->shown().empty()) << dialogs->texts("error").join("\n").toStdString();
    EXPECT_EQ(graph.event(oddId)["start"].toObject()["dateTime"].toString(), utc(kDay.addDays(2), 9, 10));
    EXPECT_EQ(graph.event(oddId)["end"].toObject()["dateTime"].toString(), utc(kDay.addDays(2), 9, 40));

    // An unreadable start: no days, no entries, and Update leaves the event alone.
    win->CloudListView1->setCurrentRow(row("Odd"));
    // Selecting Odd first puts a real date in the editor, so the next check shows that selecting
    // Broken resets the date edits rather than keeping the previous day.
    ASSERT_EQ(win->StartDate->date(), kDay.addDays(2));
    win->CloudListView1->setCurrentRow(row("Broken"));
    EXPECT_EQ(win->Edit3->text(), "Broken");
    // Both date edits fall back to their minimum date, and both time lists to no selection.
    EXPECT_EQ(win->StartDate->date(), win->StartDate->minimumDate());
    EXPECT_EQ(win->EndDate->date(), win->EndDate->minimumDate());
    EXPECT_EQ(win->StartTime->currentRow(), -1);
    EXPECT_EQ(win->EndTime->currentRow(), -1);
    const QJsonObject before = graph.event(brokenId);
    win->UpDateBtn2->click();
    // Update says it leaves the event alone and sends nothing, so the stored event is unchanged.
    EXPECT_EQ(dialogs->texts("information"), QStringList{"This event's times cannot be read; it is left as it is."});
    EXPECT_EQ(graph.event(brokenId), before);
}

TEST_F(LiveCalendar, AHandOverThatCannotWriteTheBatchFileSaysWhyAndRecordsNothing) {
    graph.addEvent("cal-1", timed("Walk", kDay, 14, 15, 15, 0));
    // The batch file is placed in a folder that does not exist, so writing it fails.
    main->DUNMOREL_PATH2 = folder.file("missing/Quenloft2.cds");
    connect();
    win->CloudListView1->setCurrentRow(row("Walk"));
    dialogs->answer(Answer::Ok);
    withPicker([&] { picker->close(); }, [&] { win->DwnLdDMBtn->click(); });
    EXPECT_FALSE(picker->lastAppendSucceeded());
    // The picker's label names the file and is followed by a reason from the failed write.
    EXPECT_TRUE(picker->Label2->text().startsWith("Could not write Quenloft2.cds: ")) << picker->Label2->text().toStdString();
    EXPECT_GT(picker->Label2->text().size(), QString("Could not write Quenloft2.cds: ").size()) << "with the reason";
    // No batch file is created, and the reloaded history list stays empty.
    EXPECT_FALSE(QFileInfo::exists(main->DUNMOREL_PATH2));
    main->LoadCalListBoxes();
    EXPECT_EQ(main->ListBox5->count(), 0);
}

// The secret is stored under the key that the window reads when it renews a token, and it matches
// the fake provider's. The client id matches the one in the test config.
TEST_F(LiveCalendar, ATokenExpiredMidSessionIsRenewedOnceAndARefusedRenewalDisconnects) {
    SecretStore::instance().write("microsoft/secret", "ms-secret");
    FakeOAuth2Provider microsoft{server, FakeOAuth2Provider::Family::Microsoft, "client-123", "ms-secret"};
    // From here on the fake Graph accepts only tokens that the provider still considers valid, so
    // expiry and revocation take effect.
    graph.acceptToken = [&](const QString& t) { return microsoft.isValidAccessToken(t); };
    win->LiveCalendar1->setTokens(microsoft.grant("Calendars.ReadWrite offline_access"));
    graph.addEvent("cal-1", timed("Standup", kDay, 10, 30, 10, 45));
    connect();
    ASSERT_EQ(win->CloudListView1->count(), 1);

    // An hour later: the token has expired; the list is read with a renewed one.
    graph.addEvent("cal-1", timed("Odd", kDay.addDays(1), 10, 10, 11, 0));
    // After expiry, the refresh's first call is refused. The client renews once and repeats the
    // call, so the new event is listed and no error is shown.
    microsoft.expireAccessTokens();
    win->btUpdate->click();
    EXPECT_EQ(win->CloudListView1->count(), 2);
    EXPECT_EQ(microsoft.refreshCount(), 1);
    EXPECT_TRUE(dialogs->shown().empty()) << dialogs->texts("error").join("\n").toStdString();

    // The grant was ended at Microsoft: a new event is refused with the message, and the window
    // disconnects.
    microsoft.revokeGrants();
    // With the grant revoked, the create call is refused and the renewal fails too. The window
    // shows one error and disconnects, and clears the tokens.
    win->NewBtn->click();
    win->Edit3->setText("Lunch");
    win->Edit4->setText("With Ann");
    win->StartDate->setDate(kDay);
    win->EndDate->setDate(kDay);
    win->StartTime->setCurrentRow(52);
    win->EndTime->setCurrentRow(54);
    win->NewBtn->click();
    EXPECT_EQ(dialogs->texts("error"), QStringList{"Microsoft needs you to sign in again"});
    EXPECT_EQ(graph.eventCount("cal-1"), 2);
    EXPECT_EQ(win->ConnectBtn->text(), "Connect");
    EXPECT_TRUE(win->LiveCalendar1->tokens().accessToken.isEmpty());
    // The second renewal attempt is the failed one. No event was created, so the count stays at
    // two.
    EXPECT_EQ(microsoft.refreshCount(), 2);
}
