// Screenshots of the Live Contacts and Live Calendar windows, connected to a fake of Microsoft
// Graph on 127.0.0.1 that holds a few contacts, two calendars and their events.
//
// Usage: live_shots WORK_FOLDER OUT_FOLDER [STYLE_FILE]   (run it under Xvfb, or offscreen)
#include "BenchSupport.h"

#include "app/AppWindows.h"
#include "pim/PrmptLivCalndr.h"
#include "pim/PrmptLivCon.h"
#include "platform/cloud/GraphCalendarClient.h"
#include "platform/cloud/GraphContactsClient.h"
#include "platform/ui/ItemListView.h"
#include "platform/ui/MediaPlayer.h"
#include "shell/QuillonM.h"
#include "support/FakeMicrosoftGraph.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <cstdio>

using namespace quillon;

namespace {

// Screenshots of the Live Contacts and Live Calendar windows against a fake Graph served
// in-process. seed fills the fake with five contacts in pages of three and with two calendars of
// events dated relative to today; event builds a timed event from local times converted to UTC.
// main points the app at the fake through a loopback config in the given work folder before
// creating the windows. It hands each window the fake's token directly and shoots them in normal,
// resized and edge states: a contact without a birthday, a repeating page, an all-day event, an
// unreadable start time and a read-only calendar.
void shoot(QWidget& w, const QString& path) { bench::shoot(w, path, 200); }

QJsonObject event(const QString& subject, const QString& body, const QDate& day, int h1, int m1, int h2, int m2) {
    // Local wall-clock times on day are converted to UTC and written without a zone suffix; in a
    // UTC+2 zone, 9:15 becomes 07:15:00.
    const auto utc = [&](int h, int m) { return QDateTime(day, QTime(h, m)).toUTC().toString("yyyy-MM-dd'T'HH:mm:ss"); };
    return {{"subject", subject},
            {"body", QJsonObject{{"contentType", "text"}, {"content", body}}},
            {"location", QJsonObject{{"displayName", "Room 4"}}},
            {"start", QJsonObject{{"dateTime", utc(h1, m1)}, {"timeZone", "UTC"}}},
            {"end", QJsonObject{{"dateTime", utc(h2, m2)}, {"timeZone", "UTC"}}}};
}

void seed(FakeMicrosoftGraph& graph) {
    // With pages of three, the five contacts arrive as pages of 3 and 2, so listing them all needs
    // a second page.
    graph.pageSize = 3;
    graph.addContact({{"givenName", "Ann"}, {"surname", "Smith"}, {"birthday", "1974-12-25T00:00:00Z"}});
    graph.addContact({{"givenName", "Bob"}, {"surname", "Okafor"}, {"birthday", "1988-04-03T00:00:00Z"}});
    graph.addContact({{"givenName", "Chloé"}, {"surname", "Durand"}});
    graph.addContact({{"givenName", "Dmitri"}, {"surname", "Volkov"}, {"birthday", "1969-07-21T00:00:00Z"}});
    graph.addContact({{"givenName", "Emma"}, {"surname", "Lindqvist"}, {"birthday", "2001-02-28T00:00:00Z"}});

    graph.addCalendar("cal-1", "Calendar");
    graph.addCalendar("cal-2", "United States holidays", false);
    // Events are placed from tomorrow to 20 days ahead of the run's date, so they are always
    // upcoming.
    const QDate today = QDate::currentDate();
    graph.addEvent("cal-1", event("Team standup", "Daily round of the team", today.addDays(1), 9, 15, 9, 30));
    graph.addEvent("cal-1", event("Dentist", "Bring the insurance card", today.addDays(2), 14, 0, 14, 45));
    graph.addEvent("cal-1", event("Quarterly review", "Figures for the third quarter", today.addDays(5), 10, 30, 12, 0));
    // The all-day trip uses bare midnights with no UTC conversion, from 9 to 12 days ahead.
    QJsonObject trip{{"subject", "Trip to Lyon"},
                     {"isAllDay", true},
                     {"sensitivity", "private"},
                     {"body", QJsonObject{{"contentType", "text"}, {"content", "Train at 7, hotel booked"}}},
                     {"start", QJsonObject{{"dateTime", today.addDays(9).toString(Qt::ISODate) + "T00:00:00"}, {"timeZone", "UTC"}}},
                     {"end", QJsonObject{{"dateTime", today.addDays(12).toString(Qt::ISODate) + "T00:00:00"}, {"timeZone", "UTC"}}}};
    graph.addEvent("cal-1", trip);
    graph.addEvent("cal-1", event("Lunch with Ann", "Usual place", today.addDays(14), 12, 30, 13, 30));
    // The holiday runs from 0:00 to 23:45 on one day, in the second calendar.
    graph.addEvent("cal-2", event("Holiday", "Public holiday", today.addDays(20), 0, 0, 23, 45));
}

}  // namespace

int main(int argc, char** argv) {
    chooseMediaBackend();
    if (argc < 3) {
        std::fprintf(stderr, "usage: live_shots WORK_FOLDER OUT_FOLDER [STYLE_FILE]\n");
        return 2;
    }
    // The work folder is given on the command line and kept after the run; it also receives the
    // net log.
    const QString work = bench::absoluteFolder(argv[1]);
    const QString out = bench::absoluteFolder(argv[2]);
    QApplication app(argc, argv);
    FakeHttpServer server;
    FakeMicrosoftGraph graph(server);
    // The fake answers the profile request with a fixed id.
    server.route("GET", "/v1.0/me", [](const FakeRequest&) { return FakeResponse::json({{"id", "8d5a"}}); });
    seed(graph);
    bench::writeLoopbackConfig(work, "[microsoft]\nkey=shots\nbase_url=" + server.baseUrl().toString().toUtf8() +
                                         "\n[net]\nlog_folder=" + QFile::encodeName(work) + "\n");
    QDir::setCurrent(work);
    createAppWindows();
    if (argc > 3) bench::applyStyle(QString::fromLocal8Bit(argv[3]));
    Tokens t;
    // Only the access token is set, taken from the fake, so the windows skip any sign-in.
    t.accessToken = graph.token;

    TPrmptLiveCon1& contacts = *PrmptLiveCon1;
    contacts.LiveContacts1->setTokens(t);
    bench::showOnScreen(contacts);
    contacts.ConnectBtnClick();
    contacts.CloudListView1->setCurrentRow(0);
    shoot(contacts, out + "/live-contacts.png");
    contacts.resize(1100, 420);
    shoot(contacts, out + "/live-contacts-1100x420.png");
    // The window is brought back to 836 x 249 before the next shots.
    contacts.resize(836, 249);
    // A contact without a birthday, chosen after one with: the date field is blank.
    for (int row = 0; row < contacts.CloudListView1->count(); ++row)
        if (contacts.CloudListView1->text(row, 1) == "0/0") contacts.CloudListView1->setCurrentRow(row);
    shoot(contacts, out + "/live-contacts-no-birthday.png");
    // A list whose pages come round again: it stops and the status line says so.
    graph.repeatContactsPage = true;
    contacts.LiveContacts1ReceivedAccessToken();  // reads the list again
    shoot(contacts, out + "/live-contacts-repeated-page.png");
    // Reset so later reads get normal pages.
    graph.repeatContactsPage = false;
    contacts.hide();

    TPrmptLivCalndr1& calendar = *PrmptLivCalndr1;
    calendar.LiveCalendar1->setTokens(t);
    bench::showOnScreen(calendar);
    calendar.ConnectBtnClick();
    calendar.CloudListView1->setCurrentRow(2);
    shoot(calendar, out + "/live-calendar.png");
    calendar.CloudListView1->setCurrentRow(3);  // the all-day event
    shoot(calendar, out + "/live-calendar-allday.png");
    // An event whose times cannot be read (its days show blank) with a long HTML description.
    QString minutes = "<html><body>";
    // Forty paragraphs make the HTML body long.
    for (int i = 1; i <= 40; ++i)
        minutes += QString("<p>Item %1 of the minutes: who said what, and what follows from it.</p>").arg(i);
    minutes += "</body></html>";
    graph.addEvent("cal-1", {{"subject", "Board minutes"},
                             {"body", QJsonObject{{"contentType", "html"}, {"content", minutes}}},
                             {"start", QJsonObject{{"dateTime", "garbage"}, {"timeZone", "UTC"}}},
                             {"end", QJsonObject{{"dateTime", QDateTime(QDate::currentDate().addDays(3), QTime(10, 0)).toUTC().toString("yyyy-MM-dd'T'HH:mm:ss")}, {"timeZone", "UTC"}}}});
    // The update re-reads the events so the new one is listed; it is then found by its subject in
    // column 2.
    calendar.btUpdateClick();
    for (int r = 0; r < calendar.CloudListView1->count(); ++r)
        if (calendar.CloudListView1->text(r, 2) == "Board minutes") calendar.CloudListView1->setCurrentRow(r);
    shoot(calendar, out + "/live-calendar-no-date.png");
    calendar.CMBCALNDRS->setCurrentIndex(1);  // read-only: the editor is disabled
    calendar.CloudListView1->setCurrentRow(0);
    shoot(calendar, out + "/live-calendar-readonly.png");
    calendar.hide();
    // The windows are destroyed only after both have been hidden.
    destroyAppWindows();
    return 0;
}
