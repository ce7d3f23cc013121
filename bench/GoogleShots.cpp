// Pictures of the Google Photos and YouTube windows, connected to fakes of the two services on
// 127.0.0.1 with sample albums, photos and videos, and of a video upload in progress (its body
// goes to youtube_upload_bench's sink, which reads it slowly).
//
// Usage: google_shots OUT_FOLDER SINK_PROGRAM [STYLE_FILE]   (run it under Xvfb)
#include "BenchSupport.h"

#include "app/AppWindows.h"
#include "platform/cloud/GoogleService.h"
#include "platform/cloud/TestBrowser.h"
#include "platform/secrets/SecretStore.h"
#include "platform/ui/ItemListView.h"
#include "platform/ui/MediaPlayer.h"
#include "platform/ui/ProgressWindow.h"
#include "platform/ui/WebImage.h"
#include "sharing/PrmptGoogle.h"
#include "sharing/PrmptUTube.h"
#include "shell/QuillonM.h"
#include "support/FakeCloudServices.h"
#include "support/FakeGoogleApis.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

using namespace quillon;

namespace {

// A picture with a colour wash and a caption, as JPEG bytes.
QByteArray picture(const QString& caption, QColor from, QColor to, QSize size = {640, 480}) {
    // Records screenshots of the Google Photos and YouTube windows and of a YouTube upload in
    // progress. main starts a sink process and reads the port it prints on its first line. Fakes
    // of the OAuth2 provider, Photos and YouTube run on one in-process server, accept only tokens
    // the provider issued, and send upload sessions to the sink. The windows are created only
    // after the fakes, the config and the secret exist. The Photos window is driven through album
    // and photo choice, then the YouTube window through video choice, then through a 48 MB upload
    // whose slow transfer lets timers grab the screen partway through and again while the answer
    // is awaited.
    QImage img(size, QImage::Format_RGB32);
    QPainter p(&img);
    // The gradient runs diagonally from the top-left corner to the bottom-right corner.
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    p.fillRect(img.rect(), g);
    p.setPen(Qt::white);
    QFont f = p.font();
    // The caption is a sixth of the image height: 80 px on the default 640 x 480, and 15 px on the
    // 120 x 90 thumbnails.
    f.setPixelSize(size.height() / 6);
    f.setBold(true);
    p.setFont(f);
    p.drawText(img.rect(), Qt::AlignCenter, caption);
    p.end();
    return bench::encodedImage(img, "JPG", 90);
}

// Every shot in this file goes through bench::shoot with 200 as its third argument, except the two
// progress-window shots, which pass 0.
void shoot(QWidget& w, const QString& path) { bench::shoot(w, path, 200); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: google_shots OUT_FOLDER SINK_PROGRAM [STYLE_FILE]\n");
        return 2;
    }
    chooseMediaBackend();
    QTemporaryDir work;
    QApplication app(argc, argv);
    const QString out = bench::absoluteFolder(argv[1]);
    QDir::setCurrent(work.path());

    // The upload's endpoint: a second process that takes 6 MB a second.
    QProcess sink;
    // The rate is 6 * 1024 * 1024 = 6,291,456 bytes a second, so the 48 MiB movie written below
    // takes about 8 s to send.
    sink.start(QString::fromLocal8Bit(argv[2]), {"--sink", QString::number(6 * 1024 * 1024)});
    // The first line the sink prints is its port; without it within 5 s the program exits with 1.
    if (!sink.waitForReadyRead(5000)) return 1;
    const QString sinkBase = "http://127.0.0.1:" + QString::fromLatin1(sink.readLine().trimmed());

    FakeHttpServer fake;
    FakeOAuth2Provider google{fake, FakeOAuth2Provider::Family::Google, "shots-client", "shots-secret"};
    FakeGooglePhotos photos{fake, {}};
    FakeYouTube youtube{fake, {}};
    // One predicate is shared by both fakes, so Photos and YouTube accept exactly the tokens the
    // provider has issued.
    const auto valid = [&](const QString& t) { return google.isValidAccessToken(t); };
    photos.acceptToken = valid;
    youtube.acceptToken = valid;
    // Upload sessions point at the sink, so video bodies bypass the fake server.
    youtube.sessionHost = sinkBase;
    bench::writeLoopbackConfig(work.path(), ("[google]\nkey=shots-client\ncallback_port=0\nphotos_callback_port=0\n"
                                             "youtube_callback_port=0\nbase_url=" + fake.baseUrl().toString() + "\n")
                                                .toUtf8());
    // The stored secret matches the client secret the fake provider was built with.
    SecretStore::instance().write("google/secret", "shots-secret");

    // Only this album gets items; one of its four has an empty title, and the other two albums
    // stay empty.
    const QString coast = photos.addAlbum("Coast walk 2026");
    photos.addItem(coast, "IMG_0412.jpg", "Harbour at dawn", picture("Dawn", QColor(30, 60, 140), QColor(250, 170, 90)));
    photos.addItem(coast, "IMG_0415.jpg", "", picture("Cliffs", QColor(60, 110, 60), QColor(200, 220, 160)));
    photos.addItem(coast, "IMG_0419.jpg", "Lighthouse", picture("Light", QColor(160, 20, 30), QColor(250, 240, 200)));
    photos.addItem(coast, "IMG_0423.jpg", "Fish market", picture("Market", QColor(20, 120, 130), QColor(240, 200, 60)));
    photos.addAlbum("Garden");
    photos.addAlbum("Family birthday");

    const char* titles[] = {"Garden tour", "Lighthouse timelapse", "Kitchen remodel", "Birthday song",
                            "Rain on the roof", "Drone over the bay", "Piano practice"};
    for (int i = 0; i < 7; ++i) {
        FakeVideo v;
        v.id = QStringLiteral("vid%1").arg(i + 1);
        v.title = titles[i];
        v.description = QStringLiteral("Filmed in spring, part %1").arg(i + 1);
        // The hour is the digit 1 followed by i, so i from 0 to 6 gives hours 10 to 16.
        v.publishedAt = QStringLiteral("2026-04-%1T1%2:30:00Z").arg(10 + i).arg(i);
        // Only the second video, vid2, is rated like.
        v.rating = i == 1 ? "like" : "none";
        // Hues step by 50 degrees, from 0 to 300, so each thumbnail has its own colour.
        v.thumbnail = picture(QString::number(i + 1), QColor::fromHsv(i * 50, 160, 120), QColor::fromHsv(i * 50, 60, 240),
                              {120, 90});
        youtube.videos.append(v);
    }

    ProgressDisplay& progress = ProgressDisplay::installDefault();
    test::TestBrowser browser;
    ScopedScriptedDialogs dialogs;
    createAppWindows();
    if (argc > 3) bench::applyStyle(QString::fromLocal8Bit(argv[3]));
    Quillon1->CHKLMUSE->setChecked(true);

    // Google Photos: the albums, an album opened, a photo chosen.
    TPrmptGoogle1& g = *PrmptGoogle1;
    bench::showOnScreen(g);
    g.PConnectBtn->click();
    bench::waitUntil([&] { return g.connected(); });
    g.PGetAlbBtn->click();
    g.ListVewAlbs->setCurrentRow(0);
    g.ListVewAlbsClick();
    g.ListVewPhots->setCurrentRow(2);
    bench::waitUntil([&] { return !g.CloudImage1->picture().isNull(); });
    g.Label10->setText(QDateTime::currentDateTime().toString("MM/dd/yyyy hh:mm:ss"));
    shoot(g, out + "/google-photos.png");
    g.resize(1000, 670);
    shoot(g, out + "/google-photos-1000x670.png");
    g.resize(1100, 700);
    shoot(g, out + "/google-photos-1100x700.png");
    g.hide();

    // YouTube: the first page, a video chosen with its picture and rating.
    TPrmptUTube1& y = *PrmptUTube1;
    bench::showOnScreen(y);
    y.ConnectBtn->click();
    bench::waitUntil([&] { return y.connected() && y.ListVewVideos->count() > 0; });
    y.ListVewVideos->setCurrentRow(1);
    bench::waitUntil([&] { return !y.CloudImage1->picture().isNull(); });
    y.Label5->setText(QDateTime::currentDateTime().toString("MM/dd/yyyy hh:mm:ss"));
    shoot(y, out + "/youtube.png");
    // The designed size is kept so it can be restored after the wide shot and after the upload.
    const QSize designed = y.size();
    y.resize(1100, 500);
    shoot(y, out + "/youtube-1100x500.png");
    y.resize(designed);

    // An upload in progress: the progress window over the YouTube window.
    const QString movie = work.filePath("spring-walk.mp4");
    {
        // 48 pieces of 1 MiB give 50,331,648 bytes of the letter v.
        QFile f(movie);
        f.open(QIODevice::WriteOnly);
        const QByteArray piece(1 << 20, 'v');
        for (int i = 0; i < 48; ++i) f.write(piece);
    }
    y.EdtTitle->setText("Spring walk");
    y.EdtDesc->setText("Along the coast path");
    dialogs->chooseFile(movie);
    // Fires during the Upload click below, about 3.5 s into an upload that the sink stretches to
    // about 8 s.
    QTimer::singleShot(3500, [&] {
        bench::savePicture(QGuiApplication::primaryScreen()->grabWindow(0), out + "/youtube-uploading.png");
        // Any visible dialog other than the YouTube window that overlaps it is taken as the
        // progress window; all of them are shot to one path, so the last one wins.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w != &y && w->inherits("QDialog") && w->geometry().intersects(y.geometry()))
                bench::shoot(*w, out + "/progress-window.png", 0);
    });
    // The step after the last byte, while the answer is awaited.
    QTimer finishing;
    finishing.setInterval(10);
    QObject::connect(&finishing, &QTimer::timeout, [&] {
        ProgressWindow* pw = progress.window();
        // Polls every 10 ms until the progress window shows its waiting text, then stops first so
        // it takes just one shot.
        if (!pw || !pw->isVisible() || !pw->TextLabel->text().startsWith("Waiting for YouTube")) return;
        finishing.stop();
        bench::savePicture(QGuiApplication::primaryScreen()->grabWindow(0), out + "/youtube-finishing.png");
        bench::shoot(*pw, out + "/progress-finishing.png", 0);
    });
    finishing.start();
    // The window is resized for the upload, so the mid-upload shots show it at 1000 x 670.
    y.resize(1000, 670);
    y.Upload->click();
    // Stopped here too, in case the waiting text never appeared.
    finishing.stop();
    y.resize(designed);
    y.Label5->setText(QDateTime::currentDateTime().toString("MM/dd/yyyy hh:mm:ss"));
    shoot(y, out + "/youtube-after-upload.png");
    std::printf("messages: %s\n", qPrintable(dialogs->texts("information").join(" | ")));
    std::printf("errors: %s\n", qPrintable(dialogs->texts("error").join(" | ")));

    y.hide();
    // The sink is killed and reaped before the windows are destroyed.
    sink.kill();
    sink.waitForFinished();
    destroyAppWindows();
    return 0;
}
