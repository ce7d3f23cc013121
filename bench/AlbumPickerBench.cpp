// The photo-album picker on a large album: 1,000 photo records naming 1,000 distinct paths (hard
// links to 50 camera-sized 4000x3000 JPEGs). Measures, with the file cache warm and each run on a
// fresh picker (so no picture is remembered from an earlier run):
//  - from the click on the album tile to the first page's pictures painted (median of 5 runs);
//  - each further page, from the page turn to its pictures painted (the slowest and the median);
//  - the peak resident memory of the process.
//
// Usage: album_picker_bench [FOLDER]   (default /tmp/quillon-album-bench; the JPEGs are kept there)
// Run offscreen: QT_QPA_PLATFORM=offscreen album_picker_bench
#include "BenchSupport.h"

#include "app/AppWindows.h"
#include "platform/ui/TileList.h"
#include "sharing/SelAlbumLM.h"
#include "shell/HistoryData.h"
#include "shell/QuillonM.h"
#include "shell/SiblingData.h"
#include "support/DataSetFiles.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <vector>

using namespace quillon;

namespace {

constexpr int kPictures = 50;
constexpr int kPhotos = 1000;
constexpr int kRuns = 5;

// A picture with detail everywhere (noise over gradients), so it compresses like a photograph.
void writeCameraJpeg(const QString& path, int seed) {
    QImage img(4000, 3000, QImage::Format_RGB32);
    QRandomGenerator rng(seed);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const int n = int(rng.bounded(20));
            line[x] = qRgb((x / 16 + seed * 37 + n) & 0xFF, (y / 12 + n) & 0xFF, ((x + y) / 24 + seed * 11 + n) & 0xFF);
        }
    }
    QPainter p(&img);
    QFont f = p.font();
    f.setPixelSize(600);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(img.rect(), Qt::AlignCenter, QString::number(seed));
    p.end();
    img.save(path, "JPG", 90);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Runs the event loop until every picture of the list's page is painted; returns the milliseconds.
double untilPainted(TileList* list, const QElapsedTimer& since, int limitMs = 20000) {
    while (list->picturesPaintedOnPage() < list->picturesOnPage()) {
        if (since.elapsed() > limitMs) {
            std::fprintf(stderr, "page %d: pictures not painted within %d ms (%d of %d)\n", list->currentPage(),
                         limitMs, list->picturesPaintedOnPage(), list->picturesOnPage());
            return -1;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return since.nsecsElapsed() / 1e6;
}

long peakRssMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Qt Multimedia's FFmpeg back end comes with it; the GStreamer one needs plugins that may be missing.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    QApplication app(argc, argv);
    const QString root = QDir(argc > 1 ? argv[1] : "/tmp/quillon-album-bench").absolutePath();
    const QString work = root + "/work";
    QDir(work).removeRecursively();
    QDir().mkpath(root + "/jpeg");
    QDir().mkpath(work + "/links");

    // Loopback-only settings for this run.
    quillon::bench::writeLoopbackConfig(work);

    QElapsedTimer clock;
    clock.start();
    QStringList jpegs;
    for (int i = 0; i < kPictures; ++i) {
        const QString path = root + QStringLiteral("/jpeg/camera%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
        if (!QFileInfo::exists(path)) writeCameraJpeg(path, i);
        jpegs << path;
    }
    qint64 bytes = 0;
    for (const QString& j : jpegs) bytes += QFileInfo(j).size();
    std::printf("%d JPEGs of 4000x3000, %.1f MB on average (%.1f s to make or find)\n", kPictures,
                bytes / 1e6 / kPictures, clock.elapsed() / 1000.0);

    QStringList links;
    for (int i = 0; i < kPhotos; ++i) {
        const QString link = work + QStringLiteral("/links/photo%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        if (::link(QFile::encodeName(jpegs[i % kPictures]).constData(), QFile::encodeName(link).constData()) != 0) {
            std::fprintf(stderr, "cannot link %s\n", qPrintable(link));
            return 1;
        }
        links << link;
    }
    const QString corvella = work + "/Corvella.cds";
    writeNewDataSet(corvella, corvellaFields(), [&](ClientDataSet& ds) {
        ds.append();
        ds.fields(corvella::RecordType).setAsString(corvella::kAlbumRecord);
        ds.fields(corvella::Name).setAsString("Big album");
        ds.fields(corvella::Description).setAsString("A thousand photos");
        ds.post();
        for (int i = 0; i < kPhotos; ++i) {
            ds.append();
            ds.fields(corvella::RecordType).setAsString(corvella::kPhotoRecord);
            ds.fields(corvella::Name).setAsString(QStringLiteral("Photo %1").arg(i));
            ds.fields(corvella::Description).setAsString("From the camera");
            ds.fields(corvella::Path).setAsString(links[i]);
            ds.fields(corvella::LinkName).setAsString("Big album");
            ds.post();
        }
    });
    // Warm the file cache: every JPEG read once.
    for (const QString& j : jpegs) {
        QFile f(j);
        f.open(QIODevice::ReadOnly);
        while (!f.read(1 << 20).isEmpty()) {
        }
    }

    QDir::setCurrent(work);
    createAppWindows();
    Quillon1->LUMARET_PATH = corvella;

    std::vector<double> firstPage, furtherPages, fill;
    int pages = 0;
    QSize box;
    for (int run = 0; run < kRuns; ++run) {
        auto* picker = new TSelAlbum1;  // a fresh picker: nothing decoded yet
        picker->show();
        if (!QTest::qWaitForWindowExposed(picker)) {
            std::fprintf(stderr, "the picker was not shown\n");
            return 1;
        }
        QTest::qWait(300);  // settled at its size
        TileList* list = picker->TileList1;
        const QRect album = list->visualRect(list->tiles()->index(0));

        QElapsedTimer t;
        t.start();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, album.center());
        fill.push_back(t.nsecsElapsed() / 1e6);  // the click handled: the album's 1,001 tiles are in the list
        if (list->count() != kPhotos + 1) {
            std::fprintf(stderr, "the album did not open (%d tiles)\n", list->count());
            return 1;
        }
        const double first = untilPainted(list, t);
        if (first < 0) return 1;
        firstPage.push_back(first);

        pages = list->pageCount();
        for (int page = 1; page < pages; ++page) {
            QElapsedTimer turn;
            turn.start();
            QTest::keyClick(list, Qt::Key_PageDown);
            const double ms = untilPainted(list, turn);
            if (ms < 0) return 1;
            furtherPages.push_back(ms);
        }
        std::printf("run %d: first page %.0f ms, %d further pages, slowest %.0f ms\n", run + 1, first, pages - 1,
                    *std::max_element(furtherPages.end() - (pages - 1), furtherPages.end()));
        box = list->pictureSize();
        picker->close();
        delete picker;
    }

    std::printf("\nalbum of %d photos (%d distinct paths), %d pages of %d tiles, picture box %dx%d\n", kPhotos,
                kPhotos, pages, TileList::kTilesPerPage, box.width(), box.height());
    std::printf("album tile click -> first page painted: median %.0f ms of %d runs (min %.0f, max %.0f)\n",
                median(firstPage), kRuns, *std::min_element(firstPage.begin(), firstPage.end()),
                *std::max_element(firstPage.begin(), firstPage.end()));
    std::printf("  of which the click itself (reading the album, 1,001 tiles): median %.0f ms\n", median(fill));
    std::printf("page turn -> pictures painted: median %.0f ms, slowest %.0f ms (%zu turns)\n", median(furtherPages),
                *std::max_element(furtherPages.begin(), furtherPages.end()), furtherPages.size());
    std::printf("peak resident memory: %ld MB\n", peakRssMb());
    double load[3] = {};
    if (getloadavg(load, 3) == 3) std::printf("load average at the end: %.1f %.1f %.1f (%d threads)\n", load[0], load[1], load[2], QThread::idealThreadCount());
    destroyAppWindows();
    return 0;
}
