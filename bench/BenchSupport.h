#pragma once
// What the hand-run drivers in this folder share: a private loopback-only configuration, the folders
// named on the command line, the styles, waiting and grabbing a window into a PNG.
#include <QByteArray>
#include <QString>
#include <QTest>

class QImage;
class QPixmap;
class QWidget;

namespace quillon::bench {

// Writes `folder`/Quillon.ini — [tethering] scope=loopback (no copy may broadcast on the LAN here),
// then `extra` — and points QUILLON_CONFIG at it and QUILLON_SECRETS at `folder`/secrets. Returns
// the file's path.
QString writeLoopbackConfig(const QString& folder, const QByteArray& extra = {});

// The folder named on the command line, made absolute (the drivers change the current folder
// afterwards) and created.
QString absoluteFolder(const char* arg);

// `image` in a file format ("PNG", "JPG"), as the bytes a file of it would hold.
QByteArray encodedImage(const QImage& image, const char* format, int quality = -1);

// Applies `file` from the program's styles folder (resources/Styles).
void applyStyle(const QString& file);

// Saves `picture` as `path` and prints the path when it was written.
void savePicture(const QPixmap& picture, const QString& path);

// Lets events run until `done()` holds or `ms` have passed (what is shot then shows what came).
template <typename Done>
void waitUntil(Done done, int ms = 5000) {
    (void)QTest::qWaitFor(done, ms);
}

// Shows `w` and waits until it is on screen (says so on stderr when it does not come).
void showOnScreen(QWidget& w);

// Lets `settleMs` of events run (layouts, pictures arriving), then saves a grab of `w` as `path`.
void shoot(QWidget& w, const QString& path, int settleMs = 150);

}  // namespace quillon::bench
