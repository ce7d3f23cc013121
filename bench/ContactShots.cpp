// Screenshots of the Google Contacts window (every detail tab, a fixture contact with its picture)
// and of the contact picker in both modes, against a fake People API on 127.0.0.1.
//
// Usage: contact_shots OUT_FOLDER [STYLE_FILE]   (run it under Xvfb)
#include "BenchSupport.h"

#include "app/AppWindows.h"
#include "pim/PrmptGCont.h"
#include "pim/SelContct.h"
#include "platform/cloud/GoogleContactsService.h"
#include "platform/ui/ItemListView.h"
#include "platform/ui/MediaPlayer.h"
#include "platform/ui/ProgressWindow.h"
#include "platform/ui/WebImage.h"
#include "shell/QuillonM.h"
#include "shell/SiblingData.h"
#include "support/DataSetFiles.h"
#include "support/FakePeopleApi.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

using namespace quillon;
using bench::shoot;

namespace {

// Draws a 96x96 head-and-shoulders figure in colour `b` on a background of colour `a`; the
// shoulder ellipse runs from y 58 to 118, so its lower part is cut off at the 96-pixel edge.
QByteArray portrait(QColor a, QColor b) {
    QImage image(96, 96, QImage::Format_RGB32);
    image.fill(a);
    QPainter p(&image);
    p.setBrush(b);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRect(28, 14, 40, 40));
    p.drawEllipse(QRect(14, 58, 68, 60));
    p.end();
    return bench::encodedImage(image, "PNG");
}

QJsonObject entry(const char* key, const QString& value, const QString& type, bool primary = false) {
    QJsonObject e{{key, value}, {"type", type}};
    if (primary) e["metadata"] = QJsonObject{{"primary", true}};
    return e;
}

}  // namespace

int main(int argc, char** argv) {
    chooseMediaBackend();
    if (argc < 2) {
        std::fprintf(stderr, "usage: contact_shots OUT_FOLDER [STYLE_FILE]\n");
        return 2;
    }
    const QString out = bench::absoluteFolder(argv[1]);
    QTemporaryDir work;
    QApplication app(argc, argv);
    FakeHttpServer fake;
    FakePeopleApi people(fake);
    bench::writeLoopbackConfig(work.path(), "[google]\nkey=client-123\nbase_url=" + fake.baseUrl().toString().toUtf8() +
                                                "\ncontacts_callback_port=0\n");
    // From here on, relative paths resolve inside the temporary folder, while `out` stays
    // absolute.
    QDir::setCurrent(work.path());

    // Ada has entries for each detail tab the loop below shoots: e-mail, phone, address, relation,
    // IM, custom (userDefined), group (memberships) and website (urls). As a result, each tab's
    // list has a row to select.
    const QString ada = people.addPerson(QJsonObject{
        {"names", QJsonArray{QJsonObject{{"givenName", "Ada"}, {"familyName", "Lovelace"}}}},
        {"nicknames", QJsonArray{QJsonObject{{"value", "Countess"}}}},
        {"organizations", QJsonArray{QJsonObject{{"name", "Analytical Engines Ltd"}, {"title", "Analyst"}}}},
        {"birthdays", QJsonArray{QJsonObject{{"date", QJsonObject{{"year", 1815}, {"month", 12}, {"day", 10}}}}}},
        {"biographies", QJsonArray{QJsonObject{{"value", "Wrote the first published program."}}}},
        {"emailAddresses", QJsonArray{entry("value", "ada@home.example", "home"),
                                      entry("value", "ada@engines.example", "work", true)}},
        {"phoneNumbers", QJsonArray{entry("value", "+44 20 7946 0001", "mobile", true),
                                    entry("value", "+44 20 7946 0002", "workFax")}},
        {"addresses", QJsonArray{QJsonObject{{"streetAddress", "12 St James's Square"}, {"city", "London"},
                                             {"postalCode", "SW1Y 4JH"}, {"country", "United Kingdom"},
                                             {"type", "home"}, {"metadata", QJsonObject{{"primary", true}}}}}},
        {"relations", QJsonArray{entry("person", "William King", "spouse"), entry("person", "Charles Babbage", "mentor")}},
        {"imClients", QJsonArray{QJsonObject{{"username", "ada.lovelace"}, {"protocol", "googleTalk"}},
                                 QJsonObject{{"username", "countess_ada"}, {"protocol", "skype"}}}},
        {"userDefined", QJsonArray{QJsonObject{{"key", "Favourite engine"}, {"value", "Analytical"}}}},
        {"memberships", QJsonArray{QJsonObject{{"contactGroupMembership",
                                                QJsonObject{{"contactGroupResourceName", "contactGroups/mycontacts"}}}}}},
        {"urls", QJsonArray{entry("value", "https://ada.example/notes", "blog")}},
    });
    // Only Ada has a photo; the wait for CloudImage1 below relies on her being the contact that is
    // shown.
    people.setPhoto(ada, portrait(QColor(70, 110, 170), QColor(240, 210, 180)));
    people.addPerson(QJsonObject{{"names", QJsonArray{QJsonObject{{"givenName", "Charles"}, {"familyName", "Babbage"}}}},
                                 {"organizations", QJsonArray{QJsonObject{{"title", "Professor"}}}}});
    people.addPerson(QJsonObject{{"names", QJsonArray{QJsonObject{{"givenName", "Mary"}, {"familyName", "Somerville"}}}}});
    // A birthday a phone address book wrote for "no year", an HTML note, and an e-mail longer than the
    // organiser's field.
    people.addPerson(QJsonObject{
        {"names", QJsonArray{QJsonObject{{"givenName", "Hertha"}, {"familyName", "Marks Ayrton"}}}},
        {"organizations", QJsonArray{QJsonObject{{"title", "Physicist"}}}},
        {"birthdays", QJsonArray{QJsonObject{{"date", QJsonObject{{"year", 1604}, {"month", 3}, {"day", 15}}}}}},
        {"biographies", QJsonArray{QJsonObject{{"value", "<p>Studied the <b>electric arc</b> and sand ripples.</p>"},
                                               {"contentType", "TEXT_HTML"}}}},
        {"emailAddresses", QJsonArray{entry("value", "hertha.marks.ayrton@electric-arc-institute.example", "work")}},
        {"phoneNumbers", QJsonArray{entry("value", "+44 20 7946 0958 extension 2231", "work")}},
    });
    people.addGroup("myContacts", true);
    people.addGroup("Royal Society");
    people.addGroup("Engine club");

    // The reference is kept so the reading-picture timer can find the progress window while the
    // picture is read.
    ProgressDisplay& progress = ProgressDisplay::installDefault();
    // Scripted dialogs answer the window's file chooser, as chooseFile does below for the large
    // picture.
    ScopedScriptedDialogs dialogs;
    createAppWindows();
    if (argc > 2) bench::applyStyle(QString::fromLocal8Bit(argv[2]));
    Quillon1->DUNMOREL_PATH3 = work.filePath("Marrowby.cds");
    Quillon1->DUNMOREL_PATH4 = work.filePath("Marrowby2.cds");
    using namespace marrowby;
    // Three organiser address rows give the picker something to list in import mode.
    writeNewDataSet(Quillon1->DUNMOREL_PATH3, addressFields(),
                    QList<FieldValues>{
                        {{LastName, "Smith"}, {FirstName, "Ann"}, {Salutation, "Ms"}, {Address, "1 Main St"},
                         {City, "Springfield"}, {Phone1, "555-0101"}},
                        {{LastName, "Brown"}, {FirstName, "Paul"}, {MiddleName, "J"}, {Address, "4 Elm Rd"},
                         {Address2, "Flat 2"}, {City, "Shelbyville"}},
                        {{LastName, "Garcia"}, {FirstName, "Lucia"}, {Salutation, "Dr"}, {City, "Capital City"}},
                    });

    // The window is put into its connected state without a sign-in: tokens are set directly, the
    // received-token handler is called, and the button shows the text it has after connecting.
    TPrmptGCont1& w = *PrmptGCont1;
    Tokens t;
    t.accessToken = "shots";
    w.GContacts1->setTokens(t);
    w.GContacts1ReceivedAccessToken();
    w.ConnectBtn->setText("DisConnect");
    bench::showOnScreen(w);
    // Groups are loaded before contacts, then the first listed contact is opened.
    w.LodGrpBtnClick();
    w.LodConBtnClick();
    w.ListBox1->setCurrentRow(0);
    w.ListBox1Click();
    // This waits at most 5 s for the photo to arrive; if it does not, the shots are taken anyway,
    // without it.
    bench::waitUntil([&] { return !w.CloudImage1->picture().isNull(); }, 5000);
    w.lbGroups->setCurrentRow(1);
    // Each tab index is paired with the list it holds. The first row is selected only when that
    // list has rows, because an empty list has no row 0.
    const struct { int tab; ItemListView* list; } tabs[] = {{0, w.lvEmail}, {1, w.lvPhone},  {2, w.lvAddress},
                                                          {3, w.lvRelation}, {4, w.lvIM},  {5, w.lvCustom},
                                                          {6, w.lvGroup}, {7, w.lvWebsite}};
    for (const auto& t : tabs) {
        w.TabControl1->setCurrentIndex(t.tab);
        if (t.list->count() > 0) t.list->setCurrentRow(0);
        const QString name = w.TabControl1->tabText(t.tab).toLower();
        // t.tab + 1 numbers the files from 1, so tab 2 becomes gcontacts-3- followed by that tab's
        // text in lower case, then .png.
        shoot(w, QStringLiteral("%1/gcontacts-%2-%3.png").arg(out).arg(t.tab + 1).arg(name));
    }
    w.resize(1000, 670);
    w.TabControl1->setCurrentIndex(0);
    shoot(w, out + "/gcontacts-1000x670.png");
    w.resize(1200, 820);
    w.TabControl1->setCurrentIndex(2);
    shoot(w, out + "/gcontacts-large-addresses.png");
    // The window goes back to 896x658 before the next shots.
    w.resize(896, 658);

    // The contact with the "no year" birthday and the HTML note, shown as text.
    for (int row = 0; row < w.ListBox1->count(); ++row)
        if (w.ListBox1->text(row, 0).startsWith("Hertha")) w.ListBox1->setCurrentRow(row);
    // The loop selects the last row starting with "Hertha"; if no row matches, the current row
    // stays as it was before this click reloads it.
    w.ListBox1Click();
    w.TabControl1->setCurrentIndex(0);
    w.lvEmail->setCurrentRow(0);
    w.TabControl1->setCurrentIndex(1);
    w.lvPhone->setCurrentRow(0);
    shoot(w, out + "/gcontacts-early-birthday.png");

    // A camera-sized picture given to the chosen contact: the progress window while it is read.
    const QString photo = work.filePath("Portrait of Ada Lovelace, restored 2026.jpg");
    {
        // The 400 rectangles are spread across the picture by modular steps. For example, i = 1
        // lands at (7919 % 6000, 104729 % 4000) = (1919, 729) with hue 1. The result is a large
        // JPEG that takes time to read.
        QImage big(6000, 4000, QImage::Format_RGB32);
        big.fill(QColor(90, 120, 160));
        QPainter p(&big);
        for (int i = 0; i < 400; ++i)
            p.fillRect((i * 7919) % 6000, (i * 104729) % 4000, 300, 200, QColor::fromHsv(i % 360, 120, 200));
        p.end();
        big.save(photo, "JPG", 95);
    }
    // This is queued before the click, so the file dialog opened by UpdateImageBtnClick returns
    // this photo.
    dialogs->chooseFile(photo);
    QTimer reading;
    reading.setInterval(20);
    // The timer can fire only while UpdateImageBtnClick lets events run. It stops at the first
    // tick where the progress window is visible and shows "Reading ", waits 100 ms, then grabs the
    // whole screen and the window.
    QObject::connect(&reading, &QTimer::timeout, [&] {
        ProgressWindow* pw = progress.window();
        if (!pw || !pw->isVisible() || !pw->TextLabel->text().startsWith("Reading ")) return;
        reading.stop();
        QTest::qWait(100);
        bench::savePicture(QGuiApplication::primaryScreen()->grabWindow(0), out + "/gcontacts-reading-picture.png");
        // settleMs is 0 because the 100 ms wait has already happened.
        bench::shoot(*pw, out + "/progress-reading-picture.png", 0);
    });
    reading.start();
    w.resize(1000, 670);
    w.UpdateImageBtnClick();
    // Stopping here covers the case where the reading message never appeared.
    reading.stop();
    w.resize(896, 658);

    // The picker in import mode, two rows ticked, then in append mode after a hand-over.
    TSelContct1& p = *SelContct1;
    // The single-shot runs once DunmorelBtnClick lets events run: it waits until the picker is
    // exposed, ticks rows 0 and 2, shoots the picker and closes it.
    QTimer::singleShot(0, [&] {
        if (!QTest::qWaitForWindowExposed(&p)) std::fprintf(stderr, "the picker did not show\n");
        p.ListBox1->item(0)->setCheckState(Qt::Checked);
        p.ListBox1->item(2)->setCheckState(Qt::Checked);
        shoot(p, out + "/picker-import.png");
        p.close();
    });
    w.DunmorelBtnClick();
    Quillon1->FROM_WIN = "G";
    // Passing the picker's own window flags keeps it a separate window while its parent becomes
    // the contacts window.
    p.setParent(&w, p.windowFlags());
    // A hand-over; then one that cut the e-mail and the phone to the organiser's field sizes, and
    // one whose batch file cannot be written.
    const auto handOver = [&](const QString& shot) {
        // `shot` is copied into the lambda; the lambda runs inside p.exec() below, shoots the
        // picker and closes it, which ends exec.
        QTimer::singleShot(0, [&p, shot] {
            if (!QTest::qWaitForWindowExposed(&p)) std::fprintf(stderr, "the picker did not show\n");
            shoot(p, shot);
            p.close();
        });
        // The flag is set only for the duration of exec and cleared afterwards, so each hand-over
        // starts the same way.
        Quillon1->CADDDUNMOREL_FLG = true;
        p.exec();
        Quillon1->CADDDUNMOREL_FLG = false;
        // A dataset left open by a hand-over is closed, so the next hand-over starts with it
        // closed.
        if (p.ClientDataSet1->active()) p.ClientDataSet1->close();
    };
    handOver(out + "/picker-handover.png");
    handOver(out + "/picker-handover-cut.png");
    // Nothing creates "missing folder", so the last hand-over has no folder to write its batch
    // file into.
    Quillon1->DUNMOREL_PATH4 = work.filePath("missing folder/Marrowby2.cds");
    handOver(out + "/picker-handover-failed.png");
    destroyAppWindows();
    return 0;
}
