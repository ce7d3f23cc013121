// Screenshots of the two album pickers over the sample data (see sample_data): the album level, and
// an album's photos with two of them marked, at the pickers' own size and larger.
//
// Usage: picker_shots SAMPLE_FOLDER OUT_FOLDER [STYLE_FILE]   (run it under Xvfb, or offscreen)
#include "BenchSupport.h"

#include "app/AppWindows.h"
#include "platform/ui/MediaPlayer.h"
#include "platform/ui/TileList.h"
#include "sharing/SelAlbumKS.h"
#include "sharing/SelAlbumLM.h"
#include "shell/QuillonM.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <cstdio>

namespace {

// Polls until the number of pictures painted on the visible page reaches the number of pictures on
// it, with a limit of 10000 passed to waitUntil, then waits 100 ms more before the caller grabs
// the window.
void waitForPictures(quillon::TileList* list) {
    quillon::bench::waitUntil([list] { return list->picturesPaintedOnPage() >= list->picturesOnPage(); }, 10000);
    QTest::qWait(100);
}

// Finds the tile by a linear scan over the captions and returns the index of the first match, so a
// repeated caption always finds the earlier tile; returns -1 when no tile has that caption.
int tileNamed(const AlbumPicker& p, const QString& caption) {
    const auto& tiles = p.TileList1->tiles()->tiles();
    for (int i = 0; i < tiles.size(); ++i)
        if (tiles[i].caption == caption) return i;
    return -1;
}

// Clicks the centre of the tile's visual rectangle on the viewport, as a user would. When the
// caption is missing, it reports this on stderr and clicks nothing, so the caller still takes its
// picture.
void click(AlbumPicker& p, const QString& caption) {
    const int i = tileNamed(p, caption);
    if (i < 0) {
        std::fprintf(stderr, "no tile %s\n", qPrintable(caption));
        return;
    }
    const QRect r = p.TileList1->visualRect(p.TileList1->tiles()->index(i));
    QTest::mouseClick(p.TileList1->viewport(), Qt::LeftButton, {}, r.center());
}

void shoot(QWidget& w, const QString& path) { quillon::bench::shoot(w, path, 50); }

// Builds each file name from the picker name and size: "lumaret" at 640x480 gives
// lumaret-640x480-albums.png and lumaret-640x480-photos.png.
void shootPicker(AlbumPicker& p, const QString& out, const QString& name, const QString& album,
                 const QStringList& marked, QSize size) {
    const QString tag = QStringLiteral("%1-%2x%3").arg(name).arg(size.width()).arg(size.height());
    p.resize(size);
    quillon::bench::showOnScreen(p);
    QTest::qWait(300);
    p.Label1->setText(Quillon1->Label1->text());
    waitForPictures(p.TileList1);
    shoot(p, out + "/" + tag + "-albums.png");
    // The album is clicked before the marked captions so that its photos are among the tiles when
    // tileNamed looks for them.
    click(p, album);
    for (const QString& m : marked) click(p, m);
    waitForPictures(p.TileList1);
    shoot(p, out + "/" + tag + "-photos.png");
    // Closed after each size, because the loop in main shows the same picker again at the next
    // size.
    p.CloseBtn->click();
}

}  // namespace

int main(int argc, char** argv) {
    quillon::chooseMediaBackend();
    if (argc < 3) {
        std::fprintf(stderr, "usage: picker_shots SAMPLE_FOLDER OUT_FOLDER [STYLE_FILE]\n");
        return 2;
    }
    const QString sample = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const QString out = quillon::bench::absoluteFolder(argv[2]);
    // The config goes into the sample folder, which becomes the working folder before any window
    // is created.
    quillon::bench::writeLoopbackConfig(sample);
    QApplication app(argc, argv);
    QDir::setCurrent(sample);
    createAppWindows();
    if (argc > 3) quillon::bench::applyStyle(QString::fromLocal8Bit(argv[3]));

    // Two sizes times two pickers times two pictures gives eight files. The captions must match
    // the albums that sample_data writes into Corvella.cds and Tessamor.cds.
    for (QSize size : {QSize(640, 480), QSize(1000, 720)}) {
        shootPicker(*SelAlbum1, out, "lumaret", "Summer", {"Sand", "Lighthouse"}, size);
        shootPicker(*SelAlbumF1, out, "kestrova", "O'Neill's party", {"Cake"}, size);
    }
    destroyAppWindows();
    return 0;
}
