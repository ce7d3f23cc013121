// Writes a working folder with a few rows in every history file and the pictures they point at,
// the photo-album program's favourites (Corvella.cds) and the file organiser's albums
// (Tessamor.cds, TessamorDtl.cds) with their pictures, and options that point at those files,
// for trying the program by hand and for screenshots.
//
// Usage: sample_data FOLDER   (needs no display)
#include "BenchSupport.h"

#include "platform/data/ClientDataSet.h"
#include "shell/HistoryData.h"
#include "shell/SiblingData.h"
#include "shell/TextFunctions.h"
#include "support/DataSetFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>

using namespace quillon;

namespace {

// Draws a 640x480 picture in the given colour, with an ellipse 50% lighter in the middle and the
// name in white across it. It saves the picture as Pictures/NAME.jpg under dir and returns that
// path. The Pictures folder must already exist, and a repeated name overwrites the earlier file.
QString picture(const QString& dir, const QString& name, QColor colour) {
    QImage img(640, 480, QImage::Format_RGB32);
    img.fill(colour);
    QPainter p(&img);
    p.setBrush(colour.lighter(150));
    p.drawEllipse(QPoint(320, 240), 160, 120);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPointSize(36);
    p.setFont(f);
    p.drawText(img.rect(), Qt::AlignCenter, name);
    p.end();
    const QString path = dir + "/Pictures/" + name + ".jpg";
    img.save(path, "JPG");
    return path;
}


// The sibling programs' albums, each photo with a picture of its own (one file is missing on purpose).
void writeSiblingFiles(const QString& dir) {
    struct Photo { const char* name; const char* desc; QColor c; };
    struct Album { const char* name; const char* desc; QList<Photo> photos; };
    // Three albums with 9, 3 and 2 photos, which gives 14 photos.
    const QList<Album> favourites = {
        {"Summer", "Beach days by the sea",
         {{"Sand", "Morning on the beach", QColor(220, 190, 120)}, {"Harbour boats", "Boats at noon", QColor(40, 110, 170)},
          {"Lighthouse", "The old light", QColor(180, 60, 50)}, {"Dunes", "Windy dunes", QColor(200, 170, 90)},
          {"Sunset", "Last light", QColor(230, 110, 40)}, {"Shells", "Found on the shore", QColor(230, 210, 200)},
          {"Pier", "Long pier", QColor(100, 100, 110)}, {"Ice cream", "Two scoops", QColor(240, 160, 190)},
          {"Storm", "Clouds coming in", QColor(60, 70, 90)}}},
        {"Mountains", "Walks in the Alps",
         {{"Glacier", "Blue ice", QColor(120, 180, 220)}, {"Meadow", "Flowers", QColor(90, 160, 60)},
          {"Summit", "At the top", QColor(150, 150, 160)}}},
        {"Rock 'n' Roll", "Concerts of the year",
         {{"Stage", "Front row", QColor(120, 40, 140)}, {"Crowd", "Hands up", QColor(200, 60, 90)}}},
    };
    // For each album, writes one album record followed by its photo records. A photo's LinkName is
    // its album's name, and that ties the photo to the album. With the extra row there are 3 + 14
    // + 1 = 18 records.
    writeNewDataSet(dir + "/Corvella.cds", corvellaFields(), [&](ClientDataSet& ds) {
        auto record = [&](const QString& type, const QString& name, const QString& desc, const QString& path,
                          const QString& link) {
            ds.append();
            ds.fields(corvella::RecordType).setAsString(type);
            ds.fields(corvella::Name).setAsString(name);
            ds.fields(corvella::Description).setAsString(desc);
            ds.fields(corvella::Path).setAsString(path);
            ds.fields(corvella::LinkName).setAsString(link);
            // Every record gets the same fixed stamp.
            ds.fields(corvella::LastUpdated).setAsString("20261120143510");
            ds.post();
        };
        for (const Album& a : favourites) {
            // Album records have no path and no link.
            record(corvella::kAlbumRecord, a.name, a.desc, {}, {});
            for (const Photo& p : a.photos) record(corvella::kPhotoRecord, p.name, p.desc, picture(dir, p.name, p.c), a.name);
        }
        // The path is built, but picture() is never called for it, so no file exists at it.
        record(corvella::kPhotoRecord, "Lost", "Its file was moved away", dir + "/Pictures/Lost.jpg", "Summer");
    });

    // Two albums with 5 and 2 photos.
    const QList<Album> organised = {
        {"Holidays", "Trips away from home",
         {{"Lake", "At the lake", QColor(50, 120, 160)}, {"Hill", "Up the hill", QColor(80, 140, 70)},
          {"Camp", "Tents at night", QColor(40, 40, 70)}, {"Bridge", "Old stone bridge", QColor(140, 120, 100)},
          {"Market day", "Stalls in the square", QColor(190, 100, 60)}}},
        {"O'Neill's party", "Birthday in the garden",
         {{"Cake", "Candles", QColor(240, 200, 150)}, {"Garden", "Guests outside", QColor(70, 150, 70)}}},
    };
    // One group for each photo album, plus a group of a different kind, so the file holds more
    // than photo albums.
    writeNewDataSet(dir + "/Tessamor.cds", tessamorFields(), [&](ClientDataSet& ds) {
        auto group = [&](const QString& kind, const QString& name, const QString& desc) {
            ds.append();
            ds.fields(tessamor::Group).setAsString(kind);
            ds.fields(tessamor::GroupName).setAsString(name);
            ds.fields(tessamor::GroupDesc).setAsString(desc);
            ds.fields(tessamor::DateCreated).setAsString("11/20/2026");
            ds.post();
        };
        for (const Album& a : organised) group(tessamor::kPhotoAlbums, a.name, a.desc);
        group("Documents", "Taxes", "Not a photo album");
    });
    // Seven detail rows. Group and GroupName tie each row to its group in Tessamor.cds, so these
    // names must match the ones written above. The pictures are drawn again here.
    writeNewDataSet(dir + "/TessamorDtl.cds", tessamorDetailFields(), [&](ClientDataSet& ds) {
        for (const Album& a : organised) {
            for (const Photo& p : a.photos) {
                ds.append();
                ds.fields(tessamordtl::Group).setAsString(tessamor::kPhotoAlbums);
                ds.fields(tessamordtl::GroupName).setAsString(a.name);
                ds.fields(tessamordtl::FileName).setAsString(p.name);
                ds.fields(tessamordtl::FileDesc).setAsString(p.desc);
                ds.fields(tessamordtl::FilePath).setAsString(picture(dir, p.name, p.c));
                ds.fields(tessamordtl::DateCreated).setAsString("11/20/2026");
                ds.post();
            }
        }
    });

    // Options that point the pickers at these files.
    writeNewDataSet(dir + "/Options.cds", optionsFields(), [&](ClientDataSet& ds) {
        // A single options row. It names both album files and turns both pickers on.
        ds.append();
        ds.fieldByName("LumaretPath").setAsString(dir + "/Corvella.cds");
        ds.fieldByName("KestrovaPath").setAsString(dir + "/Tessamor.cds");
        ds.fieldByName("UseLumaret").setAsBoolean(true);
        ds.fieldByName("UseKestrova").setAsBoolean(true);
        ds.post();
    });
}

}  // namespace

int main(int argc, char** argv) {
    // Drawing the pictures needs no screen: run without a display unless told otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Text is drawn on the images, and fonts need a QGuiApplication, so the app is created before
    // anything is drawn.
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: sample_data FOLDER\n");
        return 2;
    }
    const QString dir = QDir(argv[1]).absolutePath();
    // Creates both the folder and its Pictures subfolder, which picture() saves into.
    QDir().mkpath(dir + "/Pictures");
    // The same moment goes into every history row, both as flopDate text and as a date-time field.
    const QDateTime when(QDate(2026, 11, 20), QTime(14, 35, 10));

    // Five rows with codes S and R. The two rows in "City" name an album that Corvella.cds does
    // not contain.
    writeNewDataSet(dir + "/Photos.cds", photoHistoryFields(), [&](ClientDataSet& ds) {
        struct P { const char* name; QColor c; const char* code; const char* src; const char* album; };
        const P rows[] = {{"Beach", QColor(30, 120, 200), "S", "Google", "Summer"},
                          {"Alps", QColor(60, 140, 80), "S", "flickr", "Mountains"},
                          {"Harbour", QColor(200, 120, 40), "S", "Google", "Summer"},
                          {"Market", QColor(160, 40, 90), "R", "Google", "City"},
                          {"Old Town", QColor(90, 90, 160), "R", "flickr", "City"}};
        for (const P& r : rows) {
            ds.append();
            ds.fields(1).setAsString(r.name);
            ds.fields(2).setAsString(QString("A photo of the ") + r.name);
            ds.fields(3).setAsString(picture(dir, r.name, r.c));
            ds.fields(4).setAsString(r.code);
            ds.fields(5).setAsString(r.src);
            ds.fields(6).setAsString(flopDate(when));
            ds.fields(9).setAsString(r.album);
            ds.fields(12).setAsString("N");
            ds.fields(13).setAsDateTime(when);
            ds.post();
        }
    });
    // The video paths point into a Videos folder that nothing here creates, and no video files are
    // written.
    writeNewDataSet(dir + "/MMedia.cds", mediaHistoryFields(), [&](ClientDataSet& ds) {
        for (const char* name : {"Birthday", "Garden tour", "Concert"}) {
            ds.append();
            ds.fields(1).setAsString(name);
            ds.fields(2).setAsString("Family video");
            ds.fields(3).setAsString(dir + "/Videos/" + name + ".mp4");
            ds.fields(4).setAsString("S");
            ds.fields(5).setAsString(flopDate(when));
            ds.fields(6).setAsString("Good");
            ds.fields(7).setAsString("");
            ds.fields(8).setAsDateTime(when);
            ds.post();
        }
    });
    // Each row's day string is written to fields 2 and 3 alike.
    writeNewDataSet(dir + "/Calndr.cds", calendarHistoryFields(), [&](ClientDataSet& ds) {
        struct E { const char* name; const char* day; const char* beg; const char* end; const char* code; const char* text; };
        const E rows[] = {{"Dentist", "2026112000", "09:15:00 AM", "09:45:00 AM", "S", "Check-up with Dr. Lane."},
                          {"Team lunch", "2026112000", "12:00:00 PM", "01:30:00 PM", "S", "At the corner bistro."},
                          {"Night train", "2026112100", "00:15:00 AM", "01:00:00 AM", "R", "Handed to Dunmorel."}};
        for (const E& e : rows) {
            ds.append();
            ds.fields(1).setAsString(e.name);
            ds.fields(2).setAsString(e.day);
            ds.fields(3).setAsString(e.day);
            ds.fields(4).setAsString(e.beg);
            ds.fields(5).setAsString(e.end);
            ds.fields(6).setAsBoolean(false);
            ds.fields(7).setAsString("default");
            ds.fields(8).setAsString(e.text);
            ds.fields(9).setAsString("ann@example.org");
            ds.fields(10).setAsString(e.code);
            ds.fields(11).setAsString(flopDate(when));
            ds.fields(12).setAsDateTime(when);
            ds.post();
        }
    });
    // The blank phone and blank mail in two of the rows leave those fields empty. Each row gets a
    // 120x120 solid-colour PNG, stored as bytes.
    writeNewDataSet(dir + "/Contacts.cds", contactHistoryFields(), [&](ClientDataSet& ds) {
        struct C { const char* title; const char* city; const char* phone; const char* mail; const char* code; QColor c; };
        const C rows[] = {{"Ann Lee", "Paris", "555-0101", "ann@example.org", "S", QColor(200, 80, 80)},
                          {"Bob Stone", "Leeds", "", "bob@example.org", "S", QColor(80, 160, 80)},
                          {"Carla Diaz", "Lyon", "555-0199", "", "R", QColor(80, 80, 200)}};
        for (const C& r : rows) {
            ds.append();
            ds.fields(1).setAsString(r.title);
            ds.fields(5).setAsString(r.city);
            ds.fields(6).setAsString("75001");
            ds.fields(7).setAsString(r.phone);
            ds.fields(9).setAsString(r.mail);
            QImage img(120, 120, QImage::Format_RGB32);
            img.fill(r.c);
            ds.fields(13).setAsBytes(bench::encodedImage(img, "PNG"));
            ds.fields(16).setAsString(r.code);
            ds.fields(17).setAsString("Google Contacts");
            ds.fields(19).setAsString(flopDate(when));
            ds.post();
        }
    });
    // Runs last, after the Pictures folder exists.
    writeSiblingFiles(dir);
    std::printf("sample data written to %s\n", qPrintable(dir));
    return 0;
}
