// Screenshots of the Flickr window against the test fake on 127.0.0.1: connected, a set selected,
// a photo with its picture, tags and comments; at the window's own size, at 1000 x 670 and larger.
//
// Usage: flickr_shots OUT_FOLDER [STYLE_FILE]   (run it under Xvfb)
#include "BenchSupport.h"

#include "app/AppWindows.h"
#include "platform/secrets/SecretStore.h"
#include "platform/ui/ItemListView.h"
#include "platform/ui/MediaPlayer.h"
#include "platform/ui/WebImage.h"
#include "sharing/CloudWindow.h"
#include "sharing/Prmptflickr.h"
#include "shell/QuillonM.h"
#include "support/FakeCloudServices.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHelpEvent>
#include <QScreen>
#include <QToolTip>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace quillon;
using bench::shoot;

namespace {

// Drives the Flickr window against an in-process fake HTTP server and saves screenshots at three
// window sizes. main seeds the fake with four photos and three sets, writes a loopback config that
// points the app at the fake, and stores the granted tokens in flickr.ini before clearing them
// from the client. Each size pass shoots the start screen while the button still reads Connect,
// then a selected photo once its picture has loaded, then a status line filled by a very long
// refusal, and finally the whole screen with that line's tooltip showing.
const QString kKey = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kSecret = QStringLiteral("fedcba9876543210");

// A small landscape: sky, sea and a sun.
QByteArray picture(const QColor& sky, const QColor& sea) {
    QImage img(320, 240, QImage::Format_RGB32);
    QPainter p(&img);
    // The stops at 0.55 and 0.56 make a nearly hard horizon: on 240 rows the colour jumps from sky
    // to sea between row 132 and row 134.
    QLinearGradient g(0, 0, 0, 240);
    g.setColorAt(0, sky.lighter(140));
    g.setColorAt(0.55, sky);
    g.setColorAt(0.56, sea);
    g.setColorAt(1, sea.darker(160));
    p.fillRect(img.rect(), g);
    p.setBrush(QColor(255, 210, 90));
    p.setPen(Qt::NoPen);
    // The sun spans rows 46 to 114, so it sits wholly in the sky above the horizon at row 132.
    p.drawEllipse(QPoint(230, 80), 34, 34);
    p.end();
    return bench::encodedImage(img, "JPG");
}

}  // namespace

int main(int argc, char** argv) {
    chooseMediaBackend();
    if (argc < 2) {
        std::fprintf(stderr, "usage: flickr_shots OUT_FOLDER [STYLE_FILE]\n");
        return 2;
    }
    const QString out = bench::absoluteFolder(argv[1]);
    QTemporaryDir work;
    QApplication app(argc, argv);
    FakeHttpServer fake;
    FakeFlickr flickr(fake, kKey, kSecret);
    bench::writeLoopbackConfig(
        work.path(),
        QStringLiteral("[flickr]\nkey=%1\nbase_url=%2\ncallback_port=0\n").arg(kKey, fake.baseUrl().toString()).toUtf8());
    // The secret is the same kSecret the fake was built with, and it goes to the secret store
    // rather than into the config text.
    SecretStore::instance().write("flickr/secret", kSecret);
    QDir::setCurrent(work.path());

    // The photos vary in tag count (three, one, two, none), in comment count and in whether the
    // description is empty, so the shots show both full and empty lists.
    flickr.photos = {
        {"101", "Harbour at dawn", "Fishing boats leaving the old port", {"sea", "old town", "boats"}, true, 43.296482,
         5.36978, {{"ann", "Lovely light on the water"}, {"bob", "Which harbour is this?"}},
         picture(QColor(90, 150, 210), QColor(20, 70, 120)), {}},
        {"102", "Night market", "Lanterns over the stalls", {"market"}, false, 0, 0, {},
         picture(QColor(40, 30, 80), QColor(160, 90, 40)), {}},
        {"103", "Stone bridge", "", {"bridge", "river"}, true, 48.853, 2.3499, {{"cy", "Built in 1607"}},
         picture(QColor(150, 180, 200), QColor(60, 110, 80)), {}},
        {"104", "Lighthouse", "The lamp at dusk", {}, false, 0, 0, {}, picture(QColor(230, 140, 80), QColor(40, 60, 110)),
         {}}};
    flickr.sets = {{"721", "Summer trip", "Marseille and the coast", "101", {"101", "102", "104"}},
                   {"722", "Paris", "A weekend in town", "103", {"103"}},
                   {"723", "Family", "", "102", {"102"}}};
    // This is the same token pair that is put into t below, so the fake accepts the tokens the
    // client saves.
    flickr.grantAccess("72157-access-x", "asecretx");

    createAppWindows();
    if (argc > 2) bench::applyStyle(QString::fromLocal8Bit(argv[2]));
    TPrmptflickr1& w = *Prmptflickr1;
    Tokens t;
    t.accessToken = "72157-access-x";
    t.accessTokenSecret = "asecretx";
    t.extraData = "user_nsid=12345678%40N00&username=quill%20test";
    // The tokens are saved to flickr.ini and then cleared in memory, so the window opens
    // unconnected while the file holds a grant that the fake accepts.
    loadTokensFrom(*w.Flickr1, workingFolderFile("flickr.ini"));
    w.Flickr1->setTokens(t);
    w.Flickr1->saveTokens();
    w.Flickr1->setTokens({});

    // The first size is the window's own size; the other two are larger.
    for (QSize size : {QSize(737, 487), QSize(1000, 670), QSize(1100, 720)}) {
        const QString tag = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        w.show();
        w.resize(size);
        if (!QTest::qWaitForWindowExposed(&w)) std::fprintf(stderr, "not exposed\n");
        // The start screen is shot and Connect is clicked only if the button still reads Connect
        // when a pass begins.
        if (w.ConnectBtn->text() == "Connect") {
            shoot(w, out + "/flickr-" + tag + "-start.png");
            w.ConnectBtn->click();
        }
        // A fixed clock text keeps the shots identical from run to run.
        w.Label10->setText(QStringLiteral("12/17/2026 06:30:00"));
        w.ListVewSets->setCurrentRow(0);
        w.ListVewPhots->setCurrentRow(0);
        w.Edit3->setText(QStringLiteral("Marseille"));
        // Choosing a set and a photo starts the picture load; the wait gives up after 10000 ms.
        bench::waitUntil([&] { return !w.WebImage1->picture().isNull(); }, 10000);
        shoot(w, out + "/flickr-" + tag + "-photo.png");
        // A long refusal of Flickr's in the status line: cut to the line's width, the clock in place.
        flickr.refuse.insert("flickr.photosets.getList",
                             {105, QStringLiteral("The service is not available at the moment because of "
                                                  "scheduled maintenance of the photo servers. ")
                                       .repeated(20000)});
        w.GetSetBtn->click();
        // Clearing the refusals here means only this one getList click is refused.
        flickr.refuse.clear();
        shoot(w, out + "/flickr-" + tag + "-long-refusal.png");
        // The printed length shows how far the 1.96 million characters were cut down.
        std::fprintf(stdout, "%s status: %d characters, width %d\n", qPrintable(tag), int(w.Label11->text().size()),
                     w.width());
        // The tooltip of the status line holds the whole (capped) message: the screen with it showing.
        const QPoint at = w.Label11->mapToGlobal(QPoint(40, w.Label11->height() / 2));
        QHelpEvent tip(QEvent::ToolTip, QPoint(40, w.Label11->height() / 2), at);
        QCoreApplication::sendEvent(w.Label11, &tip);
        // The tooltip is its own top-level window, so after a 400 ms wait the whole screen is
        // grabbed rather than the window alone.
        QTest::qWait(400);
        bench::savePicture(w.screen()->grabWindow(0), out + "/flickr-" + tag + "-refusal-tooltip.png");
        // The tooltip is hidden so it does not carry over into the next size's shots.
        QToolTip::hideText();
    }
    w.hide();
    destroyAppWindows();
    return 0;
}
