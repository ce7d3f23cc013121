// Pictures of the calendar planner window over three events of a fake Google Calendar on loopback:
// after one event was moved with the mouse and one inserted (pending), and after "UpDate".
//
// Usage: planner_shots OUT_FOLDER   (run it under Xvfb)
#include "BenchSupport.h"

#include "pim/PrmGCalPln.h"
#include "platform/ui/MediaPlayer.h"
#include "platform/ui/Planner.h"
#include "shell/QuillonM.h"
#include "support/FakeGoogleCalendar.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace quillon;

namespace {

// The one calendar id that the fake, the source's answers and its fetch all share.
const QString kCal = "work@example.com";

// Every event falls on the same day, given in local time.
QDateTime at(int h, int m) { return QDateTime(QDate(2024, 1, 5), QTime(h, m)); }

// Builds an event in the shape of the calendar API. Start and end are converted to UTC ISO
// strings, so the fake holds the same instants whatever the local time zone of the run.
QJsonObject timed(const QString& summary, const QString& description, QDateTime start, QDateTime end) {
    return {{"summary", summary},
            {"description", description},
            {"start", QJsonObject{{"dateTime", start.toUTC().toString(Qt::ISODate)}}},
            {"end", QJsonObject{{"dateTime", end.toUTC().toString(Qt::ISODate)}}}};
}

// Gives the planner window one client, one calendar and a fetch of the whole month that contains
// the events.
struct Source : PlannerCalendarSource {
    GoogleCalendarClient client;
    GoogleCalendarClient* calendarClient() override { return &client; }
    QString selectedCalendarId() const override { return kCal; }
    QString visibilityText() const override { return "Default"; }
    void fetchEventsAgain() override { client.fetchEvents(kCal, QDate(2024, 1, 1), QDate(2024, 1, 31)); }
};

void shoot(QWidget& w, const QString& path) { bench::shoot(w, path, 200); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: planner_shots OUT_FOLDER\n");
        return 2;
    }
    chooseMediaBackend();  // before any multimedia object exists
    const QString out = bench::absoluteFolder(argv[1]);
    // The config and anything the window writes go to a folder that is removed at exit.
    QTemporaryDir work;
    QDir::setCurrent(work.path());
    QApplication app(argc, argv);

    FakeHttpServer server;
    FakeGoogleCalendar fake(server);
    fake.addCalendar(kCal, "Work");
    fake.addEvent(kCal, timed("Stand-up", "Team stand-up", at(10, 15), at(11, 0)));
    fake.addEvent(kCal, timed("Bistro on Main St", "Lunch with Ana", at(12, 0), at(13, 0)));
    fake.addEvent(kCal, timed("Prices for the spring order", "Supplier call", at(14, 0), at(15, 30)));
    // Points the Google client at the loopback fake instead of the real service.
    bench::writeLoopbackConfig(work.path(), ("[google]\nkey=client-123\nbase_url=" + server.baseUrl().toString() + "\n").toUtf8());

    TQuillon1 main;
    Source source;
    Tokens tokens;
    // The fake's own token, so the fake accepts the client's requests.
    tokens.accessToken = fake.token;
    source.client.setTokens(tokens);
    source.fetchEventsAgain();
    // The source is set before the window is constructed and reset to null at the end.
    TPrmGCalPln1::setCalendarSource(&source);
    TPrmGCalPln1 win;
    bench::showOnScreen(win);
    Planner& p = *win.Planner1;

    // The lunch moved half an hour later with the mouse, then a meeting inserted.
    const QRect lunch = p.itemRect(1);
    QTest::mousePress(p.viewport(), Qt::LeftButton, {}, lunch.center());
    // The move and the release use the same point, so the drop lands where the drag ended.
    QTest::mouseMove(p.viewport(), lunch.center() + QPoint(0, 2 * p.displayUnitSize() + 5));
    QTest::mouseRelease(p.viewport(), Qt::LeftButton, {}, lunch.center() + QPoint(0, 2 * p.displayUnitSize() + 5));
    PlannerItem meeting;
    meeting.title = "Budget review";
    meeting.text = "Second quarter";
    meeting.start = at(11, 15);
    meeting.end = at(12, 0);
    p.insertItem(meeting);
    // Clicks whichever item has index 1 once the meeting is inserted, so that item is selected in
    // the picture.
    QTest::mouseClick(p.viewport(), Qt::LeftButton, {}, p.itemRect(1).center());
    shoot(win, out + "/planner-pending.png");

    win.UpDateBtn->click();
    shoot(win, out + "/planner-updated.png");
    // The items are cleared and the static source is reset to null before the local objects are
    // destroyed.
    win.Planner1->items().clear();
    TPrmGCalPln1::setCalendarSource(nullptr);
    return 0;
}
