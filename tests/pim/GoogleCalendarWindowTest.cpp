// The Google Calendar window against a fake Calendar API and a fake Google sign-in on 127.0.0.1:
// listing, the editor, New/Update/Delete with the requests they send, attendees, the import from
// the personal organiser's schedule, the hand-over into its batch file, and the history records
// as the main window reads them back. The suite runs under a 24-hour and a 12-hour system locale.
#include "app/AppWindows.h"
#include "pim/CalendarEditor.h"
#include "pim/CalendarTimes.h"
#include "pim/PrmptGCalndr.h"
#include "pim/SelCalndr.h"
#include "platform/cloud/GoogleCalendarClient.h"
#include "platform/cloud/TestBrowser.h"
#include "platform/core/BlockingWait.h"
#include "platform/data/ClientDataSet.h"
#include "platform/secrets/SecretStore.h"
#include "platform/ui/ItemListView.h"
#include "platform/ui/Planner.h"
#include "platform/ui/RowList.h"
#include "shell/QuillonM.h"
#include "shell/SiblingData.h"
#include "support/DataSetFiles.h"
#include "support/FakeCloudServices.h"
#include "support/FakeGoogleCalendar.h"
#include "support/ScopedTimeZone.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

using namespace quillon;

namespace {

QString iso(const QDate& d, const QTime& t) {
    const QDateTime local(d, t);
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

QJsonObject timed(const QString& summary, const QDate& d, const QTime& from, const QTime& to) {
    return {{"summary", summary},
            {"start", QJsonObject{{"dateTime", iso(d, from)}}},
            {"end", QJsonObject{{"dateTime", iso(d, to)}}}};
}

QDateTime readTime(const QJsonObject& o) { return QDateTime::fromString(o.value("dateTime").toString(), Qt::ISODate); }

class GoogleCalendarWindow : public ::testing::Test {
protected:
    void SetUp() override {
        test::writeTestConfig("[google]\nkey=client-123\nbase_url=" + server.baseUrl().toString() +
                              "\ncalendar_callback_port=0\n[net]\nlog_folder=" + folder.file("logs") + "\n");
        SecretStore::instance().write("google/secret", "s3cr+t/=");
        cal.acceptToken = [this](const QString& t) { return google.isValidAccessToken(t); };
        cal.addCalendar(primary, "Main");
        cal.addCalendar(holidays, "Holidays");
        cal.addCalendar("c3", "Third");
        QJsonObject dentist = timed("Dentist", day1, QTime(14, 30), QTime(15, 0));
        dentist["description"] = "Bring the card\nand the letter\n";
        dentist["location"] = "Clinic";
        dentist["visibility"] = "private";
        dentist["attendees"] = QJsonArray{QJsonObject{{"email", "ann@example.com"}, {"displayName", "Ann"},
                                                      {"responseStatus", "accepted"}}};
        dentist["reminders"] = QJsonObject{{"useDefault", false},
                                           {"overrides", QJsonArray{QJsonObject{{"method", "popup"}, {"minutes", 10}}}}};
        dentist["recurrence"] = QJsonArray{"RRULE:FREQ=YEARLY"};
        dentist["colorId"] = "5";
        dentistId = cal.addEvent(primary, dentist);
        holidayId = cal.addEvent(primary, {{"summary", "Holiday"},
                                           {"start", QJsonObject{{"date", day2.toString(Qt::ISODate)}}},
                                           {"end", QJsonObject{{"date", day2.addDays(1).toString(Qt::ISODate)}}}});
        oddId = cal.addEvent(primary, timed("Odd", day3, QTime(9, 10), QTime(9, 45)));
        cal.addEvent(primary, timed("Far away", today.addMonths(5), QTime(10, 0), QTime(11, 0)));
        cal.addEvent(holidays, timed("Fair", day2, QTime(10, 0), QTime(12, 0)));

        createAppWindows();
        w = PrmptGCalndr1;
        Quillon1->DUNMOREL_PATH = folder.file("Quenloft.cds");
        Quillon1->DUNMOREL_PATH2 = folder.file("Quenloft2.cds");
        Quillon1->CHKUSEDM->setChecked(true);
    }
    void TearDown() override { destroyAppWindows(); }

    // Shows the window and connects through the browser's sign-in.
    void connectWindow() {
        w->show();
        w->ConnectBtn->click();
        ASSERT_TRUE(waitUntil([&] { return w->connected(); }, 5000)) << dialogs->texts("error").join("\n").toStdString();
    }
    void select(int row) { w->CloudListView1->setCurrentRow(row); }
    int rowOf(const QString& id) const {
        for (int r = 0; r < w->CloudListView1->count(); ++r)
            if (w->CloudListView1->item<CalendarEvent>(r)->id == id) return r;
        return -1;
    }
    // The body of the last request with this method.
    QJsonObject lastBody(const QByteArray& method) const {
        for (auto it = server.requests().rbegin(); it != server.requests().rend(); ++it)
            if (it->method == method) return it->json();
        return {};
    }
    // Calendar API calls with this method.
    int countOf(const QByteArray& method) const {
        int n = 0;
        for (const FakeRequest& r : server.requests()) n += r.method == method && r.path.startsWith("/calendar/v3/");
        return n;
    }
    // What the user does in the schedule picker once it shows (it runs modally).
    static void inPicker(std::function<void(TSelCalndr1&)> act) {
        QTimer::singleShot(0, [act] { act(*SelCalndr1); });
    }
    static void tick(TSelCalndr1& p, const QStringList& styleNames) {
        for (int i = 0; i < p.ListBox1->count(); ++i)
            if (styleNames.contains(p.ListBox1->item(i)->data(RowStyleName).toString()))
                p.ListBox1->item(i)->setCheckState(Qt::Checked);
    }
    void writeSchedule(const QList<QStringList>& rows) {
        writeNewDataSet(Quillon1->DUNMOREL_PATH, scheduleFields(), [&](ClientDataSet& ds) {
            for (const QStringList& r : rows) {
                ds.append();
                ds.fields(quenloft::Date).setAsString(r[0]);
                ds.fields(quenloft::DispDate).setAsString(r[1]);
                ds.fields(quenloft::BTime).setAsString(r[2]);
                ds.fields(quenloft::ETime).setAsString(r[3]);
                ds.fields(quenloft::EventDescription).setAsString("entry");
                if (r.size() > 4) ds.fields(quenloft::Event).setAsString(r[4]);
                ds.post();
            }
        });
    }
    int historyCount() const { return Quillon1->ClientDataSet3->recordCount(); }

    const QDate today = QDate::currentDate();
    const QDate day1 = today.addDays(3), day2 = today.addDays(4), day3 = today.addDays(5);
    const QString primary = "primary@example.com";
    const QString holidays = "team#holiday@group.v.calendar.google.com";
    QString dentistId, holidayId, oddId;

    test::TempFolder folder;
    test::ScopedWorkingFolder cwd{folder.path()};
    ScopedScriptedDialogs dialogs;
    FakeHttpServer server;
    FakeOAuth2Provider google{server, FakeOAuth2Provider::Family::Google, "client-123", "s3cr+t/="};
    FakeGoogleCalendar cal{server};
    test::TestBrowser browser;
    TPrmptGCalndr1* w = nullptr;
};

}  // namespace

TEST_F(GoogleCalendarWindow, ConnectListsTheCalendarsAndTheRangeAndCloseForgetsTheTokens) {
    EXPECT_FALSE(w->NewBtn->isEnabled());
    connectWindow();
    EXPECT_EQ(w->ConnectBtn->text(), "DisConnect");
    EXPECT_TRUE(w->NewBtn->isEnabled());
    EXPECT_TRUE(w->Edit3->isEnabled());
    EXPECT_TRUE(w->DunmorelBtn->isEnabled());
    ASSERT_EQ(w->CMBCALNDRS->count(), 3);  // two pages of the calendar list
    EXPECT_EQ(w->CMBCALNDRS->currentText(), "Main");

    // The view range: from its first day 00:00 to the day after its last, the first 250 by start.
    const FakeRequest* list = nullptr;
    for (const FakeRequest& r : server.requests())
        if (r.method == "GET" && r.path.endsWith("/events")) list = &r;
    ASSERT_TRUE(list);
    EXPECT_EQ(QDateTime::fromString(list->param("timeMin"), Qt::ISODate), QDateTime(today.addMonths(-1), QTime(0, 0)));
    EXPECT_EQ(QDateTime::fromString(list->param("timeMax"), Qt::ISODate),
              QDateTime(today.addMonths(2).addDays(1), QTime(0, 0)));
    EXPECT_EQ(list->param("maxResults"), "250");

    ASSERT_EQ(w->CloudListView1->count(), 3);
    const QString d1 = day1.toString("dd/MM/yyyy");
    EXPECT_EQ(w->CloudListView1->text(0, 0), d1 + " 14:30");
    EXPECT_EQ(w->CloudListView1->text(0, 1), d1 + " 15:00");
    EXPECT_EQ(w->CloudListView1->text(0, 2), "Dentist");
    EXPECT_EQ(w->CloudListView1->text(2, 2), "Odd");
    EXPECT_EQ(w->CloudListView1->currentRow(), -1);  // a sign-in selects nothing

    // Tokens that pass the test: the first event is selected and shown.
    const Tokens held = w->GCalendar1->tokens();
    w->ConnectBtn->click();
    EXPECT_EQ(w->ConnectBtn->text(), "Connect");
    EXPECT_FALSE(w->connected());
    EXPECT_TRUE(w->NewBtn->isEnabled());  // a disconnect leaves the controls as they are
    w->GCalendar1->setTokens(held);
    w->ConnectBtn->click();
    EXPECT_TRUE(w->connected());
    EXPECT_EQ(w->CloudListView1->currentRow(), 0);
    EXPECT_EQ(w->Edit3->text(), "Dentist");

    // Another calendar.
    w->CMBCALNDRS->setCurrentIndex(1);
    emit w->CMBCALNDRS->activated(1);
    ASSERT_EQ(w->CloudListView1->count(), 1);
    EXPECT_EQ(w->CloudListView1->text(0, 2), "Fair");

    // Closing forgets the tokens; the next start finds no google.ini and signs in again.
    w->close();
    EXPECT_FALSE(w->connected());
    EXPECT_EQ(w->ConnectBtn->text(), "Connect");
    EXPECT_TRUE(w->GCalendar1->tokens().accessToken.isEmpty());
    destroyAppWindows();
    createAppWindows();
    w = PrmptGCalndr1;
    connectWindow();
    EXPECT_EQ(browser.opened.size(), 2);
    EXPECT_TRUE(dialogs->shown().empty()) << dialogs->texts("error").join("\n").toStdString();
}

TEST_F(GoogleCalendarWindow, WithoutAnApplicationKeyTheConnectFailsAndNothingChanges) {
    test::writeTestConfig("[google]\nbase_url=" + server.baseUrl().toString() + "\n");
    w->show();
    w->ConnectBtn->click();
    EXPECT_EQ(dialogs->texts("error"), QStringList{"Missing application key"});
    EXPECT_TRUE(dialogs->texts("information").isEmpty());
    EXPECT_EQ(w->ConnectBtn->text(), "Connect");
    EXPECT_FALSE(w->connected());
    EXPECT_TRUE(browser.opened.isEmpty());
}

TEST_F(GoogleCalendarWindow, SelectingAnEventFillsTheWholeEditorFromItsOwnTimes) {
    connectWindow();
    struct Case {
        QString id;
        QString name;
        bool allDay;
        int startEntry, endEntry;
        int visibility;
        QString memo;
        int attendees;
    };
    // Each case follows the one before, so a field the handler forgot would keep the last value.
    const Case cases[] = {
        {holidayId, "Holiday", true, 0, 0, 0, "", 0},
        {dentistId, "Dentist", false, 58, 60, 2, "Bring the card\nand the letter", 1},
        {oddId, "Odd", false, -1, 39, 0, "", 0},  // 9:10 is off the grid
        {holidayId, "Holiday", true, 0, 0, 0, "", 0},
    };
    w->EditAttName->setText("typed");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        select(rowOf(c.id));
        EXPECT_EQ(w->Edit3->text(), c.name);
        EXPECT_EQ(w->CHKALLDAY->isChecked(), c.allDay);
        EXPECT_EQ(selectedTimeEntry(w->StartTime), c.startEntry);
        EXPECT_EQ(selectedTimeEntry(w->EndTime), c.endEntry);
        EXPECT_EQ(w->CMBVISIBLITY->currentIndex(), c.visibility);
        EXPECT_EQ(w->Memo1->toPlainText(), c.memo);
        EXPECT_EQ(w->ListViewAtt->count(), c.attendees);
        EXPECT_TRUE(w->EditAttName->text().isEmpty());
    }
    select(rowOf(dentistId));
    EXPECT_EQ(w->StartDate->date(), day1);
    EXPECT_EQ(w->Edit5->text(), "Clinic");
    EXPECT_EQ(w->ListViewAtt->text(0, 0), "accepted");
    EXPECT_EQ(w->ListViewAtt->text(0, 1), "Ann");
    EXPECT_EQ(w->ListViewAtt->text(0, 2), "ann@example.com");
    EXPECT_EQ(selectedTimeText(w->StartTime), " 2:30:00 PM");
}

TEST_F(GoogleCalendarWindow, UpdatePatchesTheModelledFieldsOnlyAndSelectsTheEventAgain) {
    connectWindow();
    select(rowOf(dentistId));
    w->Edit3->setText("Dentist again");
    w->EditAttName->setText("Bo");
    w->EditAttEmail->setText("bo@example.com");
    const int before = int(server.requests().size());
    w->AttAddBtn->click();
    EXPECT_EQ(int(server.requests().size()), before);  // nothing sent until Update
    w->UpDateBtn2->click();
    ASSERT_TRUE(dialogs->shown().empty()) << dialogs->texts("error").join("\n").toStdString();

    // Only what was changed goes out.
    const QJsonObject body = lastBody("PATCH");
    EXPECT_EQ(body.keys(), QStringList({"attendees", "summary"}));
    const QJsonArray att = body.value("attendees").toArray();
    ASSERT_EQ(att.size(), 2);
    EXPECT_EQ(att[0].toObject().value("responseStatus").toString(), "accepted");  // as fetched
    EXPECT_EQ(att[1].toObject().value("displayName").toString(), "Bo");
    EXPECT_EQ(att[1].toObject().value("responseStatus").toString(), "needsAction");

    const QJsonObject stored = cal.event(primary, dentistId);
    EXPECT_EQ(stored.value("summary").toString(), "Dentist again");
    EXPECT_EQ(readTime(stored.value("start").toObject()), QDateTime(day1, QTime(14, 30)));
    EXPECT_EQ(stored.value("visibility").toString(), "private");
    EXPECT_EQ(stored.value("reminders").toObject().value("overrides").toArray().size(), 1);
    EXPECT_EQ(stored.value("recurrence").toArray().size(), 1);
    EXPECT_EQ(stored.value("colorId").toString(), "5");
    EXPECT_EQ(w->CloudListView1->currentItem<CalendarEvent>()->id, dentistId);

    // Repeated Updates leave the description as it is.
    const QString description = stored.value("description").toString();
    EXPECT_EQ(description, "Bring the card\nand the letter\n");
    w->UpDateBtn2->click();
    w->UpDateBtn2->click();
    EXPECT_EQ(cal.event(primary, dentistId).value("description").toString(), description);

    // An event off the grid keeps the time the list cannot show.
    select(rowOf(oddId));
    w->UpDateBtn2->click();
    EXPECT_EQ(readTime(cal.event(primary, oddId).value("start").toObject()), QDateTime(day3, QTime(9, 10)));
    EXPECT_EQ(readTime(cal.event(primary, oddId).value("end").toObject()), QDateTime(day3, QTime(9, 45)));

    // An all-day event goes as dates, the end the day after.
    select(rowOf(holidayId));
    w->StartDate->setDate(day3);
    w->EndDate->setDate(day3);
    w->UpDateBtn2->click();
    const QJsonObject allDay = lastBody("PATCH");
    EXPECT_EQ(allDay.value("start").toObject().value("date").toString(), day3.toString(Qt::ISODate));
    EXPECT_EQ(allDay.value("end").toObject().value("date").toString(), day3.addDays(1).toString(Qt::ISODate));

    // Moved out of the view range: no longer listed, no row selected.
    select(rowOf(dentistId));
    w->StartDate->setDate(today.addMonths(4));
    w->EndDate->setDate(today.addMonths(4));
    w->UpDateBtn2->click();
    EXPECT_EQ(rowOf(dentistId), -1);
    EXPECT_EQ(w->CloudListView1->currentRow(), -1);
}

TEST_F(GoogleCalendarWindow, NewTakesTwoStepsCreatesTheEventAndRecordsIt) {
    connectWindow();
    select(0);
    w->NewBtn->click();
    EXPECT_EQ(w->NewBtn->text(), "Insert");
    EXPECT_TRUE(w->INSERTNG_FLG);
    EXPECT_TRUE(w->Edit3->text().isEmpty());
    EXPECT_EQ(selectedTimeEntry(w->StartTime), 22);
    EXPECT_EQ(selectedTimeEntry(w->EndTime), 26);
    EXPECT_EQ(w->CloudListView1->currentRow(), -1);

    w->Edit3->setText("Lunch");
    w->Memo1->setPlainText("Soup");
    w->Edit5->setText("Cafe");
    w->CMBVISIBLITY->setCurrentIndex(1);
    w->StartDate->setDate(day1);
    w->EndDate->setDate(day1);
    selectTimeEntry(w->StartTime, 48);
    selectTimeEntry(w->EndTime, 52);
    w->NewBtn->click();
    ASSERT_TRUE(dialogs->shown().empty()) << dialogs->texts("error").join("\n").toStdString();
    EXPECT_EQ(w->NewBtn->text(), "New");
    EXPECT_FALSE(w->INSERTNG_FLG);
    const QJsonObject body = lastBody("POST");
    EXPECT_EQ(body.value("summary").toString(), "Lunch");
    EXPECT_EQ(body.value("description").toString(), "Soup\n");
    EXPECT_EQ(body.value("visibility").toString(), "public");
    EXPECT_EQ(readTime(body.value("start").toObject()), QDateTime(day1, QTime(12, 0)));
    EXPECT_EQ(readTime(body.value("end").toObject()), QDateTime(day1, QTime(13, 0)));
    EXPECT_EQ(cal.eventCount(primary), 5);
    EXPECT_EQ(w->CloudListView1->count(), 4);
    EXPECT_EQ(w->Edit3->text(), "Lunch");  // the editor keeps the new event

    // The history: an "S" row in the main window's list and planner.
    ASSERT_EQ(Quillon1->ListBox6->count(), 1);
    EXPECT_EQ(Quillon1->ListBox6->item(0).text, "Lunch - " + day1.toString("MM/dd/yyyy") + " - 12:00:00 PM - " +
                                                    day1.toString("yyyyMMdd") + "00 -  1:00:00 PM");
    // The next start reads the record into the main window's planner.
    destroyAppWindows();
    createAppWindows();
    w = PrmptGCalndr1;
    ASSERT_EQ(Quillon1->ListBox6->count(), 1);
    bool planned = false;
    for (int i = 0; i < Quillon1->Planner1->items().count(); ++i) {
        const PlannerItem& it = Quillon1->Planner1->items().at(i);
        if (it.title == "Lunch") {
            planned = true;
            EXPECT_EQ(it.start, QDateTime(day1, QTime(12, 0)));
            EXPECT_EQ(it.end, QDateTime(day1, QTime(13, 0)));
        }
    }
    EXPECT_TRUE(planned);

    // A send that fails: shown, the window stays in the insert step, nothing recorded.
    connectWindow();
    w->NewBtn->click();
    w->Edit3->setText("Refused");
    cal.acceptToken = [](const QString&) { return false; };
    w->NewBtn->click();
    EXPECT_EQ(dialogs->texts("error").size(), 1);
    EXPECT_EQ(w->NewBtn->text(), "New");
    EXPECT_TRUE(w->INSERTNG_FLG);
    EXPECT_EQ(historyCount(), 1);
}

TEST_F(GoogleCalendarWindow, TheEventButtonsWantASelectedEvent) {
    connectWindow();
    for (QPushButton* b : {w->UpDateBtn2, w->DeleteBtn, w->DwnLdDMBtn}) {
        dialogs->clear();
        b->click();
        EXPECT_EQ(dialogs->texts("information"), QStringList{"Please select an Event first."}) << b->objectName().toStdString();
    }
    EXPECT_EQ(countOf("PATCH") + countOf("DELETE"), 0);
    EXPECT_FALSE(QFileInfo::exists(Quillon1->DUNMOREL_PATH2));
}

TEST_F(GoogleCalendarWindow, DeleteAsksThenDeletesAndRecordsTheEditorsEvent) {
    connectWindow();
    select(rowOf(dentistId));
    w->EditAttName->setText("Bo");
    w->EditAttEmail->setText("bo@example.com");
    w->AttAddBtn->click();

    dialogs->answer(Answer::Cancel);
    w->DeleteBtn->click();
    EXPECT_EQ(countOf("DELETE"), 0);
    EXPECT_EQ(dialogs->texts("ask"), QStringList{"Are you sure you want to delete the selected Event?"});

    dialogs->answer(Answer::Ok);
    w->DeleteBtn->click();
    EXPECT_EQ(countOf("DELETE"), 1);
    EXPECT_TRUE(cal.event(primary, dentistId).isEmpty());
    EXPECT_EQ(w->CloudListView1->count(), 2);
    EXPECT_TRUE(w->Edit3->text().isEmpty());  // cleared

    ClientDataSet& ds = *Quillon1->ClientDataSet3;
    ASSERT_TRUE(ds.locate("EventName", "Dentist"));
    EXPECT_EQ(ds.fields(10).asString(), "R");
    EXPECT_EQ(ds.fields(2).asString(), day1.toString("yyyyMMdd") + "00");
    EXPECT_EQ(ds.fields(4).asString(), " 2:30:00 PM");
    EXPECT_EQ(ds.fields(5).asString(), " 3:00:00 PM");
    EXPECT_EQ(ds.fields(7).asString(), "Private");
    EXPECT_EQ(ds.fields(8).asString(), "Bring the card\nand the letter");
    EXPECT_EQ(ds.fields(9).asString(), "Ann\nann@example.com\nBo\nbo@example.com");
    ASSERT_EQ(Quillon1->ListBox5->count(), 1);
    Quillon1->ListBox5->setSelectedRow(0);
    EXPECT_EQ(Quillon1->Label14->text(), day1.toString("MM/dd/yyyy") + "  2:30:00 PM");
    EXPECT_EQ(Quillon1->Label16->text(), "Dentist");
}

TEST_F(GoogleCalendarWindow, AttendeesChangeTheSelectedEventOnly) {
    connectWindow();
    // Without a selected event, Add does nothing.
    w->EditAttName->setText("Nobody");
    w->AttAddBtn->click();
    EXPECT_EQ(w->ListViewAtt->count(), 0);

    select(rowOf(dentistId));
    w->EditAttName->setText("Bo");
    w->EditAttEmail->setText("bo@example.com");
    w->AttAddBtn->click();
    ASSERT_EQ(w->ListViewAtt->count(), 2);
    EXPECT_EQ(w->ListViewAtt->text(1, 0), "needs action");
    EXPECT_EQ(w->ListViewAtt->text(1, 1), "Bo");
    EXPECT_TRUE(w->EditAttName->text().isEmpty());
    EXPECT_TRUE(w->EditAttEmail->text().isEmpty());

    w->ListViewAtt->setCurrentRow(0);
    EXPECT_EQ(w->EditAttName->text(), "Ann");
    EXPECT_EQ(w->EditAttEmail->text(), "ann@example.com");

    dialogs->answer(Answer::No);
    w->AttDelBtn->click();
    EXPECT_EQ(w->ListViewAtt->count(), 2);
    EXPECT_EQ(dialogs->texts("ask"), QStringList{"Are you sure you want to Delete the Selected Attendee ?"});
    dialogs->answer(Answer::Yes);
    w->AttDelBtn->click();
    ASSERT_EQ(w->ListViewAtt->count(), 1);
    EXPECT_EQ(w->ListViewAtt->text(0, 1), "Bo");
    EXPECT_EQ(w->CloudListView1->currentItem<CalendarEvent>()->attendees.size(), 1);
    EXPECT_EQ(countOf("PATCH"), 0);

    // A new fetch drops what was not sent.
    w->UpdateBtn->click();
    select(rowOf(dentistId));
    EXPECT_EQ(w->ListViewAtt->count(), 1);
    EXPECT_EQ(w->ListViewAtt->text(0, 1), "Ann");
}

TEST_F(GoogleCalendarWindow, ImportCreatesPrivateEventsFromTheTickedScheduleRows) {
    const QString shown = scheduleDisplayDate(day1);
    writeSchedule({{dateToYMD(day1), shown, " 1:00:00 PM", " 2:00:00 PM"},
                   {dateToYMD(day1), shown, "09:00:00 AM", "10:00:00 AM", "Not this one"},
                   {dateToYMD(day1), shown, "10:15:00 AM", "10:50:00 AM", "Notes"},
                   {dateToYMD(day2), "not a date", "10:00:00 AM", "11:00:00 AM"}});
    connectWindow();

    // Closed with the close box: nothing is created.
    inPicker([](TSelCalndr1& p) { p.close(); });
    w->DunmorelBtn->click();
    EXPECT_EQ(countOf("POST"), 0);

    inPicker([](TSelCalndr1& p) {
        tick(p, {"Dunmorel1", "Dunmorel3"});
        p.SelectBtnClick();
    });
    w->DunmorelBtn->click();
    ASSERT_TRUE(dialogs->shown().empty()) << dialogs->texts("error").join("\n").toStdString();
    ASSERT_EQ(countOf("POST"), 2);
    QList<QJsonObject> posts;
    for (const FakeRequest& r : server.requests())
        if (r.method == "POST" && r.path.contains("/events")) posts << r.json();
    ASSERT_EQ(posts.size(), 2);
    EXPECT_EQ(posts[0].value("summary").toString(), "Dunmorel1");
    EXPECT_EQ(posts[0].value("location").toString(), "nowhere");
    EXPECT_EQ(posts[0].value("visibility").toString(), "private");
    EXPECT_EQ(posts[0].value("description").toString(), "");
    EXPECT_EQ(readTime(posts[0].value("start").toObject()), QDateTime(day1, QTime(13, 0)));
    EXPECT_EQ(readTime(posts[0].value("end").toObject()), QDateTime(day1, QTime(14, 0)));
    EXPECT_EQ(posts[1].value("summary").toString(), "Dunmorel3");
    EXPECT_EQ(posts[1].value("description").toString(), "Notes\n");
    EXPECT_EQ(readTime(posts[1].value("start").toObject()), QDateTime(day1, QTime(10, 15)));
    // 10:50 is off the grid: 00:00 of the day.
    EXPECT_EQ(readTime(posts[1].value("end").toObject()), QDateTime(day1, QTime(0, 0)));
    EXPECT_EQ(w->CloudListView1->count(), 5);  // fetched again
    EXPECT_EQ(w->Edit3->text(), "Dunmorel3");
    EXPECT_EQ(historyCount(), 0);

    // A date no form reads stops the import at its row; those before it stay created.
    const int listed = w->CloudListView1->count();
    inPicker([](TSelCalndr1& p) {
        tick(p, {"Dunmorel2", "Dunmorel4"});
        p.SelectBtnClick();
    });
    w->DunmorelBtn->click();
    EXPECT_EQ(dialogs->texts("error"), QStringList{"Cannot read the date not a date"});
    EXPECT_EQ(countOf("POST"), 3);
    EXPECT_EQ(w->CloudListView1->count(), listed);  // not fetched again
}

TEST_F(GoogleCalendarWindow, HandOverAppendsToTheBatchFileAndRecordsOnlyWhatReachedIt) {
    connectWindow();
    select(rowOf(dentistId));
    dialogs->answer(Answer::Ok);
    inPicker([](TSelCalndr1& p) { p.close(); });
    w->DwnLdDMBtn->click();
    ASSERT_TRUE(dialogs->texts("error").isEmpty()) << dialogs->texts("error").join("\n").toStdString();
    EXPECT_EQ(dialogs->texts("ask"), QStringList{"Are you sure you want to Add the Selected Event to Dunmorel Scheduler ?"});
    EXPECT_FALSE(w->ADDDUNMOREL_FLG);
    EXPECT_EQ(SelCalndr1->Label2->text(),
              "Quenloft2.cds created. Use Dunmorel Options - Share - Schedule to Add to Dunmorel.");
    {
        ClientDataSet ds;
        ds.setFieldDefs(scheduleFields());
        ds.setFileName(Quillon1->DUNMOREL_PATH2);
        ds.open();
        ASSERT_EQ(ds.recordCount(), 1);
        EXPECT_EQ(ds.fields(quenloft::Date).asString(), dateToYMD(day1));
        EXPECT_EQ(readScheduleDate(ds.fields(quenloft::DispDate).asString()), day1);
        EXPECT_EQ(ds.fields(quenloft::BTime).asString(), " 2:30:00 PM");
        EXPECT_EQ(ds.fields(quenloft::ETime).asString(), " 3:00:00 PM");
        EXPECT_EQ(ds.fields(quenloft::EventDescription).asString(), "Dentist");
        EXPECT_EQ(ds.fields(quenloft::Event).asString(), "Bring the card\nand the letter");
    }
    ASSERT_EQ(Quillon1->ListBox5->count(), 1);
    EXPECT_TRUE(Quillon1->ListBox5->item(0).text.startsWith("Dentist - "));

    // No time selected: refused before the picker opens.
    dialogs->clear();
    select(rowOf(oddId));
    w->DwnLdDMBtn->click();
    EXPECT_EQ(dialogs->texts("information"), QStringList{"Please select the Start and End Time of the Event."});
    EXPECT_TRUE(dialogs->texts("ask").isEmpty());

    // An append that does not reach the file writes no history and leaves no success text.
    Quillon1->DUNMOREL_PATH2 = folder.file("missing/Quenloft2.cds");
    select(rowOf(dentistId));
    dialogs->answer(Answer::Ok);
    inPicker([](TSelCalndr1& p) { p.close(); });
    w->DwnLdDMBtn->click();
    EXPECT_FALSE(SelCalndr1->lastAppendSucceeded());
    EXPECT_TRUE(SelCalndr1->Label2->text().startsWith("Could not write Quenloft2.cds: "))
        << SelCalndr1->Label2->text().toStdString();
    EXPECT_EQ(Quillon1->ListBox5->count(), 1);
    EXPECT_EQ(historyCount(), 1);

    // After a hand-over that succeeded, a batch file that cannot be read: the picker says so, shows
    // no rows of the earlier showing, and nothing is recorded.
    Quillon1->DUNMOREL_PATH2 = folder.file("Quenloft2.cds");
    dialogs->answer(Answer::Ok);
    inPicker([](TSelCalndr1& p) { p.close(); });
    w->DwnLdDMBtn->click();
    ASSERT_TRUE(SelCalndr1->lastAppendSucceeded());
    ASSERT_EQ(SelCalndr1->ListBox1->count(), 2);
    ASSERT_EQ(historyCount(), 2);
    {
        QFile damaged(Quillon1->DUNMOREL_PATH2);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray(4096, 'x'));
    }
    dialogs->clear();
    dialogs->answer(Answer::Ok);
    int rowsShown = -1;
    QString labelShown;
    inPicker([&](TSelCalndr1& p) {
        rowsShown = p.ListBox1->count();
        labelShown = p.Label2->text();
        p.close();
    });
    w->DwnLdDMBtn->click();
    EXPECT_FALSE(SelCalndr1->lastAppendSucceeded());
    EXPECT_TRUE(labelShown.startsWith("Could not write Quenloft2.cds: ")) << labelShown.toStdString();
    EXPECT_GT(labelShown.size(), QString("Could not write Quenloft2.cds: ").size()) << "with the reason";
    EXPECT_EQ(rowsShown, 0);
    EXPECT_EQ(historyCount(), 2);
    EXPECT_EQ(Quillon1->ListBox5->count(), 2);
    EXPECT_EQ(QFileInfo(Quillon1->DUNMOREL_PATH2).size(), 4096) << "the damaged file is left as it is";
}

namespace {

// An event as the service keeps it, less what the service stamps on every write.
QJsonObject unstamped(QJsonObject e) {
    e.remove("etag");
    e.remove("updated");
    return e;
}

// Attendees as a real event holds them: options of their own, a room, the organizer, a sparse one.
QJsonArray guests() {
    return {QJsonObject{{"id", "a1"}, {"email", "ann@example.com"}, {"displayName", "Ann"}, {"responseStatus", "accepted"},
                        {"optional", true}, {"comment", "Late by ten minutes"}, {"additionalGuests", 2}},
            QJsonObject{{"email", "room-4@resource.calendar.google.com"}, {"displayName", "Room 4"}, {"resource", true},
                        {"responseStatus", "accepted"}},
            QJsonObject{{"email", "bo@example.com"}, {"responseStatus", "tentative"}, {"organizer", true}, {"self", true}},
            QJsonObject{{"email", "cy@example.com"}}};
}

}  // namespace

TEST_F(GoogleCalendarWindow, AnUpdateWithoutEditsLeavesEveryEventAsTheServiceKeepsIt) {
    QJsonObject checkUp = timed("Check-up", day1, QTime(8, 0), QTime(8, 30));
    checkUp["description"] = "Check-up";
    checkUp["visibility"] = "confidential";
    checkUp["attendees"] = guests();
    checkUp["guestsCanModify"] = true;
    checkUp["start"] = QJsonObject{{"dateTime", iso(day1, QTime(8, 0))}, {"timeZone", "Europe/Berlin"}};
    QJsonObject html = timed("Form", day2, QTime(11, 0), QTime(12, 0));
    html["description"] = "<b>Bring</b> the <a href=\"https://example.invalid/f\">form</a><br>and a pen";
    QJsonObject lateNight = timed("Late", day3, QTime(21, 5), QTime(23, 50));
    lateNight["description"] = "one\r\ntwo\n\n";
    // A memo gives a non-breaking space back as a plain one.
    QJsonObject gate = timed("Flight", day3, QTime(6, 0), QTime(7, 0));
    gate["description"] = QString::fromUtf8("Gate\u00a0B12, seat\u00a014C\u2028bring the\u00a0pass");
    const QString ids[] = {cal.addEvent(primary, checkUp), cal.addEvent(primary, html), cal.addEvent(primary, lateNight),
                           cal.addEvent(primary, gate), dentistId, holidayId, oddId};
    connectWindow();
    for (const QString& id : ids) {
        SCOPED_TRACE(id.toStdString());
        const QJsonObject before = cal.event(primary, id);
        select(rowOf(id));
        ASSERT_EQ(w->CloudListView1->currentItem<CalendarEvent>()->id, id);
        w->UpDateBtn2->click();
        ASSERT_TRUE(dialogs->shown().empty()) << dialogs->texts("error").join("\n").toStdString();
        EXPECT_EQ(lastBody("PATCH"), QJsonObject{}) << "nothing was changed, so nothing is sent";
        EXPECT_EQ(unstamped(cal.event(primary, id)), unstamped(before));
        EXPECT_EQ(w->CloudListView1->currentItem<CalendarEvent>()->id, id);
    }
}

TEST_F(GoogleCalendarWindow, AnUpdateWithoutEditsKeepsEventsAtClockChangesWhereTheyAre) {
    struct Case {
        const char* zone;
        QJsonObject start, end;
        bool allDay;
    };
    const auto at = [](const char* text) { return QJsonObject{{"dateTime", text}}; };
    const auto on = [](const char* day) { return QJsonObject{{"date", day}}; };
    const Case cases[] = {
        // The second 02:30 of the night the clocks go back, named with its own offset or in UTC.
        {"Europe/Berlin", at("2027-10-31T02:30:00+01:00"), at("2027-10-31T02:45:00+01:00"), false},
        {"Europe/Berlin", at("2027-10-31T01:30:00Z"), at("2027-10-31T01:45:00Z"), false},
        {"America/New_York", at("2027-11-07T01:30:00-05:00"), at("2027-11-07T01:45:00-05:00"), false},
        // The first 01:30 stays the first.
        {"America/New_York", at("2027-11-07T01:30:00-04:00"), at("2027-11-07T01:45:00-04:00"), false},
        // All day on a day whose midnight the clocks skip.
        {"America/Santiago", on("2027-09-05"), on("2027-09-06"), true},
        {"America/Santiago", on("2027-09-04"), on("2027-09-06"), true},
    };
    connectWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + QJsonDocument(c.start).toJson(QJsonDocument::Compact).toStdString());
        test::ScopedTimeZone zone(c.zone);
        const QString id = cal.addEvent(primary, {{"summary", "At the change"}, {"start", c.start}, {"end", c.end}});
        const QDate day = c.allDay ? QDate::fromString(c.start.value("date").toString(), Qt::ISODate)
                                   : QDateTime::fromString(c.start.value("dateTime").toString(), Qt::ISODate).toLocalTime().date();
        w->dpCalStartDate->setDate(day);
        w->dpCalEndDate->setDate(day);
        server.clearLog();
        w->UpdateBtn->click();
        // The view asks from the first instant of its first day, which is not midnight where that is skipped.
        EXPECT_EQ(QDateTime::fromString(server.requests().last().param("timeMin"), Qt::ISODate), day.startOfDay());
        ASSERT_GE(rowOf(id), 0);
        select(rowOf(id));
        EXPECT_FALSE(w->StartDate->text().trimmed().isEmpty()) << "the days show";
        EXPECT_EQ(w->CHKALLDAY->isChecked(), c.allDay);
        const QJsonObject before = cal.event(primary, id);
        w->UpDateBtn2->click();
        ASSERT_TRUE(dialogs->shown().empty()) << dialogs->texts("information").join("\n").toStdString();
        EXPECT_EQ(lastBody("PATCH"), QJsonObject{}) << "nothing was changed, so nothing is sent";
        EXPECT_EQ(unstamped(cal.event(primary, id)), unstamped(before));
        dialogs->clear();
    }

    // A changed end in the repeated hour: the start keeps its own instant (the second 02:30), the
    // end goes as picked.
    test::ScopedTimeZone zone("Europe/Berlin");
    const QString id = cal.addEvent(primary, {{"summary", "Night shift"},
                                              {"start", at("2027-10-31T02:30:00+01:00")},
                                              {"end", at("2027-10-31T02:45:00+01:00")}});
    w->dpCalStartDate->setDate(QDate(2027, 10, 31));
    w->dpCalEndDate->setDate(QDate(2027, 10, 31));
    w->UpdateBtn->click();
    select(rowOf(id));
    selectTimeEntry(w->EndTime, quarterHourIndex(QTime(3, 30)));
    w->UpDateBtn2->click();
    ASSERT_TRUE(dialogs->shown().empty()) << dialogs->texts("error").join("\n").toStdString();
    EXPECT_EQ(lastBody("PATCH").keys(), QStringList{"end"});
    const QJsonObject stored = cal.event(primary, id);
    EXPECT_EQ(readTime(stored.value("start").toObject()), QDateTime::fromString("2027-10-31T01:30:00Z", Qt::ISODate));
    EXPECT_EQ(readTime(stored.value("end").toObject()), QDateTime::fromString("2027-10-31T02:30:00Z", Qt::ISODate));
}

TEST_F(GoogleCalendarWindow, AddingOrDeletingAnAttendeeKeepsEachOtherAttendeesOwnFields) {
    const QJsonArray all = guests();
    struct Case {
        const char* name;
        int deleteRow;      // -1: add Dee instead
        QJsonArray expected;
    };
    const QJsonObject dee{{"email", "dee@example.com"}, {"displayName", "Dee"}, {"responseStatus", "needsAction"}};
    const Case cases[] = {
        {"add", -1, {all[0], all[1], all[2], all[3], dee}},
        {"delete the first", 0, {all[1], all[2], all[3]}},
        {"delete the second", 1, {all[0], all[2], all[3]}},
        {"delete the last", 3, {all[0], all[1], all[2]}},
    };
    connectWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject e = cal.event(primary, dentistId);
        e["attendees"] = all;
        cal.addEvent(primary, e);  // the same id: the event as it starts each case
        w->UpdateBtn->click();
        select(rowOf(dentistId));
        ASSERT_EQ(w->ListViewAtt->count(), all.size());
        if (c.deleteRow < 0) {
            w->EditAttName->setText("Dee");
            w->EditAttEmail->setText("dee@example.com");
            w->AttAddBtn->click();
        } else {
            w->ListViewAtt->setCurrentRow(c.deleteRow);
            dialogs->answer(Answer::Yes);
            w->AttDelBtn->click();
        }
        w->UpDateBtn2->click();
        ASSERT_TRUE(dialogs->texts("error").isEmpty()) << dialogs->texts("error").join("\n").toStdString();
        EXPECT_EQ(lastBody("PATCH").keys(), QStringList{"attendees"});
        EXPECT_EQ(cal.event(primary, dentistId).value("attendees").toArray(), c.expected);
    }
}

TEST_F(GoogleCalendarWindow, EachRefusalShowsTheServicesMessageAndRecordsNothing) {
    using Call = FakeGoogleCalendar::Call;
    struct Case {
        Call call;
        int status;
        const char* message;
        std::function<void()> act;
    };
    const Case cases[] = {
        {Call::Calendars, 403, "Calendar usage limits exceeded.", [&] { w->ConnectBtn->click(); }},
        {Call::List, 503, "Backend Error", [&] { w->UpdateBtn->click(); }},
        {Call::Insert, 403, "You need to have writer access to this calendar.",
         [&] {
             w->NewBtn->click();
             w->Edit3->setText("Lunch");
             w->NewBtn->click();
         }},
        {Call::Patch, 412, "Precondition Failed",
         [&] {
             select(rowOf(dentistId));
             w->Edit3->setText("Renamed");
             w->UpDateBtn2->click();
         }},
        {Call::Delete, 410, "Resource has been deleted",
         [&] {
             select(rowOf(dentistId));
             dialogs->answer(Answer::Ok);
             w->DeleteBtn->click();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        if (w->connected()) w->ConnectBtn->click();  // each case starts from a fresh connect
        if (c.call != Call::Calendars) connectWindow();
        else w->show();
        const QJsonObject before = cal.event(primary, dentistId);
        const int events = cal.eventCount(primary);
        const int history = historyCount();
        dialogs->clear();
        cal.refuse(c.call, c.status, c.message);
        c.act();
        waitUntil([&] { return !dialogs->texts("error").isEmpty(); }, 5000);  // a sign-in answers later
        cal.stopRefusing();
        const QStringList errors = dialogs->texts("error");
        ASSERT_EQ(errors.size(), 1) << errors.join("\n").toStdString();
        EXPECT_TRUE(errors[0].contains(c.message)) << errors[0].toStdString();
        EXPECT_EQ(cal.event(primary, dentistId), before);
        EXPECT_EQ(cal.eventCount(primary), events);
        EXPECT_EQ(historyCount(), history);
        EXPECT_EQ(Quillon1->ListBox5->count() + Quillon1->ListBox6->count(), 0);
        w->INSERTNG_FLG = false;
        w->NewBtn->setText("New");
    }
}

TEST_F(GoogleCalendarWindow, OffGridTimesStayAndTheDescriptionGoesOnlyWhenChangedAsTyped) {
    QJsonObject checkUp = timed("Check-up", day1, QTime(9, 10), QTime(9, 40));
    checkUp["description"] = "Check-up";
    const QString id = cal.addEvent(primary, checkUp);
    connectWindow();
    struct Case {
        const char* name;
        std::function<void()> edit;
        QDateTime start, end;
        QString description;
    };
    const Case cases[] = {
        {"no edit", [] {}, QDateTime(day1, QTime(9, 10)), QDateTime(day1, QTime(9, 40)), "Check-up"},
        {"another day", [&] { w->StartDate->setDate(day2); w->EndDate->setDate(day2); },
         QDateTime(day2, QTime(9, 10)), QDateTime(day2, QTime(9, 40)), "Check-up"},
        {"an end on the grid", [&] { selectTimeEntry(w->EndTime, 40); },
         QDateTime(day2, QTime(9, 10)), QDateTime(day2, QTime(10, 0)), "Check-up"},
        {"the description", [&] { w->Memo1->setPlainText("Check-up\nfasting"); },
         QDateTime(day2, QTime(9, 10)), QDateTime(day2, QTime(10, 0)), "Check-up\nfasting"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        select(rowOf(id));
        EXPECT_EQ(selectedTimeEntry(w->StartTime), -1);
        c.edit();
        w->UpDateBtn2->click();
        ASSERT_TRUE(dialogs->shown().empty()) << dialogs->texts("error").join("\n").toStdString();
        const QJsonObject stored = cal.event(primary, id);
        EXPECT_EQ(readTime(stored.value("start").toObject()), c.start);
        EXPECT_EQ(readTime(stored.value("end").toObject()), c.end);
        EXPECT_EQ(stored.value("description").toString(), c.description);
    }
}

TEST_F(GoogleCalendarWindow, AnEventWhoseTimesCannotBeReadIsShownWithoutDaysAndLeftAsItIs) {
    QJsonObject broken = timed("Broken", day1, QTime(9, 0), QTime(10, 0));
    broken["start"] = QJsonObject{{"dateTime", "2026-13-45T99:00:00Z"}};
    const QString id = cal.addEvent(primary, broken);
    connectWindow();
    select(rowOf(dentistId));
    ASSERT_EQ(w->StartDate->date(), day1);
    select(rowOf(id));
    EXPECT_EQ(w->Edit3->text(), "Broken");
    EXPECT_EQ(w->StartDate->date(), w->StartDate->minimumDate());
    EXPECT_EQ(w->EndDate->date(), w->EndDate->minimumDate());
    EXPECT_EQ(w->StartDate->text().trimmed(), "");
    EXPECT_EQ(selectedTimeEntry(w->StartTime), -1);
    EXPECT_EQ(selectedTimeEntry(w->EndTime), -1);
    const QJsonObject before = cal.event(primary, id);
    w->StartDate->setDate(day2);  // even a day picked by hand does not make it readable
    w->UpDateBtn2->click();
    EXPECT_EQ(dialogs->texts("information"), QStringList{"This event's times cannot be read; it is left as it is."});
    EXPECT_EQ(countOf("PATCH"), 0);
    EXPECT_EQ(cal.event(primary, id), before);

    // The next event shows its days again.
    select(rowOf(dentistId));
    EXPECT_EQ(w->StartDate->date(), day1);
    EXPECT_FALSE(w->StartDate->text().trimmed().isEmpty());

    // Deleted, it is recorded without days; the main window's list shows the row, and neither
    // selecting it nor reading the history into the planner moves the planner anywhere.
    select(rowOf(id));
    dialogs->answer(Answer::Ok);
    w->DeleteBtn->click();
    ASSERT_TRUE(dialogs->texts("error").isEmpty()) << dialogs->texts("error").join("\n").toStdString();
    ClientDataSet& history = *Quillon1->ClientDataSet3;
    ASSERT_TRUE(history.locate("EventName", "Broken"));
    EXPECT_EQ(history.fieldByName("EventBegDate").asString(), "");
    EXPECT_EQ(history.fieldByName("EventEndDate").asString(), "");
    EXPECT_EQ(history.fieldByName("SentRecv").asString(), "R");
    ASSERT_EQ(Quillon1->ListBox5->count(), 1);
    Planner& planner = *Quillon1->Planner1;
    const QDate shownDay = planner.modeStartDate();
    planner.setViewRow(7);
    Quillon1->ListBox5->setSelectedRow(0);
    emit Quillon1->ListBox5->itemClicked(0);
    EXPECT_TRUE(dialogs->texts("error").isEmpty()) << dialogs->texts("error").join("\n").toStdString();
    EXPECT_EQ(planner.modeStartDate(), shownDay);
    EXPECT_EQ(planner.viewRow(), 7);
    EXPECT_FALSE(Quillon1->Label14->text().contains("1752"));
    // The next start reads the history into the main window's planner.
    destroyAppWindows();
    createAppWindows();
    w = PrmptGCalndr1;
    EXPECT_TRUE(dialogs->texts("error").isEmpty()) << dialogs->texts("error").join("\n").toStdString();
    ASSERT_EQ(Quillon1->ListBox5->count(), 1);
    EXPECT_NE(Quillon1->Planner1->modeStartDate().year(), 1752);
    for (int i = 0; i < Quillon1->Planner1->items().count(); ++i)
        EXPECT_NE(Quillon1->Planner1->items().at(i).start.date().year(), 1752);
}

TEST_F(GoogleCalendarWindow, ATokenExpiredMidSessionIsRenewedOnceAndARefusedRenewalDisconnects) {
    connectWindow();
    const int refreshes = google.refreshCount();
    google.expireAccessTokens();
    w->CMBCALNDRS->setCurrentIndex(1);
    emit w->CMBCALNDRS->activated(1);
    ASSERT_EQ(w->CloudListView1->count(), 1);
    EXPECT_EQ(w->CloudListView1->text(0, 2), "Fair");
    EXPECT_EQ(google.refreshCount(), refreshes + 1);
    EXPECT_TRUE(dialogs->shown().empty()) << dialogs->texts("error").join("\n").toStdString();

    google.revokeGrants();
    w->CMBCALNDRS->setCurrentIndex(0);
    emit w->CMBCALNDRS->activated(0);
    EXPECT_EQ(dialogs->texts("error"), QStringList{"Google needs you to sign in again"});
    EXPECT_FALSE(w->connected());
    EXPECT_EQ(w->ConnectBtn->text(), "Connect");
    EXPECT_TRUE(w->GCalendar1->tokens().accessToken.isEmpty());
}
