// The two album pickers over sibling files written by our own engine: albums and photos as tiles,
// marking, the Select buttons, the result the photo windows read after the picker closed, and what
// happens with missing or damaged files.
#include "app/AppWindows.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/WindowShow.h"
#include "sharing/SelAlbumKS.h"
#include "sharing/SelAlbumLM.h"
#include "shell/HelpWin.h"
#include "shell/HistoryData.h"
#include "shell/QuillonM.h"
#include "shell/SiblingData.h"
#include "support/DataSetFiles.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAccessible>

#include <QFileInfo>
#include <QImage>
#include <QScopeGuard>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace quillon;

namespace {

// Writes a 120 by 90 solid picture in the given format whatever the name's extension, so
// "pics/raw" holds JPG bytes with no extension; parent folders are made first.
QString writePicture(const test::TempFolder& folder, const QString& name, const QString& format = "JPG") {
    QImage img(120, 90, QImage::Format_RGB32);
    img.fill(QColor(200, 120, 40));
    const QString path = folder.file(name);
    QDir().mkpath(QFileInfo(path).path());
    EXPECT_TRUE(img.save(path, format.toLatin1().constData()));
    return path;
}

// Writes a fresh data set with one record per row; field 0 is never set, and each row's strings
// fill fields 1, 2, … in order, so a short row leaves the later fields empty.
void writeFile(const QString& path, const QList<FieldDef>& defs, const QList<QStringList>& rows) {
    writeNewDataSet(path, defs, [&](ClientDataSet& ds) {
        for (const QStringList& row : rows) {
            ds.append();
            for (int i = 0; i < row.size(); ++i) ds.fields(i + 1).setAsString(row[i]);
            ds.post();
        }
    });
}

// Returns the captions of all tiles in the model's order, including tiles the filter hides.
QStringList captions(const AlbumPicker& p) {
    QStringList out;
    for (const Tile& t : p.TileList1->tiles()->tiles()) out << t.caption;
    return out;
}
// Returns the badges in the same order; a marked photo shows "Selected" here.
QStringList badges(const AlbumPicker& p) {
    QStringList out;
    for (const Tile& t : p.TileList1->tiles()->tiles()) out << t.badge;
    return out;
}
// Returns the captions of the picker's result, in its order.
QStringList chosenNames(const AlbumPicker& p) {
    QStringList out;
    for (const Tile& t : p.chosenPhotos()) out << t.caption;
    return out;
}
// Returns the row of the first tile with this caption; a missing caption records a failure and
// yields -1.
int tileNamed(const AlbumPicker& p, const QString& caption) {
    const int i = int(captions(p).indexOf(caption));
    EXPECT_GE(i, 0) << "no tile " << caption.toStdString();
    return i;
}
// Calls the click handler directly, so it also reaches tiles the filter hides.
void clickTile(AlbumPicker& p, const QString& caption) { p.TileList1TileClick(tileNamed(p, caption)); }
// A click as the user makes it, on the tile on screen.
void mouseClickTile(AlbumPicker& p, const QString& caption) {
    TileList* list = p.TileList1;
    // A tile that is not laid out, such as one the filter hides, has no valid rectangle.
    const QRect r = list->visualRect(list->tiles()->index(tileNamed(p, caption)));
    ASSERT_TRUE(r.isValid()) << caption.toStdString() << " is not on the page";
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
}

class AlbumPickers : public ::testing::Test {
protected:
    // Every window is created afresh, and the icon folder and the three file paths point into the
    // temporary folder before any picker is shown.
    void SetUp() override {
        createAppWindows();
        Quillon1->BMP_PATH = folder.path() + "/Bmps/";
        albumIcon = writeIcon("PhotoAlbum");
        backIcon = writeIcon("Arrow-up");
        Quillon1->LUMARET_PATH = folder.file("Downloads/Corvella.cds");
        Quillon1->KESTROVA_PATH = folder.file("Downloads/Tessamor.cds");
        Quillon1->KESTROVA2_PATH = folder.file("Downloads/TessamorDtl.cds");
        QDir().mkpath(folder.file("Downloads"));
        beach = writePicture(folder, "pics/beach.jpg");
        raw = writePicture(folder, "pics/raw");  // no extension
        stray = writePicture(folder, "pics/stray.jpg");
        stage = writePicture(folder, "pics/stage.jpg");
        lost = folder.file("pics/lost.png");  // never written
    }
    void TearDown() override {
        // The pickers and the help window are hidden before the windows are destroyed.
        for (QWidget* w : {static_cast<QWidget*>(SelAlbum1), static_cast<QWidget*>(SelAlbumF1),
                           static_cast<QWidget*>(HelpWin1)})
            if (w) w->hide();
        destroyAppWindows();
    }
    // Writes a 64 by 64 icon under BMP_PATH with ICON_TYPE as its suffix, in the format the suffix
    // names without its dot; when that format cannot be written, PNG bytes go under the same name.
    QString writeIcon(const QString& name) {
        const QString type = Quillon1->ICON_TYPE;
        const QString path = Quillon1->BMP_PATH + name + type;
        QDir().mkpath(Quillon1->BMP_PATH);
        QImage img(64, 64, QImage::Format_ARGB32);
        img.fill(Qt::darkCyan);
        if (!img.save(path, type.mid(1).toUpper().toLatin1().constData())) {
            EXPECT_TRUE(img.save(path, "PNG"));
        }
        return path;
    }
    // Two album records named "Summer", an apostrophe in a name, a record of another kind, a photo
    // whose file is missing, one without an extension and one without an album.
    void writeCorvella() {
        // The fields after the first are record type, name and description, then, for photos, the
        // picture path and the name of the photo's album; " A" marks an album and "DA" a photo.
        writeFile(Quillon1->LUMARET_PATH, corvellaFields(),
                  {{" A", "Summer", "Beach days"},
                   {" A", "Rock 'n' Roll", "Concerts"},
                   {" A", "Summer", "A second record of the same name"},
                   {"XX", "Hidden", "not an album"},
                   {"DA", "Beach", "On the sand", beach, "Summer"},
                   {"DA", "Lost", "Its file is gone", lost, "Summer"},
                   {"DA", "Raw", "No extension", raw, "Summer"},
                   {"DA", "Stray", "In no album", stray, ""},
                   {"DA", "Stage", "Front row", stage, "Rock 'n' Roll"},
                   {" A", "Zoo", ""}});
    }

    // The folder is declared first so that it exists when cwd switches into it, and it is removed
    // only after cwd is restored.
    test::TempFolder folder;
    test::ScopedWorkingFolder cwd{folder.path()};
    // Records the dialogs the code raises, which are read back with shown() and texts().
    ScopedScriptedDialogs dialogs;
    QString albumIcon, backIcon, beach, raw, stray, stage, lost;
};

}  // namespace

TEST_F(AlbumPickers, PhotoAlbumPickerShowsOneTilePerAlbumAndTheAlbumsPhotos) {
    writeCorvella();
    TSelAlbum1& p = *SelAlbum1;
    EXPECT_EQ(p.windowTitle(), "Select Photo Album from Lumaret");
    p.show();
    // A fresh showing starts as cancelled until something is selected.
    EXPECT_TRUE(p.CANCEL_FLG);
    // Albums are sorted by name, the two Summer records make one tile, and the XX record is left
    // out; Summer's notes come from its first record.
    EXPECT_EQ(captions(p), (QStringList{"Rock 'n' Roll", "Summer", "Zoo"}));
    const Tile& summer = p.TileList1->tile(1);
    EXPECT_EQ(summer.detailNotes, "Beach days");
    EXPECT_EQ(summer.badge, "");
    EXPECT_EQ(summer.dataString, "");
    EXPECT_EQ(summer.picturePath, albumIcon);
    EXPECT_EQ(p.SelectBtn->text(), "Select");
    EXPECT_FALSE(p.SelectBtn2->isVisible());
    // Album tiles are drawn on alice blue, badges on white, without the detail part.
    EXPECT_EQ(p.TileList1->lookOf(1).fill, QColor::fromRgba(0xFFF0F8FF));
    EXPECT_FALSE(p.TileList1->lookOf(1).detail);
    EXPECT_EQ(p.TileList1->lookOf(1).badgeFill, QColor(Qt::white));

    // Opening an album fills the label, remembers the album and switches the buttons to the photo
    // level.
    mouseClickTile(p, "Summer");
    EXPECT_EQ(p.Label2->text(), "Summer - Beach days");
    EXPECT_EQ(p.CURALBUM, "Summer");
    EXPECT_EQ(p.CURALBUM_DESC, "Beach days");
    EXPECT_EQ(p.SelectBtn->text(), "SelectAll");
    EXPECT_TRUE(p.SelectBtn2->isVisible());
    // A back tile "." comes first, then the album's photos in file order; Stray belongs to no
    // album and never appears.
    EXPECT_EQ(captions(p), (QStringList{".", "Beach", "Lost", "Raw"}));
    // Badges follow the path's extension: JPG for Beach, PNG for Lost even though its file is
    // missing, and none for Raw even though it holds JPG bytes.
    EXPECT_EQ(badges(p), (QStringList{"", "JPG", "PNG", ""}));
    const QList<Tile>& tiles = p.TileList1->tiles()->tiles();
    EXPECT_EQ(tiles[0].picturePath, backIcon);
    EXPECT_EQ(tiles[1].dataString, beach);
    EXPECT_EQ(tiles[1].picturePath, beach);
    EXPECT_EQ(tiles[1].detailNotes, "On the sand");
    EXPECT_EQ(tiles[2].dataString, "") << "a missing file gives no data string and no picture";
    EXPECT_EQ(tiles[2].picturePath, "");
    EXPECT_EQ(tiles[3].dataString, raw);
    // Photo tiles are not drawn in the album colour.
    EXPECT_NE(p.TileList1->lookOf(1).fill, QColor::fromRgba(0xFFF0F8FF));

    // The apostrophe is part of the name, nothing else.
    clickTile(p, ".");
    // The "." tile returns to the album level.
    EXPECT_EQ(captions(p), (QStringList{"Rock 'n' Roll", "Summer", "Zoo"}));
    EXPECT_EQ(p.CURALBUM, "Summer") << "kept when going back";
    clickTile(p, "Rock 'n' Roll");
    EXPECT_EQ(captions(p), (QStringList{".", "Stage"}));
    EXPECT_EQ(p.Label2->text(), "Rock 'n' Roll - Concerts");
    clickTile(p, ".");
    clickTile(p, "Zoo");
    // Zoo has no photos, so only the back tile shows.
    EXPECT_EQ(captions(p), (QStringList{"."}));
    EXPECT_TRUE(dialogs->shown().empty());
}

TEST_F(AlbumPickers, MarkedPhotosAreTheResultReadAfterTheModalShowReturns) {
    writeCorvella();
    TSelAlbum1& p = *SelAlbum1;
    // showModalFrom blocks until the picker closes, so the clicks run from the event loop once the
    // picker is showing.
    QTimer::singleShot(0, &p, [&] {
        mouseClickTile(p, "Summer");
        mouseClickTile(p, "Beach");
        mouseClickTile(p, "Lost");  // marked, but its file is missing
        p.SelectBtn2->click();
    });
    showModalFrom(&p, Quillon1);
    EXPECT_FALSE(p.isVisible());
    EXPECT_FALSE(p.CANCEL_FLG);
    EXPECT_EQ(p.CURALBUM, "Summer");
    // After the picker closes, the tiles of the last level are still there, with Lost marked too.
    EXPECT_EQ(badges(p), (QStringList{"", "Selected", "Selected", ""}));
    EXPECT_EQ(p.TileList1->selectedTiles(), (QList<int>{1, 2})) << "the marked tiles are shown selected";
    const QList<Tile> chosen = p.chosenPhotos();
    // Lost is marked but its file is missing, so only Beach is in the result.
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0].caption, "Beach");
    EXPECT_EQ(chosen[0].detailNotes, "On the sand");
    EXPECT_EQ(chosen[0].dataString, beach);
    EXPECT_FALSE(p.ClientDataSet1->active()) << "the file is open only while the picker shows";
}

TEST_F(AlbumPickers, ClicksMarkAndUnmarkPhotos) {
    writeCorvella();
    TSelAlbum1& p = *SelAlbum1;
    p.show();
    clickTile(p, "Summer");
    clickTile(p, "Beach");
    clickTile(p, "Lost");
    EXPECT_EQ(badges(p), (QStringList{"", "Selected", "Selected", ""}));
    // A second click on a marked photo unmarks it.
    clickTile(p, "Beach");
    clickTile(p, "Lost");
    EXPECT_EQ(badges(p), (QStringList{"", "JPG", "", ""})) << "unmarked: the badge comes from the data string";
    EXPECT_TRUE(p.TileList1->selectedTiles().isEmpty());
    // A tile without a badge behaves like an album: it opens the level of its name.
    clickTile(p, "Raw");
    EXPECT_EQ(p.CURALBUM, "Raw");
    EXPECT_EQ(p.Label2->text(), "Raw - No extension");
    EXPECT_EQ(captions(p), (QStringList{"."}));
}

TEST_F(AlbumPickers, TheKeyboardCursorStartsOnTheFirstTileAndReturnOpensOrMarksIt) {
    writeCorvella();
    TSelAlbum1& p = *SelAlbum1;
    QTimer::singleShot(0, &p, [&] {
        // An ASSERT leaves the lambda early; the guard then closes the picker, since otherwise
        // showModalFrom would never return.
        const auto closeOnFailure = qScopeGuard([&] {
            if (p.isVisible()) p.CloseBtn->click();
        });
        TileList* list = p.TileList1;
        p.activateWindow();
        QTest::qWaitForWindowActive(&p);
        ASSERT_TRUE(list->hasFocus());
        EXPECT_EQ(list->currentIndex().row(), 0) << "the cursor starts on the first tile";
        // Return opens the tile under the cursor, which is row 0, the first album by name.
        QTest::keyClick(list, Qt::Key_Return);
        EXPECT_EQ(p.CURALBUM, "Rock 'n' Roll");
        ASSERT_EQ(captions(p), (QStringList{".", "Stage"}));
        // On the new level the first arrow lands on the first tile, the next moves on.
        for (int expected : {0, 1}) {
            QTest::keyClick(list, Qt::Key_Right);
            EXPECT_EQ(list->currentIndex().row(), expected);
        }
        // Return on a photo marks it.
        QTest::keyClick(list, Qt::Key_Return);
        EXPECT_EQ(badges(p), (QStringList{"", "Selected"}));
        // As a screen reader meets the tiles: list items with their captions and selected state.
        QAccessibleInterface* tiles = QAccessible::queryAccessibleInterface(list);
        ASSERT_NE(tiles, nullptr);
        EXPECT_EQ(tiles->role(), QAccessible::List);
        struct Item { int row; const char* name; bool selected; };
        // Screen readers get a name for the back tile rather than its caption ".".
        for (const Item& i : {Item{0, "Back to the albums", false}, Item{1, "Stage", true}}) {
            QAccessibleInterface* item = tiles->child(i.row);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->role(), QAccessible::ListItem);
            EXPECT_EQ(item->text(QAccessible::Name), i.name);
            EXPECT_EQ(item->state().selected, i.selected) << i.name;
            EXPECT_EQ(tiles->indexOfChild(item), i.row);
        }
        // Its toggle action is a click: it unmarks the photo.
        tiles->child(1)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        EXPECT_EQ(badges(p), (QStringList{"", "JPG"}));
        // The cursor is still on Stage, so Return marks it again before Select.
        QTest::keyClick(list, Qt::Key_Return);
        p.SelectBtn2->click();
    });
    showModalFrom(&p, Quillon1);
    EXPECT_FALSE(p.CANCEL_FLG);
    const QList<Tile> chosen = p.chosenPhotos();
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0].caption, "Stage");
}

TEST_F(AlbumPickers, SelectButtonsAndClose) {
    writeCorvella();
    TSelAlbum1& p = *SelAlbum1;

    // "Select" before any album was ever opened is a cancel (the photos without an album stay out).
    p.show();
    p.SelectBtn->click();
    EXPECT_FALSE(p.isVisible());
    EXPECT_TRUE(p.CANCEL_FLG);
    EXPECT_TRUE(p.chosenPhotos().isEmpty());

    // SelectAll marks every photo and leaves the picker open; Close then cancels.
    p.show();
    clickTile(p, "Summer");
    // At the photo level the button reads SelectAll: it marks all three photos, Lost included, and
    // clears the cancelled state.
    p.SelectBtn->click();
    EXPECT_TRUE(p.isVisible());
    EXPECT_FALSE(p.CANCEL_FLG);
    EXPECT_EQ(badges(p), (QStringList{"", "Selected", "Selected", "Selected"}));
    EXPECT_EQ(p.TileList1->selectedTiles(), (QList<int>{1, 2, 3}));
    // Close cancels even after photos were marked.
    p.CloseBtn->click();
    EXPECT_FALSE(p.isVisible());
    EXPECT_TRUE(p.CANCEL_FLG);

    // SelectAll then the second Select: every photo whose file exists.
    p.show();
    // Rock 'n' Roll is opened and left again, so Summer is the album opened last.
    clickTile(p, "Rock 'n' Roll");
    clickTile(p, ".");
    clickTile(p, "Summer");
    p.SelectBtn->click();
    // Lost is marked but missing, so the result holds only Beach and Raw.
    p.SelectBtn2->click();
    EXPECT_FALSE(p.CANCEL_FLG);
    EXPECT_EQ(chosenNames(p), (QStringList{"Beach", "Raw"}));

    // At the album level, "Select" takes every photo of the album opened last, also in an earlier showing.
    p.show();
    clickTile(p, "Rock 'n' Roll");
    p.CloseBtn->click();
    // A new showing starts at the album level and cancelled, but CURALBUM is kept from before.
    p.show();
    EXPECT_TRUE(p.CANCEL_FLG);
    EXPECT_EQ(p.SelectBtn->text(), "Select");
    EXPECT_FALSE(p.SelectBtn2->isVisible());
    // Select here takes every photo of CURALBUM, with nothing marked in this showing.
    p.SelectBtn->click();
    EXPECT_FALSE(p.isVisible());
    EXPECT_FALSE(p.CANCEL_FLG);
    EXPECT_EQ(p.CURALBUM, "Rock 'n' Roll");
    EXPECT_EQ(chosenNames(p), (QStringList{"Stage"}));
    EXPECT_TRUE(dialogs->shown().empty());
}

TEST_F(AlbumPickers, TheFilterHidesTilesButTheResultKeepsThem) {
    writeCorvella();
    TSelAlbum1& p = *SelAlbum1;
    p.show();
    clickTile(p, "Summer");
    clickTile(p, "Beach");
    // Typing filters the tiles: only Raw stays shown, and the back tile is hidden too.
    QTest::keyClicks(p.TileList1, "RA");
    EXPECT_EQ(p.TileList1->shownCount(), 1);
    EXPECT_FALSE(p.TileList1->isTileHidden(tileNamed(p, "Raw")));
    EXPECT_TRUE(p.TileList1->isTileHidden(tileNamed(p, "Beach")));
    clickTile(p, "Raw");  // opens the level "Raw": the filter starts afresh
    EXPECT_EQ(p.TileList1->filterText(), "");
    clickTile(p, ".");
    clickTile(p, "Summer");
    // Beach ends up chosen, so reopening Summer dropped the earlier mark and this click marks it
    // afresh.
    clickTile(p, "Beach");
    QTest::keyClicks(p.TileList1, "los");
    // The filter "los" hides Beach, but the result still holds it.
    p.SelectBtn2->click();
    EXPECT_EQ(chosenNames(p), (QStringList{"Beach"}));
}

TEST_F(AlbumPickers, PositionsOutsideTheListRaiseAClearError) {
    writeCorvella();
    TSelAlbum1& p = *SelAlbum1;
    p.show();
    // -1 is ignored without a message; 7 is past the three album tiles and gives an error.
    emit p.TileList1->tileClicked(-1);
    EXPECT_TRUE(dialogs->shown().empty());
    emit p.TileList1->tileClicked(7);
    EXPECT_EQ(dialogs->texts("error"), (QStringList{"There is no tile at position 7: the list has 3 tile(s)."}));
    // The error leaves the level unchanged.
    EXPECT_EQ(captions(p), (QStringList{"Rock 'n' Roll", "Summer", "Zoo"}));
}

TEST_F(AlbumPickers, SiblingFilesAreOnlyCreatedWhenMissingAndNeverRewritten) {
    const QString path = Quillon1->LUMARET_PATH;
    TSelAlbum1& p = *SelAlbum1;
    // Each session shows the picker; when tiles show, it opens Summer, marks every photo with
    // SelectAll, and then closes.
    auto session = [&] {
        p.show();
        if (!captions(p).isEmpty()) {
            clickTile(p, "Summer");
            p.SelectBtn->click();
        }
        p.CloseBtn->click();
    };

    // Missing: no tiles, and an empty file of the right layout is left behind.
    session();
    EXPECT_TRUE(captions(p).isEmpty());
    ASSERT_TRUE(QFileInfo::exists(path));
    {
        ClientDataSet ds;
        ds.setFileName(path);
        ds.open();
        EXPECT_EQ(ds.recordCount(), 0);
        QStringList names;
        for (const FieldDef& f : ds.fieldDefs()) names << f.name;
        // This is the layout of the file the picker creates: eleven fields, with ID first.
        EXPECT_EQ(names, (QStringList{"ID", "RecordType", "Name", "Description", "Path", "LinkName", "Priority",
                                      "Type", "SearchWord", "Comments", "LastUpdated"}));
        ds.close();
    }

    // A readable file: used, never written.
    QFile::remove(path);
    writeCorvella();
    const QByteArray good = test::readFile(path);
    // Checking the bytes and the modification time together shows the file was never rewritten.
    const QDateTime goodTime = QFileInfo(path).lastModified();
    session();
    EXPECT_EQ(p.CURALBUM, "Summer");
    EXPECT_EQ(test::readFile(path), good);
    EXPECT_EQ(QFileInfo(path).lastModified(), goodTime);

    // Damaged files: no tiles (not even those of the last showing), no message, the bytes untouched.
    const QByteArray damaged[] = {QByteArray("not a data set at all"),
                                  QByteArray("SQLite format 3").append('\0').append(QByteArray(200, '\x7f')),
                                  good.left(good.size() / 2)};
    // The three damaged forms are plain text, a different file format's header with filler, and
    // the first half of a good file.
    for (const QByteArray& bytes : damaged) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        session();
        EXPECT_TRUE(captions(p).isEmpty());
        // The picker leaves each damaged file as it found it.
        EXPECT_EQ(test::readFile(path), bytes);
    }
    EXPECT_TRUE(dialogs->shown().empty());
}

TEST_F(AlbumPickers, HelpShowsThePickersTopic) {
    // Pairs each picker with the code it must leave in FROM_WIN for the help window.
    const struct {
        AlbumPicker* picker;
        const char* code;
    } cases[] = {{SelAlbum1, "LM"}, {SelAlbumF1, "KS"}};
    for (const auto& c : cases) {
        c.picker->show();
        c.picker->HelpBtn->click();
        // The help window records which picker asked.
        EXPECT_EQ(Quillon1->FROM_WIN, c.code);
        EXPECT_TRUE(HelpWin1->isVisible());
        HelpWin1->hide();
        c.picker->CloseBtn->click();
    }
}

// --- the file organiser's picker ---------------------------------------------------------------

namespace {
// Adds the file organiser's album file and its detail file on top of the shared setup.
class FileOrganiserPicker : public AlbumPickers {
protected:
    void writeTessamor() {
        // The fields after the first are group, album name and description; only the exact group
        // "Photo Albums" holds albums, so the "Documents" and "Photo albums" rows stay out.
        writeFile(Quillon1->KESTROVA_PATH, tessamorFields(),
                  {{"Photo Albums", "Holidays", "Trips away"},
                   {"Documents", "Taxes", "Not photos"},
                   {"Photo albums", "Lower case", "Not exactly the group"},
                   {"Photo Albums", "O'Neill's party", "Birthday"},
                   {"Photo Albums", "Holidays", "Second record"},
                   {"Photo Albums", "Empty", "No photos"}});
    }
    void writeDetails() {
        // The fields after the first are group, album, photo name, notes and path, so each row
        // names the group and album it belongs to.
        writeFile(Quillon1->KESTROVA2_PATH, tessamorDetailFields(),
                  {{"Photo Albums", "Holidays", "Lake", "At the lake", beach},
                   {"Photo Albums", "O'Neill's party", "Cake", "Candles", stage},
                   {"Documents", "Taxes", "Form", "", stray},
                   {"Photo Albums", "Holidays", "Hill", "", lost},
                   {"Photo albums", "Lower case", "Hidden", "", raw}});
    }
};
}  // namespace

TEST_F(FileOrganiserPicker, AlbumsOfThePhotoAlbumsGroupAndTheirPhotos) {
    writeTessamor();
    writeDetails();
    TSelAlbumF1& p = *SelAlbumF1;
    EXPECT_EQ(p.windowTitle(), "Select Photo Album from Kestrova");
    p.show();
    // Albums are sorted, Holidays appears once, and the other groups are left out.
    EXPECT_EQ(captions(p), (QStringList{"Empty", "Holidays", "O'Neill's party"}));
    EXPECT_EQ(p.TileList1->tile(1).detailNotes, "Trips away");
    EXPECT_EQ(p.TileList1->tile(1).picturePath, albumIcon);

    clickTile(p, "O'Neill's party");
    EXPECT_EQ(p.Label2->text(), "O'Neill's party - Birthday");
    EXPECT_EQ(p.CURALBUM_DESC, "Birthday");
    EXPECT_EQ(captions(p), (QStringList{".", "Cake"}));
    EXPECT_EQ(p.TileList1->tile(1).dataString, stage);
    clickTile(p, ".");
    clickTile(p, "Holidays");
    // Photos appear in file order; Hill's badge is PNG although its file is missing.
    EXPECT_EQ(captions(p), (QStringList{".", "Lake", "Hill"}));
    EXPECT_EQ(badges(p), (QStringList{"", "JPG", "PNG"}));
    // SelectAll then Select gives only Lake, whose file exists.
    p.SelectBtn->click();
    p.SelectBtn2->click();
    EXPECT_FALSE(p.CANCEL_FLG);
    EXPECT_EQ(chosenNames(p), (QStringList{"Lake"}));

    p.show();
    // Empty has no detail rows, so only the back tile shows.
    clickTile(p, "Empty");
    EXPECT_EQ(captions(p), (QStringList{"."}));
    p.CloseBtn->click();
    EXPECT_TRUE(p.CANCEL_FLG);
    EXPECT_TRUE(dialogs->shown().empty());
}

TEST_F(FileOrganiserPicker, TheAlbumPathNamingTheDetailFile) {
    writeDetails();
    // With the album path pointed at the detail file, albums come from its Photo Albums rows, one
    // per name.
    Quillon1->KESTROVA_PATH = Quillon1->KESTROVA2_PATH;
    TSelAlbumF1& p = *SelAlbumF1;
    const QByteArray before = test::readFile(Quillon1->KESTROVA2_PATH);
    p.show();
    EXPECT_EQ(captions(p), (QStringList{"Holidays", "O'Neill's party"}));
    EXPECT_EQ(p.TileList1->tile(0).detailNotes, "Lake") << "the first record's FileName";
    clickTile(p, "Holidays");
    EXPECT_EQ(captions(p), (QStringList{".", "Lake", "Hill"}));
    p.CloseBtn->click();
    // Showing and browsing left the detail file byte for byte as it was.
    EXPECT_EQ(test::readFile(Quillon1->KESTROVA2_PATH), before);
}

TEST_F(FileOrganiserPicker, AMissingDetailFileOpensEveryAlbumEmptyAndIsLeftEmpty) {
    writeTessamor();
    TSelAlbumF1& p = *SelAlbumF1;
    p.show();
    // Albums come from the main file alone, so they show without the detail file.
    EXPECT_EQ(captions(p), (QStringList{"Empty", "Holidays", "O'Neill's party"}));
    clickTile(p, "Holidays");
    EXPECT_EQ(captions(p), (QStringList{"."}));
    p.CloseBtn->click();
    // Opening an album created the detail file, empty and with the detail layout.
    ClientDataSet ds;
    ds.setFileName(Quillon1->KESTROVA2_PATH);
    ds.open();
    EXPECT_EQ(ds.recordCount(), 0);
    EXPECT_EQ(ds.fieldCount(), tessamorDetailFields().size());
    ds.close();
}

TEST_F(FileOrganiserPicker, ADamagedDetailFileGivesAClearErrorWhenAnAlbumOpens) {
    writeTessamor();
    QFile f(Quillon1->KESTROVA2_PATH);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("garbage");
    f.close();
    TSelAlbumF1& p = *SelAlbumF1;
    p.show();
    // The album level reads only the main file, so the damaged detail file causes no message yet.
    EXPECT_EQ(captions(p).size(), 3);
    EXPECT_TRUE(dialogs->shown().empty());
    // Tile 1 is Holidays, and opening it reads the detail file.
    emit p.TileList1->tileClicked(1);
    EXPECT_EQ(dialogs->texts("error"),
              (QStringList{"The album cannot be shown: the file TessamorDtl.cds could not be read."}));
    p.CloseBtn->click();
    // The damaged detail file is not rewritten.
    EXPECT_EQ(test::readFile(Quillon1->KESTROVA2_PATH), "garbage");
}
