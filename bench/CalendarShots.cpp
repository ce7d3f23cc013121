// Pictures of the Google Calendar window and the schedule picker for review: the window listing a
// calendar's events with one selected (attendees shown), a calendar with more events than the grid
// shows at once, the first step of "New", the picker in
// import mode over a schedule file with two rows ticked, and the picker after a hand-over. The
// Calendar API is a fake on 127.0.0.1 in this process.
//
//   calendar_shots OUTPUT-FOLDER [STYLE-FILE]      (under Xvfb)
#include "BenchSupport.h"

#include "app/AppWindows.h"
#include "pim/CalendarEditor.h"
#include "pim/CalendarTimes.h"
#include "pim/PrmptGCalndr.h"
#include "pim/SelCalndr.h"
#include "platform/cloud/GoogleCalendarClient.h"
#include "platform/core/Settings.h"
#include "platform/secrets/SecretStore.h"
#include "platform/ui/ItemListView.h"
#include "platform/ui/MediaPlayer.h"
#include "shell/QuillonM.h"
#include "shell/SiblingData.h"
#include "support/DataSetFiles.h"
#include "support/FakeGoogleCalendar.h"
#include "support/MemorySecretStore.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace quillon;
using bench::shoot;

namespace {

QJsonObject timed(const QString& summary, const QString& description, const QDate& d, QTime from, QTime to) {
    auto iso = [](const QDateTime& t) { return t.toOffsetFromUtc(t.offsetFromUtc()).toString(Qt::ISODate); };
    return {{"summary", summary},
            {"description", description},
            {"start", QJsonObject{{"dateTime", iso(QDateTime(d, from))}}},
            {"end", QJsonObject{{"dateTime", iso(QDateTime(d, to))}}}};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: calendar_shots OUTPUT-FOLDER [STYLE-FILE]\n");
        return 2;
    }
    chooseMediaBackend();
    QTemporaryDir home;
    QApplication app(argc, argv);
    QApplication::setApplicationName("Quillon");
    SecretStore::setInstance(std::make_unique<MemorySecretStore>());
    const QString out = bench::absoluteFolder(argv[1]);
    QDir::setCurrent(home.path());

    FakeHttpServer server;
    FakeGoogleCalendar cal(server);
    cal.acceptToken = [](const QString& t) { return !t.isEmpty(); };
    bench::writeLoopbackConfig(home.path(), ("[google]\nkey=client-123\nbase_url=" + server.baseUrl().toString() +
                                             "\n[net]\nlog_folder=" + home.filePath("logs") + "\n")
                                                .toUtf8());

    const QDate today = QDate::currentDate();
    const QString main = "alice@example.com";
    cal.addCalendar(main, "Alice");
    cal.addCalendar("family#home@group.v.calendar.google.com", "Family");
    cal.addCalendar("en.usa#holiday@group.v.calendar.google.com", "Holidays in United States");
    QJsonObject dentist = timed("Dentist", "Bring the insurance card", today.addDays(2), QTime(14, 30), QTime(15, 0));
    dentist["location"] = "Main Street Clinic";
    dentist["visibility"] = "private";
    dentist["attendees"] = QJsonArray{
        QJsonObject{{"email", "ann@example.com"}, {"displayName", "Ann Baker"}, {"responseStatus", "accepted"}},
        QJsonObject{{"email", "bo@example.org"}, {"displayName", "Bo Chen"}, {"responseStatus", "tentative"}},
        QJsonObject{{"email", "cy@example.net"}, {"responseStatus", "needsAction"}}};
    cal.addEvent(main, timed("Team meeting", "Weekly planning", today.addDays(-3), QTime(9, 0), QTime(10, 0)));
    cal.addEvent(main, timed("Lunch with Dana", "", today.addDays(-1), QTime(12, 0), QTime(13, 15)));
    cal.addEvent(main, dentist);
    cal.addEvent(main, {{"summary", "Conference"}, {"description", "Two days in Lyon"},
                        {"start", QJsonObject{{"date", today.addDays(6).toString(Qt::ISODate)}}},
                        {"end", QJsonObject{{"date", today.addDays(8).toString(Qt::ISODate)}}}});
    cal.addEvent(main, timed("Piano lesson", "Bring the Czerny book", today.addDays(9), QTime(17, 45), QTime(18, 30)));
    cal.addEvent(main, timed("Call the garage", "About the winter tyres", today.addDays(12), QTime(8, 15), QTime(8, 30)));
    // The Family calendar holds more events than the grid shows at once, so its scroll bar shows.
    const QString family = "family#home@group.v.calendar.google.com";
    for (int i = 0; i < 30; ++i)
        cal.addEvent(family, timed(QString("Swimming %1").arg(i + 1), "At the town pool", today.addDays(i), QTime(18, 0),
                                   QTime(19, 0)));

    createAppWindows();
    if (argc > 2) bench::applyStyle(QString::fromLocal8Bit(argv[2]));
    Quillon1->DUNMOREL_PATH = home.filePath("Quenloft.cds");
    Quillon1->DUNMOREL_PATH2 = home.filePath("Quenloft2.cds");
    Quillon1->CHKUSEDM->setChecked(true);
    const QString shown = scheduleDisplayDate(today.addDays(1));
    writeNewDataSet(Quillon1->DUNMOREL_PATH, scheduleFields(), [&](ClientDataSet& ds) {
        const QStringList rows[] = {{"09:00:00 AM", "10:00:00 AM", "Dentist", "Check-up"},
                                    {" 1:00:00 PM", " 2:30:00 PM", "Lunch", "With the team at the harbour"},
                                    {"10:15:00 AM", "11:00:00 AM", "Bank", ""},
                                    {" 4:00:00 PM", " 5:00:00 PM", "Tennis", "Court 3"},
                                    {"07:30:00 AM", "08:00:00 AM", "Run", "Along the river"}};
        for (const QStringList& r : rows) {
            ds.append();
            ds.fields(quenloft::Date).setAsString(dateToYMD(today.addDays(1)));
            ds.fields(quenloft::DispDate).setAsString(shown);
            ds.fields(quenloft::BTime).setAsString(r[0]);
            ds.fields(quenloft::ETime).setAsString(r[1]);
            ds.fields(quenloft::EventDescription).setAsString(r[2]);
            if (!r[3].isEmpty()) ds.fields(quenloft::Event).setAsString(r[3]);
            ds.post();
        }
    });

    TPrmptGCalndr1& w = *PrmptGCalndr1;
    bench::showOnScreen(w);
    // Signed in as after a completed sign-in (the fake takes any token).
    Tokens t;
    t.accessToken = "shots";
    w.GCalendar1->setTokens(t);
    w.SetConnected();
    w.CloudListView1->setCurrentRow(2);
    shoot(w, out + "/gcal-events.png");

    w.NewBtn->click();
    w.Edit3->setText("Parents' evening");
    shoot(w, out + "/gcal-new.png");
    w.NewBtn->setText("New");
    w.INSERTNG_FLG = false;
    w.CloudListView1->setCurrentRow(2);

    // The picker as the import shows it, two rows ticked.
    TSelCalndr1& p = *SelCalndr1;
    bench::showOnScreen(p);
    p.ListBox1->item(1)->setCheckState(Qt::Checked);
    p.ListBox1->item(3)->setCheckState(Qt::Checked);
    p.Label1->setText(QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
    shoot(p, out + "/picker-import.png");
    p.close();

    // The picker after handing the selected event over.
    w.ADDDUNMOREL_FLG = true;
    Quillon1->FRMGOGLIVCLDR_FLG = "G";
    bench::showOnScreen(p);
    p.Label1->setText(QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
    shoot(p, out + "/picker-handover.png");
    p.close();
    w.ADDDUNMOREL_FLG = false;

    // An event whose times cannot be read (its days show blank) with a long description.
    QString minutes;
    for (int i = 1; i <= 40; ++i) minutes += QString("Item %1 of the minutes: who said what, and what follows.\n").arg(i);
    QJsonObject board = timed("Board minutes", minutes, today.addDays(3), QTime(10, 0), QTime(11, 0));
    board["start"] = QJsonObject{{"dateTime", "2026-13-45T99:00:00Z"}};
    cal.addEvent(main, board);
    w.UpdateBtn->click();
    for (int r = 0; r < w.CloudListView1->count(); ++r)
        if (w.CloudListView1->text(r, 2) == "Board minutes") w.CloudListView1->setCurrentRow(r);
    shoot(w, out + "/gcal-no-date.png");

    // The Family calendar: more events than the grid shows, with its scroll bar.
    w.CMBCALNDRS->setCurrentIndex(1);
    w.CMBCALNDRSChange();
    shoot(w, out + "/gcal-many-events.png");

    w.close();
    destroyAppWindows();
    return 0;
}
