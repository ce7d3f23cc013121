// Screenshots of the LinkedIn and Facebook windows connected to fakes of the services' APIs on
// 127.0.0.1 with fixture data: before connecting, once connected with their lists filled, and the
// message a withdrawn operation gives.
//
// Usage: social_shots OUT_FOLDER [STYLE_FILE]   (run it under Xvfb)
#include "BenchSupport.h"

#include "app/AppWindows.h"
#include "platform/cloud/FacebookService.h"
#include "platform/cloud/LinkedInService.h"
#include "platform/ui/ErrorGuard.h"
#include "platform/ui/ItemListView.h"
#include "platform/ui/MediaPlayer.h"
#include "platform/ui/WebImage.h"
#include "sharing/PrmptLinkdIn.h"
#include "sharing/Prmptfacebk.h"
#include "support/FakeFacebookGraph.h"
#include "support/FakeLinkedIn.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

using namespace quillon;

namespace {

void shoot(QWidget& w, const QString& path) { bench::shoot(w, path, 400); }

// Clicks `button`, which shows a message box, and grabs the screen around the window while the box
// is open; then closes the box.
void shootMessage(QWidget& window, QPushButton* button, const QString& path) {
    // The timer is set before the click, because the click opens a modal box and does not return
    // until that box is closed. The capture of window by reference stays valid for the same
    // reason.
    QTimer::singleShot(600, [&window, path] {
        QWidget* box = QApplication::activeModalWidget();
        QRect r = window.frameGeometry();
        if (box) r = r.united(box->frameGeometry());
        // A 20-pixel margin on every side of the window, or of the window together with the box.
        r.adjust(-20, -20, 20, 20);
        // Grabs an area of the screen rather than a widget, so the window and the box appear
        // together.
        bench::savePicture(window.screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()), path);
        // Closing the box ends its modal loop and lets button->click() return. With no box open,
        // nothing is closed.
        if (box) box->close();
    });
    button->click();
}

void waitForPicture(WebImage* image) {
    bench::waitUntil([image] { return !image->picture().isNull(); }, 5000);
}

}  // namespace

int main(int argc, char** argv) {
    chooseMediaBackend();
    if (argc < 2) {
        std::fprintf(stderr, "usage: social_shots OUT_FOLDER [STYLE_FILE]\n");
        return 2;
    }
    // Not const, because a style puts the pictures in a subfolder of its own.
    QString out = bench::absoluteFolder(argv[1]);
    QTemporaryDir work;
    GuardedApplication app(argc, argv);
    QDir::setCurrent(work.path());
    if (argc > 2) {
        const QString style = QString::fromLocal8Bit(argv[2]);
        bench::applyStyle(style);
        // Takes the text before the first dot. "Dark.style" gives OUT/Dark, and
        // "styles/Dark.style" gives OUT/styles/Dark, which mkpath creates.
        out += "/" + style.section('.', 0, 0);
        QDir().mkpath(out);
    }

    FakeHttpServer fake;
    // Both services are pointed at the one fake server.
    bench::writeLoopbackConfig(
        work.path(),
        QStringLiteral("[linkedin]\nkey=client-123\nbase_url=%1\ndefault_link=https://quillon.example.invalid/news\n"
                       "default_image=https://quillon.example.invalid/logo.png\n"
                       "[facebook]\nkey=client-123\nbase_url=%1\ndefault_image=https://quillon.example.invalid/logo.png\n")
            .arg(fake.baseUrl().toString())
            .toUtf8());

    // The graph fake accepts only the token string that the Facebook window is given further down.
    FakeFacebookGraph graph{fake, [](const QString& t) { return t == "EAAB-shots"; }};
    FakeLinkedIn linkedin{fake, "AQV-shots"};
    graph.me.insert("gender", "female");
    // LinkedIn's profile picture is the graph's "me" picture, served by the graph fake.
    graph.pictures.insert("li", graph.pictures.value("me"));
    linkedin.userinfo["picture"] = graph.pictureUrl("li");
    linkedin.userinfo["name"] = "Marta Quill";

    const QString post = graph.addPost("Marta Quill", "Back from the coast, photos in the Summer album.", {},
                                       "2026-08-02T18:40:00+0000", {"Rui Costa", "Eva Mar", "Ana Lima"});
    graph.addComment(post, "Rui Costa", "Lovely light on the dunes!", "2026-08-02T19:05:00+0000");
    graph.addComment(post, "Eva Mar", "Which beach is this?", "2026-08-02T19:30:00+0000");
    graph.addPost("Marta Quill", "", "Marta Quill updated her cover photo.", "2026-07-28T09:12:00+0000", {"Eva Mar"});
    graph.addPost("Rui Costa", "Congratulations on the new job!", {}, "2026-07-20T12:00:00+0000");
    // Posts 4 to 12 have day 20 - i, zero-padded to two digits: i=4 gives 16 and i=12 gives 08.
    for (int i = 4; i <= 12; ++i)
        graph.addPost("Marta Quill", QStringLiteral("Note %1 from the garden").arg(i), {},
                      QStringLiteral("2026-07-%1T08:00:00+0000").arg(20 - i, 2, 10, QChar('0')));
    graph.addAlbum("Summer", "2026-08-02T18:00:00+0000", {"Beach", "Dunes", "", "Lighthouse"});
    graph.addAlbum("Garden", "2026-06-11T10:00:00+0000", {"Roses", "Pond"});
    graph.addAlbum("Profile Pictures", "2025-12-01T10:00:00+0000", {""});

    createAppWindows();

    // LinkedIn
    TPrmptLinkdIn1& li = *PrmptLinkdIn1;
    bench::showOnScreen(li);
    shoot(li, out + "/linkedin-1-not-connected.png");
    Tokens lt;
    lt.accessToken = "AQV-shots";
    li.LinkedIn1->setTokens(lt);
    // Calls the token handler directly after setting the tokens, instead of going through a
    // sign-in.
    li.LinkedIn1ReceivedAccessToken();
    li.pSearch->setCurrentIndex(0);
    li.DefProf->click();
    waitForPicture(li.CloudImage1);
    shoot(li, out + "/linkedin-2-profile.png");
    // The second search page must be showing before its button is clicked for the message.
    li.pSearch->setCurrentIndex(1);
    shootMessage(li, li.btPeopleSearch, out + "/linkedin-3-people-search-withdrawn.png");
    // Hidden so that it does not appear in the Facebook pictures.
    li.hide();

    // Facebook
    TPrmptFacebk1& fb = *PrmptFacebk1;
    bench::showOnScreen(fb);
    shoot(fb, out + "/facebook-1-not-connected.png");
    Tokens ft;
    ft.accessToken = "EAAB-shots";
    fb.Facebook1->setTokens(ft);
    fb.Facebook1ReceivedAccessToken();
    waitForPicture(fb.CloudImage1);
    waitForPicture(fb.CloudImage2);
    shoot(fb, out + "/facebook-2-connected.png");
    // waitForPicture only checks that a picture is present. If CloudImage2 still holds the earlier
    // picture, it returns at once, so the 100 ms wait runs first.
    fb.CloudListView1->setCurrentRow(0);
    fb.PageControl1->setCurrentIndex(1);
    fb.CloudListView3->setCurrentRow(1);
    QTest::qWait(100);
    waitForPicture(fb.CloudImage2);
    shoot(fb, out + "/facebook-3-comments-and-picture.png");
    fb.PageControl1->setCurrentIndex(0);
    // Back on the first page, where the upload button is.
    shootMessage(fb, fb.UploadImageBtn, out + "/facebook-4-upload-withdrawn.png");
    fb.hide();

    destroyAppWindows();
    return 0;
}
