// Start-up with a photo history of 10,000 rows whose pictures are 200 large JPEGs (4000x3000),
// reached through distinct paths so the rows seen at start are all different pictures.
// Measures: the main window shown with both photo lists filled, resident memory, the time until
// the thumbnails of the visible rows are decoded, and what a fast scroll through the list costs.
//
// Usage: startup_bench [work folder]   (the pictures are made once and kept there)
#include "BenchSupport.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/MediaPlayer.h"
#include "platform/ui/RowList.h"
#include "platform/ui/ThumbnailCache.h"
#include "shell/HistoryData.h"
#include "shell/QuillonM.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTextStream>

#include <cstdio>
#include <ctime>

using namespace quillon;

namespace {

long residentKb() {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

void makePictures(const QString& dir) {
    QDir().mkpath(dir + "/pics");
    for (int i = 0; i < 200; ++i) {
        const QString path = QString("%1/pics/p%2.jpg").arg(dir).arg(i, 3, 10, QChar('0'));
        if (QFile::exists(path)) continue;
        QImage img(4000, 3000, QImage::Format_RGB32);
        img.fill(QColor::fromHsv((i * 37) % 360, 200, 220));
        QPainter p(&img);
        p.setPen(QPen(Qt::black, 40));
        p.drawLine(0, 0, 4000, 3000);
        p.drawEllipse(QPoint(2000, 1500), 300 + i * 5, 300 + i * 5);
        p.end();
        img.save(path, "JPG", 85);
    }
    // 50 folders of links: 10,000 distinct paths over the 200 pictures.
    for (int d = 0; d < 50; ++d) {
        const QString sub = QString("%1/links/d%2").arg(dir).arg(d, 2, 10, QChar('0'));
        QDir().mkpath(sub);
        for (int i = 0; i < 200; ++i) {
            const QString name = QString("p%1.jpg").arg(i, 3, 10, QChar('0'));
            QFile::link(dir + "/pics/" + name, sub + "/" + name);
        }
    }
}

void makeHistory(const QString& dir) {
    const QString file = dir + "/root/Photos.cds";
    if (QFile::exists(file)) return;
    QDir().mkpath(dir + "/root");
    ClientDataSet ds;
    ds.setFileName(file);
    ds.setFieldDefs(photoHistoryFields());
    ds.createDataSet();
    for (int d = 0; d < 50; ++d) {
        for (int i = 0; i < 200; ++i) {
            ds.append();
            ds.fields(1).setAsString(QString("Photo %1-%2").arg(d).arg(i));
            ds.fields(3).setAsString(QString("%1/links/d%2/p%3.jpg").arg(dir).arg(d, 2, 10, QChar('0')).arg(i, 3, 10, QChar('0')));
            ds.fields(4).setAsString((i % 2) ? "S" : "R");
            ds.fields(5).setAsString("Google");
            ds.fields(6).setAsString("20240105090703");
            ds.post();
        }
    }
    ds.saveToFile();
    ds.close();
}

}  // namespace

int main(int argc, char** argv) {
    chooseMediaBackend();
    const QString dir = argc > 1 ? QString(argv[1]) : QDir::tempPath() + "/quillon-startup-bench";
    {
        QCoreApplication prep(argc, argv);
        makePictures(dir);
        makeHistory(dir);
    }
    // Never the user's own settings: this copy stays on this machine.
    bench::writeLoopbackConfig(dir + "/config");
    QDir::setCurrent(dir + "/root");
    QElapsedTimer clock;
    clock.start();
    QApplication app(argc, argv);
    const long rssBefore = residentKb();
    TQuillon1 w;
    w.show();
    QApplication::processEvents();
    const qint64 shownMs = clock.elapsed();
    const long rssShown = residentKb();

    // The thumbnails of the rows on screen.
    auto visibleReady = [&] {
        for (RowList* list : {w.ListBox1, w.ListBox2}) {
            for (int row = 0; row < list->count(); ++row) {
                const QRect r = list->visualRect(list->model()->index(row, 0));
                if (!r.isValid() || r.top() > list->viewport()->height()) break;
                if (r.bottom() < 0) continue;  // scrolled past
                const QString path = list->item(row).thumbnailPath;
                // Asked for as the list asks, so the question itself queues nothing that stays.
                if (!path.isEmpty() && ThumbnailCache::shared()->lookup(path, nullptr, list) == ThumbnailCache::State::Pending)
                    return false;
            }
        }
        return true;
    };
    while (!visibleReady() && clock.elapsed() < 20000) QApplication::processEvents(QEventLoop::AllEvents, 10);
    const qint64 thumbsMs = clock.elapsed();
    std::printf("rows: sent %d, received %d\n", w.ListBox1->count(), w.ListBox2->count());
    std::printf("window shown with both lists filled: %lld ms\n", (long long)shownMs);
    std::printf("visible thumbnails decoded: %lld ms (%lld ms after the window)\n", (long long)thumbsMs,
                (long long)(thumbsMs - shownMs));
    std::printf("decodes started: %d\n", ThumbnailCache::shared()->decodesStarted());
    std::printf("resident memory: %ld MB at start, %ld MB shown, %ld MB with thumbnails\n", rssBefore / 1024,
                rssShown / 1024, residentKb() / 1024);

    // A fast scroll: the sent list from top to bottom a page at a time, one step every 16 ms (as a
    // dragged scroll bar moves it), then the time until the rows where it stopped have thumbnails.
    ThumbnailCache* cache = ThumbnailCache::shared();
    cache->waitForIdle();
    const int decodesBefore = cache->decodesStarted();
    const std::clock_t cpuBefore = std::clock();
    QScrollBar* bar = w.ListBox1->verticalScrollBar();
    QElapsedTimer scroll;
    scroll.start();
    for (int v = 0; v < bar->maximum(); v += bar->pageStep()) {
        bar->setValue(v);
        QElapsedTimer step;
        step.start();
        while (step.elapsed() < 16) QApplication::processEvents(QEventLoop::AllEvents, 16);
    }
    bar->setValue(bar->maximum());
    const qint64 scrolledMs = scroll.elapsed();
    while (!visibleReady() && scroll.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 10);
    const qint64 lastScreenMs = scroll.elapsed() - scrolledMs;
    cache->waitForIdle();
    std::printf("fast scroll through %d rows in %lld ms: last screen's thumbnails %lld ms after it stopped; "
                "%d decodes, %.1f s of CPU for the scroll and all it queued\n",
                w.ListBox1->count(), (long long)scrolledMs, (long long)lastScreenMs,
                cache->decodesStarted() - decodesBefore, double(std::clock() - cpuBefore) / CLOCKS_PER_SEC);
    w.close();
    return 0;
}
