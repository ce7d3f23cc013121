// The planner view of the fetched Google Calendar events: its items, the pending changes, what
// "UpDate" and closing send to the calendar service (a fake of the Calendar API on loopback) and the
// calendar history rows.
#include "app/AppWindows.h"
#include "pim/PrmGCalPln.h"
#include "pim/PrmptGCalndr.h"
#include "platform/cloud/GoogleCalendarClient.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/ColourEdit.h"
#include "platform/ui/ItemListView.h"
#include "platform/ui/Planner.h"
#include "platform/ui/RowList.h"
#include "shell/QuillonM.h"
#include "support/FakeGoogleCalendar.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"
#include "support/WholeTexts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPlainTextEdit>
#include <QTimer>
#include <QDateEdit>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

using namespace quillon;

namespace {

const QString kCal = "work@example.com";

QDateTime at(int h, int m, int day = 5) { return QDateTime(QDate(2024, 1, day), QTime(h, m)); }

QJsonObject timed(const QString& id, const QString& summary, const QString& description, QDateTime start,
                  QDateTime end) {
    return {{"id", id},
            {"summary", summary},
            {"description", description},
            {"location", "Room 4"},
            {"start", QJsonObject{{"dateTime", start.toUTC().toString(Qt::ISODate)}}},
            {"end", QJsonObject{{"dateTime", end.toUTC().toString(Qt::ISODate)}}}};
}

QDateTime startOf(const QJsonObject& event) {
    return QDateTime::fromString(event.value("start").toObject().value("dateTime").toString(), Qt::ISODate).toLocalTime();
}

// The calendar window as the planner sees it: the client, the selected calendar and visibility, and
// a fetch of January 2024.
struct CalendarWindow : PlannerCalendarSource {
    GoogleCalendarClient client;
    QString calendar = kCal;
    GoogleCalendarClient* calendarClient() override { return &client; }
    QString selectedCalendarId() const override { return calendar; }
    QString visibilityText() const override { return "Public"; }
    void fetchEventsAgain() override { client.fetchEvents(calendar, QDate(2024, 1, 1), QDate(2024, 1, 31)); }
};

struct CalendarPlanner : ::testing::Test {
    test::TempFolder folder;
    test::ScopedWorkingFolder cwd{folder.path()};
    FakeHttpServer server;
    FakeGoogleCalendar fake{server};
    ScopedScriptedDialogs dialogs;
    std::unique_ptr<TQuillon1> main;
    std::unique_ptr<CalendarWindow> google;
    std::unique_ptr<TPrmGCalPln1> win;
    int seen = 0;  // requests already looked at

    void SetUp() override {
        test::writeTestConfig("[google]\nkey=client-123\nbase_url=" + server.baseUrl().toString() + "\n");
        main = std::make_unique<TQuillon1>();
        Quillon1 = main.get();
        main->Edit36->setColour(0xFF102030);
        main->Edit37->setColour(0xFF405060);
        main->Edit38->setColour(0xFF708090);
        main->Edit39->setColour(0xFFA0B0C0);
        google = std::make_unique<CalendarWindow>();
        Tokens t;
        t.accessToken = "cal-token";
        google->client.setTokens(t);
        fake.addCalendar(kCal, "Work");
        fake.addCalendar("other@example.com", "Other");
        fake.addEvent(kCal, timed("e0", "Stand-up", "Daily", at(9, 0), at(9, 30)));
        fake.addEvent(kCal, timed("e1", "Review", "Design review", at(11, 0), at(12, 0)));
        fake.addEvent(kCal, timed("e2", "Call", "Supplier call", at(14, 0), at(15, 0)));
        google->fetchEventsAgain();
        TPrmGCalPln1::setCalendarSource(google.get());
        win = std::make_unique<TPrmGCalPln1>();
        win->Planner1->setInsertDialog([](QWidget*, PlannerItem&) -> bool {
            ADD_FAILURE() << "insert dialog not expected";
            return false;
        });
        win->Planner1->setEditDialog([](QWidget*, PlannerItem&) -> bool {
            ADD_FAILURE() << "edit dialog not expected";
            return false;
        });
        win->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(win.get()));
        seen = int(server.requests().size());
    }
    void TearDown() override {
        win->Planner1->items().clear();  // closing asks nothing more
        win.reset();
        TPrmGCalPln1::setCalendarSource(nullptr);
        main.reset();
        Quillon1 = nullptr;
    }

    Planner& planner() { return *win->Planner1; }
    const PlannerItem& item(int i) { return planner().items().at(i); }
    int indexOf(const QString& title) {
        for (int i = 0; i < planner().items().count(); ++i)
            if (item(i).title == title) return i;
        return -1;
    }
    // The changes sent since the last call, one line each: "PATCH e1 [end,start] 11:00" (the fields
    // sent, the start when it is one of them), "POST Lunch 13:00", "DELETE e0" (fetches left out).
    QStringList sent() {
        QStringList out;
        const QList<FakeRequest>& all = server.requests();
        for (int i = seen; i < all.size(); ++i) {
            const FakeRequest& r = all[i];
            if (r.method == "GET") continue;
            const QString id = r.path.section('/', -1);
            const QJsonObject body = r.json();
            const QString time = startOf(body).time().toString("HH:mm");
            if (r.method == "PATCH")
                out << QString("PATCH %1 [%2]").arg(id, body.keys().join(',')) + (body.contains("start") ? " " + time : "");
            else if (r.method == "POST") out << QString("POST %1 %2").arg(body.value("summary").toString(), time);
            else out << QString("%1 %2").arg(QString(r.method), id);
        }
        seen = int(all.size());
        return out;
    }
    // Moves the item with the mouse: its body dragged down by `units` rows of the time line.
    void moveDown(int index, int units) {
        const QRect r = planner().itemRect(index);
        test::drag(planner().viewport(), r.center(), r.center() + QPoint(0, units * planner().displayUnitSize() + 5));
    }
    void moveTo(int index, QDateTime start, QDateTime end) {
        PlannerItem it = item(index);
        it.start = start;
        it.end = end;
        ASSERT_TRUE(planner().updateItem(index, it));
    }
    void insert(const QString& title, const QString& text, QDateTime start, QDateTime end) {
        PlannerItem it;
        it.title = title;
        it.text = text;
        it.start = start;
        it.end = end;
        ASSERT_GE(planner().insertItem(it), 0);
    }
    ClientDataSet& history() { return *main->ClientDataSet3; }
};

}  // namespace

TEST_F(CalendarPlanner, ShowsOneItemPerFetchedEventOnTheFirstEventsDay) {
    ASSERT_EQ(planner().items().count(), 3);
    EXPECT_EQ(win->startItemCount(), 3);
    EXPECT_FALSE(win->needSave());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(item(i).tag, i);
    EXPECT_EQ(item(1).title, "Design review") << "the description is the title";
    EXPECT_EQ(item(1).text, "Review") << "the summary is the text";
    EXPECT_EQ(item(1).start, at(11, 0));
    EXPECT_EQ(item(1).end, at(12, 0));
    EXPECT_EQ(item(1).hint, "");
    EXPECT_EQ(item(2).titleColor, QColor::fromRgba(0xFF102030));
    EXPECT_EQ(item(2).titleFontColor, QColor::fromRgba(0xFF405060));
    EXPECT_EQ(item(2).color, QColor::fromRgba(0xFF708090));
    EXPECT_EQ(item(2).fontColor, QColor::fromRgba(0xFFA0B0C0));
    EXPECT_EQ(planner().keyboardInsertMode(), Planner::KeyboardInsertMode::Selection);
    EXPECT_EQ(planner().mouseInsertMode(), Planner::MouseInsertMode::DialogAfterSelection);
    EXPECT_EQ(planner().updateMode(), Planner::UpdateMode::Dialog);
    EXPECT_FALSE(planner().isReadOnly());
    EXPECT_TRUE(main->Planner1->isReadOnly()) << "the main window's planner only shows the history";

    EXPECT_EQ(win->CalendarPicker1->date(), QDate(2024, 1, 5));
    EXPECT_EQ(planner().modeStartDate(), QDate(2024, 1, 5));
    EXPECT_EQ(planner().viewRow(), 40);

    // Picking another day moves the view to its midnight and row 40.
    planner().setViewRow(3);
    win->CalendarPicker1->setDate(QDate(2024, 1, 9));
    EXPECT_EQ(planner().modeStartDate(), QDate(2024, 1, 9));
    EXPECT_EQ(planner().viewRow(), 40);

    // Selecting an item names it with its times.
    win->CalendarPicker1->setDate(QDate(2024, 1, 5));
    QTest::mouseClick(planner().viewport(), Qt::LeftButton, {}, planner().itemRect(1).center());
    EXPECT_TRUE(win->Label1->text().startsWith("Design review - ")) << win->Label1->text().toStdString();
    EXPECT_EQ(win->Label1->text().count(" - "), 2);
    EXPECT_TRUE(sent().isEmpty()) << "selecting sends nothing";
    test::expectButtonTextsWhole(*win);
}

TEST_F(CalendarPlanner, MovedAndStretchedEventsAreResentUnchangedAtOnceAndChangedByUpDate) {
    moveDown(1, 4);  // the review, one hour later, with the mouse
    EXPECT_EQ(item(1).start, at(12, 0));
    EXPECT_EQ(win->pendingMark("e1"), TPrmGCalPln1::Mark::Update);
    EXPECT_TRUE(win->needSave());
    EXPECT_EQ(sent(), QStringList{"PATCH e1 []"}) << "sent at once with nothing that changes it";
    EXPECT_EQ(startOf(fake.event(kCal, "e1")), at(11, 0));

    // The supplier call stretched by half an hour: its lower edge pulled down two rows.
    const QRect call = planner().itemRect(2);
    const QPoint edge(call.center().x(), call.bottom() - 1);
    test::drag(planner().viewport(), edge, edge + QPoint(0, 2 * planner().displayUnitSize() + 5));
    EXPECT_EQ(item(2).end, at(15, 30));
    EXPECT_EQ(sent(), QStringList{"PATCH e2 []"});

    win->UpDateBtnClick();
    EXPECT_EQ(sent(), (QStringList{"PATCH e1 [end,start] 12:00", "PATCH e2 [end]"}));
    EXPECT_EQ(QDateTime::fromString(fake.event(kCal, "e2").value("end").toObject().value("dateTime").toString(), Qt::ISODate),
              at(15, 30));
    const QJsonObject e1 = fake.event(kCal, "e1");
    EXPECT_EQ(startOf(e1), at(12, 0));
    EXPECT_EQ(e1.value("description").toString(), "Design review");
    EXPECT_EQ(e1.value("location").toString(), "Room 4") << "what the planner does not show stays";
    EXPECT_EQ(history().recordCount(), 0) << "a change writes no history";
    EXPECT_EQ(win->Label1->text(), "Google Canendar Successfully Updated.");
    EXPECT_FALSE(win->needSave());
    EXPECT_EQ(win->pendingMark("e1"), TPrmGCalPln1::Mark::None);
    EXPECT_EQ(item(1).start, at(12, 0)) << "filled again from the new fetch";

    win->UpDateBtnClick();
    EXPECT_TRUE(sent().isEmpty()) << "a second UpDate has nothing to send";
}

TEST_F(CalendarPlanner, ADragChangesOnlyStartAndEndAndClosingWithoutSavingChangesNothing) {
    // An event as the service keeps it, with what the planner does not show: confidential, no
    // description or location, its own time zone, attendees with replies of their own, reminders.
    const auto stamp = [](const QDateTime& t) {
        return QJsonObject{{"dateTime", t.toUTC().toString(Qt::ISODate)}, {"timeZone", "Europe/Berlin"}};
    };
    QJsonObject rich{{"id", "e5"},
                     {"summary", "Board"},
                     {"visibility", "confidential"},
                     {"start", stamp(at(12, 0))},
                     {"end", stamp(at(13, 0))},
                     {"attendees", QJsonArray{QJsonObject{{"email", "ann@example.com"}, {"responseStatus", "needsAction"}},
                                              QJsonObject{{"email", "bo@example.com"}, {"displayName", "Bo"},
                                                          {"optional", true}, {"responseStatus", "accepted"}}}},
                     {"reminders", QJsonObject{{"useDefault", false}}},
                     {"guestsCanInviteOthers", false}};
    fake.addEvent(kCal, rich);
    const auto unstamped = [](QJsonObject e) {
        e.remove("etag");
        e.remove("updated");
        return e;
    };
    const auto instantOf = [](const QJsonObject& e, const char* key) {
        return QDateTime::fromString(e.value(key).toObject().value("dateTime").toString(), Qt::ISODate);
    };

    struct Case {
        const char* name;
        bool save;  // UpDate, or closed answering Yes (leave without saving)
    };
    for (const Case& c : {Case{"moved, then closed without saving", false}, Case{"moved, then UpDate", true}}) {
        SCOPED_TRACE(c.name);
        fake.addEvent(kCal, rich);  // the event as it starts each case
        google->fetchEventsAgain();
        win->show();
        // Ann answers after the fetch: her reply stays whatever the planner sends.
        QJsonObject replied = fake.event(kCal, "e5");
        QJsonArray attendees = replied.value("attendees").toArray();
        QJsonObject ann = attendees[0].toObject();
        ann["responseStatus"] = "accepted";
        attendees[0] = ann;
        replied["attendees"] = attendees;
        fake.addEvent(kCal, replied);
        const QJsonObject before = fake.event(kCal, "e5");

        const int board = indexOf("");
        ASSERT_GE(board, 0);
        moveDown(board, 4);  // one hour later, with the mouse
        ASSERT_EQ(win->pendingMark("e5"), TPrmGCalPln1::Mark::Update);
        EXPECT_EQ(unstamped(fake.event(kCal, "e5")), unstamped(before)) << "the re-send at once changes nothing";
        if (c.save) win->UpDateBtnClick();
        else dialogs->answer(Answer::Yes);
        win->close();
        ASSERT_TRUE(dialogs->texts("error").isEmpty()) << dialogs->texts("error").join("\n").toStdString();

        const QJsonObject after = fake.event(kCal, "e5");
        QJsonObject rest = unstamped(after), restBefore = unstamped(before);
        for (const char* key : {"start", "end"}) {
            rest.remove(key);
            restBefore.remove(key);
            EXPECT_EQ(after.value(key).toObject().value("timeZone").toString(), "Europe/Berlin") << "its zone stays";
        }
        EXPECT_EQ(rest, restBefore) << "nothing but start and end changes\n"
                                    << QJsonDocument(rest).toJson().toStdString() << "\n"
                                    << QJsonDocument(restBefore).toJson().toStdString();
        EXPECT_EQ(instantOf(after, "start"), c.save ? at(13, 0) : at(12, 0));
        EXPECT_EQ(instantOf(after, "end"), c.save ? at(14, 0) : at(13, 0));
    }
}

TEST_F(CalendarPlanner, TheItemDialogSendsOnlyWhatWasEditedInIt) {
    // Values the dialog's fields cannot show as they are: a description longer than a line edit
    // holds by default, with CR LF; a summary with a non-breaking space; seconds the time fields
    // do not show.
    const QString description = QString(40000, QChar('d')) + "\r\nend";
    const QString summary = QString("Board") + QChar(0x00A0) + "meeting";
    const auto stamp = [](const QDateTime& t) { return QJsonObject{{"dateTime", t.toUTC().toString(Qt::ISODate)}}; };
    QJsonObject rich{{"id", "e6"},
                     {"summary", summary},
                     {"description", description},
                     {"start", stamp(at(12, 0).addSecs(30))},
                     {"end", stamp(at(13, 0).addSecs(30))}};
    const auto unstamped = [](QJsonObject e) {
        e.remove("etag");
        e.remove("updated");
        return e;
    };
    struct Case {
        const char* name;
        QString typedSummary;  // empty: the dialog is accepted as it shows
        QStringList sent;
    };
    const Case cases[] = {
        {"accepted as shown", {}, {"PATCH e6 []", "PATCH e6 []"}},
        {"the summary edited", "Board meeting, moved", {"PATCH e6 []", "PATCH e6 [summary]"}},
    };
    planner().setEditDialog({});  // the planner's own dialog
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.addEvent(kCal, rich);
        google->fetchEventsAgain();
        const QJsonObject before = fake.event(kCal, "e6");
        sent();
        const int i = indexOf(description);
        ASSERT_GE(i, 0);
        bool shown = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            shown = true;
            if (!c.typedSummary.isEmpty()) dialog->findChild<QPlainTextEdit*>()->setPlainText(c.typedSummary);
            dialog->accept();
        });
        QTest::mouseDClick(planner().viewport(), Qt::LeftButton, {}, planner().itemRect(i).center());
        ASSERT_TRUE(shown);
        ASSERT_EQ(win->pendingMark("e6"), TPrmGCalPln1::Mark::Update);
        win->UpDateBtnClick();
        ASSERT_TRUE(dialogs->texts("error").isEmpty()) << dialogs->texts("error").join("\n").toStdString();
        EXPECT_EQ(sent(), c.sent);
        QJsonObject expected = unstamped(before);
        if (!c.typedSummary.isEmpty()) expected["summary"] = c.typedSummary;
        EXPECT_EQ(unstamped(fake.event(kCal, "e6")), expected);
    }
}

TEST_F(CalendarPlanner, UpDateSendsChangesThenAdditionsThenDeletionsWithTheirHistoryRows) {
    // Delete the stand-up with the Delete key.
    planner().setFocus();
    planner().setSelectedItem(0);
    QTest::keyClick(&planner(), Qt::Key_Delete);
    EXPECT_EQ(win->pendingMark("e0"), TPrmGCalPln1::Mark::Delete);
    EXPECT_EQ(win->startItemCount(), 2);
    EXPECT_EQ(sent(), QStringList{"PATCH e0 []"}) << "sent at once with nothing that changes it";

    // Move the supplier call through the edit dialog (double click).
    planner().setEditDialog([](QWidget*, PlannerItem& it) {
        it.title = "Supplier call, moved";
        it.start = at(16, 0);
        it.end = at(16, 45);
        return true;
    });
    QTest::mouseDClick(planner().viewport(), Qt::LeftButton, {}, planner().itemRect(indexOf("Supplier call")).center());
    EXPECT_EQ(win->pendingMark("e2"), TPrmGCalPln1::Mark::Update);
    EXPECT_EQ(sent(), QStringList{"PATCH e2 []"});

    // Insert a meeting on a dragged range through the insert dialog.
    planner().setInsertDialog([](QWidget*, PlannerItem& it) {
        it.title = "Budget";
        it.text = "Meeting";
        return true;
    });
    const QRect review = planner().itemRect(indexOf("Design review"));  // 11:00 to 12:00
    const int row = planner().displayUnitSize();
    test::drag(planner().viewport(), QPoint(review.center().x(), review.bottom() + 10 * row + 3),
               QPoint(review.center().x(), review.bottom() + 11 * row + 3));  // 14:30 to 15:00
    const int added = indexOf("Budget");
    ASSERT_EQ(added, 2);
    EXPECT_EQ(item(added).hint, "ADD");
    EXPECT_EQ(item(added).start, at(14, 30));
    EXPECT_EQ(item(added).end, at(15, 0));
    EXPECT_EQ(item(added).color, QColor::fromRgba(0xFF708090));
    EXPECT_TRUE(sent().isEmpty());

    win->UpDateBtnClick();
    EXPECT_EQ(sent(), (QStringList{"PATCH e2 [description,end,start] 16:00", "POST Meeting 14:30", "DELETE e0"}));
    EXPECT_TRUE(fake.event(kCal, "e0").isEmpty());
    EXPECT_EQ(fake.event(kCal, "e2").value("description").toString(), "Supplier call, moved");
    EXPECT_EQ(fake.eventCount(kCal), 3);
    EXPECT_EQ(fake.eventCount("other@example.com"), 0);

    // One "S" row for the addition, one "R" row for the deletion, listed in the main window.
    ASSERT_EQ(history().recordCount(), 2);
    ASSERT_TRUE(history().locate("EventName", "Budget"));
    EXPECT_EQ(history().fieldByName("SentRecv").asString(), "S");
    EXPECT_EQ(history().fieldByName("EventBegDate").asString(), "2024010500");
    EXPECT_EQ(history().fieldByName("EventBegTime").asString(), " 14:30:00");
    EXPECT_EQ(history().fieldByName("EventEndTime").asString(), " 15:00:00");
    EXPECT_EQ(history().fieldByName("Event").asString(), "Meeting");
    EXPECT_EQ(history().fieldByName("Visibility").asString(), "Public");
    EXPECT_FALSE(history().fieldByName("AllDay").asBoolean());
    ASSERT_TRUE(history().locate("EventName", "Daily"));
    EXPECT_EQ(history().fieldByName("SentRecv").asString(), "R");
    EXPECT_EQ(history().fieldByName("Event").asString(), "Stand-up");
    EXPECT_EQ(history().fieldByName("EventBegTime").asString(), " 09:00:00");
    EXPECT_EQ(main->ListBox5->count(), 1);
    EXPECT_EQ(main->ListBox6->count(), 1);

    // Filled again from the new fetch: the added event is now one of the fetched ones.
    EXPECT_EQ(planner().items().count(), 3);
    EXPECT_EQ(win->startItemCount(), 3);
    win->UpDateBtnClick();
    EXPECT_TRUE(sent().isEmpty()) << "a second UpDate adds nothing again";
    EXPECT_EQ(fake.eventCount(kCal), 3);
    EXPECT_EQ(history().recordCount(), 2);
}

TEST_F(CalendarPlanner, AnInsertedItemDeletedBeforeSendingLeavesNoTrace) {
    // Typed on a selected free range, then removed with the Delete key.
    planner().setFocus();
    planner().setSelectedRange(at(16, 0), at(17, 0));
    QTest::keyClick(&planner(), Qt::Key_B);
    const int added = indexOf("b");
    ASSERT_EQ(added, 3);
    EXPECT_EQ(item(added).hint, "ADD");
    EXPECT_EQ(item(added).start, at(16, 0));
    EXPECT_EQ(planner().selectedItem(), added);
    QTest::keyClick(&planner(), Qt::Key_Delete);
    EXPECT_EQ(planner().items().count(), 3);
    EXPECT_EQ(win->startItemCount(), 3);
    for (const char* id : {"e0", "e1", "e2"}) EXPECT_EQ(win->pendingMark(id), TPrmGCalPln1::Mark::None);
    EXPECT_TRUE(win->needSave());
    win->UpDateBtnClick();
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_EQ(history().recordCount(), 0);
}

TEST_F(CalendarPlanner, ANewFetchKeepsPendingChangesOnTheirOwnEvents) {
    moveTo(indexOf("Design review"), at(12, 30), at(13, 0));
    insert("Budget", "Meeting", at(16, 0), at(17, 0));
    planner().deleteItem(indexOf("Supplier call"));
    sent();
    // Meanwhile an earlier event appears and the calendar window fetches again: every position moves.
    fake.addEvent(kCal, timed("e9", "Early", "Early bird", at(7, 0), at(8, 0)));
    google->fetchEventsAgain();
    ASSERT_EQ(planner().items().count(), 4);  // early, stand-up, review (moved), budget (added)
    EXPECT_EQ(win->startItemCount(), 3);
    const int review = indexOf("Design review");
    EXPECT_EQ(item(review).start, at(12, 30)) << "the user's change stays on the screen";
    EXPECT_EQ(item(indexOf("Budget")).hint, "ADD");
    EXPECT_EQ(indexOf("Supplier call"), -1);

    win->UpDateBtnClick();
    EXPECT_EQ(sent(), (QStringList{"PATCH e1 [end,start] 12:30", "POST Meeting 16:00", "DELETE e2"}));
    EXPECT_EQ(startOf(fake.event(kCal, "e9")), at(7, 0)) << "the new event was not touched";
    EXPECT_EQ(startOf(fake.event(kCal, "e0")), at(9, 0));
}

TEST_F(CalendarPlanner, AFailedSendLeavesOnlyTheUnsentChangesPending) {
    insert("First", "One", at(16, 0), at(16, 30));
    insert("Second", "Two", at(17, 0), at(17, 30));
    // The second addition fails at the service.
    server.routePattern("POST", "/calendar/v3/calendars/([^/]+)/events", [this](const FakeRequest& r) {
        if (r.json().value("summary").toString() == "Two")
            return FakeResponse::json(QJsonObject{{"error", QJsonObject{{"code", 500}, {"message", "Backend Error"}}}}, 500);
        return FakeResponse::json(QJsonObject{{"id", "n1"}, {"etag", "\"n1\""}, {"summary", r.json().value("summary")}});
    });
    win->UpDateBtn->click();
    EXPECT_EQ(dialogs->texts("error").size(), 1);
    EXPECT_TRUE(win->needSave());
    EXPECT_EQ(history().recordCount(), 1);
    EXPECT_EQ(sent(), (QStringList{"POST One 16:00", "POST Two 17:00"}));
    win->UpDateBtn->click();
    EXPECT_EQ(sent(), QStringList{"POST Two 17:00"}) << "what was sent is not sent again";
}

TEST_F(CalendarPlanner, ClosingWithPendingChangesAsks) {
    const QString question = "Do you want to exit Planner without Saving Calendar Information ? ";
    struct Case {
        Answer answer;
        QStringList sends;
        int historyRows;
    } cases[] = {
        {Answer::Yes, {"PATCH e0 []", "PATCH e1 []"}, 0},
        {Answer::No, {"PATCH e1 [end,start] 13:00", "POST Meeting 16:00", "DELETE e0"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer == Answer::Yes ? "Yes" : "No");
        win->show();
        ASSERT_EQ(planner().items().count(), 3);
        planner().deleteItem(0);
        moveTo(indexOf("Design review"), at(13, 0), at(14, 0));
        insert("Budget", "Meeting", at(16, 0), at(17, 0));
        sent();
        dialogs->clear();
        dialogs->answer(c.answer);
        win->close();
        EXPECT_FALSE(win->isVisible());
        EXPECT_EQ(dialogs->texts("ask"), QStringList{question});
        EXPECT_EQ(sent(), c.sends);
        EXPECT_EQ(history().recordCount(), c.historyRows);
        EXPECT_EQ(win->pendingMark("e0"), TPrmGCalPln1::Mark::None);
        EXPECT_EQ(win->pendingMark("e1"), TPrmGCalPln1::Mark::None);
        EXPECT_FALSE(win->needSave());
    }
    EXPECT_EQ(fake.eventCount(kCal), 3);  // e1, e2 and the meeting

    // Without pending changes there is no question.
    win->show();
    dialogs->clear();
    win->close();
    EXPECT_TRUE(dialogs->shown().empty());
    EXPECT_TRUE(sent().isEmpty());
}

TEST(CalendarPlannerWindow, OpensFromTheCalendarWindowOnItsEventsAndUpDateRefreshesItsList) {
    test::TempFolder folder;
    test::ScopedWorkingFolder cwd{folder.path()};
    FakeHttpServer server;
    FakeGoogleCalendar fake{server};
    ScopedScriptedDialogs dialogs;
    test::writeTestConfig("[google]\nkey=client-123\nbase_url=" + server.baseUrl().toString() + "\n");
    const QDate day = QDate::currentDate().addDays(3);
    fake.addCalendar(kCal, "Work");
    fake.addEvent(kCal, timed("e0", "Stand-up", "Daily", QDateTime(day, QTime(9, 0)), QDateTime(day, QTime(9, 30))));
    fake.addEvent(kCal, timed("e1", "Review", "Design review", QDateTime(day, QTime(11, 0)), QDateTime(day, QTime(12, 0))));
    createAppWindows();
    const auto cleanup = qScopeGuard([] { destroyAppWindows(); });
    TPrmptGCalndr1& calendar = *PrmptGCalndr1;
    Tokens t;
    t.accessToken = "cal-token";
    calendar.GCalendar1->setTokens(t);
    calendar.FillCalendars();
    calendar.FillCalendarItems();
    calendar.show();

    calendar.PlannerBtnClick();
    TPrmGCalPln1& planner = *PrmGCalPln1;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&planner));
    ASSERT_EQ(planner.Planner1->items().count(), 2);
    EXPECT_EQ(planner.CalendarPicker1->date(), day);
    PlannerItem review = planner.Planner1->items().at(1);
    review.start = QDateTime(day, QTime(16, 0));
    review.end = QDateTime(day, QTime(16, 30));
    ASSERT_TRUE(planner.Planner1->updateItem(1, review));

    planner.UpDateBtn->click();
    EXPECT_TRUE(dialogs->texts("error").isEmpty()) << dialogs->texts("error").join("\n").toStdString();
    EXPECT_EQ(planner.Label1->text(), "Google Canendar Successfully Updated.");
    ASSERT_EQ(calendar.CloudListView1->count(), 2);
    EXPECT_TRUE(calendar.CloudListView1->text(1).endsWith("16:00")) << calendar.CloudListView1->text(1).toStdString();
    EXPECT_EQ(planner.Planner1->items().at(1).start, QDateTime(day, QTime(16, 0)));
    planner.close();
    EXPECT_TRUE(dialogs->texts("ask").isEmpty());
}
