// The main window at the sizes users have, in the shipped styles: nothing cut, overlapping or
// unreadable; keyboard and screen-reader use of the history tabs and the options.
#include "app/AppWindows.h"
#include "mail/EMailAddr.h"
#include "pim/PrmptGCalndr.h"
#include "pim/PrmptLivCalndr.h"
#include "pim/SelContct.h"
#include "sharing/Prmptflickr.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/ColourEdit.h"
#include "platform/ui/Dialogs.h"
#include "support/FakeMediaPlayer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ItemListView.h"
#include "platform/ui/PageView.h"
#include "platform/ui/Planner.h"
#include "platform/ui/RowList.h"
#include "platform/ui/StatusLabel.h"
#include "platform/ui/ButtonRow.h"
#include "platform/ui/StyleManager.h"
#include "platform/ui/TileList.h"
#include "shell/HistoryData.h"
#include "shell/LayoutRules.h"
#include "shell/QuillonM.h"
#include "support/TestSupport.h"
#include "support/WholeTexts.h"
#include "support/ScriptedDialogs.h"
#include "support/DataSetFiles.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHash>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTableView>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QStandardItemModel>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolTip>

using namespace quillon;

namespace {

// --- readability --------------------------------------------------------------------------------

double luminance(QColor c) {
    // Turns an sRGB colour into relative luminance: each channel is linearised (a small linear
    // segment near black, a 2.4 power curve above it) and weighted toward green. The result runs
    // from 0 for black to 1 for white.
    auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

// Contrast ratio of two colours, symmetric in its arguments and ranging from 1 (equal luminance)
// to 21. For example, white on black gives (1 + 0.05) / (0 + 0.05) = 21. The 0.05 offset keeps the
// ratio finite when one colour is black.
double contrast(QColor a, QColor b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The commonest colour of an area (its background) and the strongest contrast any pixel there
// makes with it (its text or lines).
struct AreaColours {
    // The most frequent opaque colour in the area. It stays an invalid QColor when the clipped
    // area is empty.
    QColor background;
    // Starts at 1, the lowest possible ratio, so an area of a single colour reports 1.
    double strongest = 1.0;
};
// Makes two passes over a histogram of the area's colours: the first finds the most frequent
// colour, the second measures every other colour against it.
AreaColours coloursIn(const QImage& image, QRect area) {
    // Clipping to the image keeps pixel() from reading outside it, so a rectangle that spills over
    // the edge is simply cut down.
    area &= image.rect();
    // Alpha is forced to opaque before counting, so pixels that differ only in transparency count
    // as one colour.
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) ++counts[image.pixel(x, y) | 0xFF000000];
    AreaColours out;
    int most = 0;
    // The comparison is strictly greater, so when counts tie, whichever colour the hash yields
    // first becomes the background. QHash order is unspecified.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) most = it.value(), out.background = QColor::fromRgb(it.key());
    // Every distinct colour is tested, including anti-aliased edge pixels, so one sharp pixel is
    // enough to raise the result.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        out.strongest = std::max(out.strongest, contrast(out.background, QColor::fromRgb(it.key())));
    return out;
}

// Style files are read from a Styles folder beside the test executable, not from the working
// folder that the fixture moves to a temporary one.
QString stylesDir() { return QCoreApplication::applicationDirPath() + "/Styles/"; }

// Used as stands by the scroll-bar and column tests; the other tests spell out the same six names
// inline.
const QStringList kShippedStyles = {"Air.Style", "Light.Style", "Dark.style", "Jet.Style", "CoralCrystal.Style",
                                    "Blend.Style"};

// How many pixels of each line of `area` stand out from the area's ground (its drawn marks), top
// to bottom, lines without any left out.
QList<int> markedPixelsPerLine(const QImage& image, QRect area) {
    // Clipped the same way coloursIn clips, so the ground and the scanned lines come from the same
    // rectangle.
    area &= image.rect();
    // The ground is the area's most frequent colour, so the arrow must cover less than the
    // button's fill for this to work.
    const QColor ground = coloursIn(image, area).background;
    QList<int> lines;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        int marked = 0;
        for (int x = area.left(); x <= area.right(); ++x)
            if (contrast(ground, QColor::fromRgb(image.pixel(x, y))) >= 2.0) ++marked;
        // Blank lines are dropped, so the list's indices are not y offsets: first() is the topmost
        // marked line and last() the bottom one.
        if (marked > 0) lines << marked;
    }
    return lines;
}

// Clears the application-wide style sheet on destruction, so a style applied in one test does not
// carry into the next.
struct StyleReset {
    ~StyleReset() { qApp->setStyleSheet({}); }
};

// --- main window ----------------------------------------------------------------------------------

QByteArray pngOf(QColor colour, QSize size) { return solidPicture(colour, size, "PNG", QImage::Format_ARGB32); }

// Each test gets a fresh temporary folder as working directory, holding a photo history and a
// contact history, with scripted dialogs and a fake media player in place.
struct LayoutFixture : ::testing::Test {
    test::TempFolder folder;
    // Declared after folder so it is built from a folder that already exists; members are
    // initialised in declaration order.
    test::ScopedWorkingFolder cwd{folder.path()};
    ScopedScriptedDialogs dialogs;
    // Destroyed before dialogs, cwd and folder, because members are destroyed in reverse order.
    StyleReset styleReset;
    // Copied before the constructor body replaces the factory, so the destructor can put it back.
    std::function<MediaPlayer*(QObject*)> savedFactory = TQuillon1::mediaPlayerFactory;

    LayoutFixture() {
        // Every main window built during the test gets a FakeMediaPlayer instead of whatever the
        // factory held before.
        TQuillon1::mediaPlayerFactory = [](QObject* parent) { return new FakeMediaPlayer(parent); };
        const QString picture = folder.write("pics/a.png", pngOf(Qt::darkGreen, {64, 48}));
        // A path with a 40-character folder and a 60-character file name, made through folder.file
        // rather than folder.write. It exercises the path label's room, not picture loading.
        const QString longPath = folder.file(QString("pics/") + QString(40, 'x') + "/" + QString(60, 'y') + ".jpg");
        // Three photo rows: Beach and Alps share the real picture and code "S", and the long-path
        // row has "R". The same long description and date go on every row.
        writeNewDataSet(folder.file("Photos.cds"), photoHistoryFields(), [&](ClientDataSet& ds) {
            for (const auto& [name, path, code] : {std::tuple{"Beach", picture, "S"}, {"Far", longPath, "R"},
                                                   std::tuple{"Alps", picture, "S"}}) {
                ds.append();
                ds.fields(1).setAsString(name);
                ds.fields(2).setAsString("A long description of the photo that goes on");
                ds.fields(3).setAsString(path);
                ds.fields(4).setAsString(code);
                ds.fields(5).setAsString("Google");
                ds.fields(6).setAsString("20240105090703");
                ds.fields(9).setAsString("Holiday");
                ds.post();
            }
        });
        writeNewDataSet(folder.file("Contacts.cds"), contactHistoryFields(), [&](ClientDataSet& ds) {
            // "Ann Lee" appears twice with different codes ("R" and "S"), so lists filtered by
            // code can each show her.
            for (const auto& [title, code] : {std::pair{"Ann Lee", "R"}, {"Ann Lee", "S"}, {"Bob Stone", "S"}}) {
                ds.append();
                ds.fields(1).setAsString(title);
                ds.fields(5).setAsString("Paris");
                // The picture is 137 pixels wide, the same image width that the contact layout
                // rule is tested with below.
                ds.fields(13).setAsBytes(pngOf(Qt::blue, {137, 139}));
                ds.fields(16).setAsString(code);
                ds.post();
            }
        });
    }
    // Puts back whatever factory was installed before this test.
    ~LayoutFixture() override { TQuillon1::mediaPlayerFactory = savedFactory; }

    // Waits until the window is really exposed and then flushes events, so later geometry reads
    // see the laid-out sizes.
    static void show(TQuillon1& w, QSize size) {
        w.resize(size);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        QApplication::processEvents();
    }
    // Processing events after switching tabs lets the page in front resize to the current window
    // before it is measured.
    static void bringUp(TQuillon1& w, QWidget* tab) {
        w.TabControl1->setCurrentWidget(tab);
        QApplication::processEvents();
    }
    // Every shown control of `panel` lies wholly inside it.
    static void expectInside(QWidget* panel) {
        SCOPED_TRACE(panel->objectName().toStdString());
        // Only direct children are checked, because child geometry is relative to this panel;
        // grandchildren are covered when their own panel is passed in.
        for (QWidget* child : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // Hidden controls and unnamed helpers are skipped, so only the form's named controls
            // have to fit.
            if (child->isHidden() || child->objectName().isEmpty()) continue;
            EXPECT_TRUE(panel->rect().contains(child->geometry()))
                << child->objectName().toStdString() << " at " << child->x() << "," << child->y() << " "
                << child->width() << "x" << child->height() << " in " << panel->width() << "x" << panel->height();
        }
    }
};

}  // namespace

// The split functions return a details width and a panel width that always add up to the room
// given.
TEST(LayoutRules, PanelsAlongTheRightEdgeKeepTheirDesignedWidthWhileThereIsRoom) {
    struct Case { int room; int planner; int mail; };
    // The window's design width (1172) leaves 903 for them; its default (1000) 731.
    const Case cases[] = {{903, 426, 486}, {1331, 426, 486}, {731, 271, 413}, {500, 150, 360}, {100, 100, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        const SplitLayout cal = calendarSplit(c.room);
        EXPECT_EQ(cal.panel, c.planner);
        // The split never loses or adds pixels: whatever the panel does not take goes to the
        // details side.
        EXPECT_EQ(cal.details + cal.panel, c.room);
        const SplitLayout mail = contactSplit(c.room);
        EXPECT_EQ(mail.panel, c.mail);
        EXPECT_EQ(mail.details + mail.panel, c.room);
    }
}

// buttonRowWidths takes each text's needed width, each designed width, the room and the gap
// between buttons.
TEST(LayoutRules, AButtonRowGivesEachTextItsRoomFirst) {
    struct Case { int room; std::vector<int> widths; };
    // Texts needing 40, 56, 116 and 46; designed 60, 60, 110, 60 with gaps of 4.
    const Case cases[] = {{320, {60, 60, 116, 60}},   // the designed widths, and the wider text whole
                          {308, {60, 60, 116, 60}},
                          {280, {45, 57, 116, 49}},   // the rest shared by what each lacks of its design
                          {270, {40, 56, 116, 46}},   // exactly the texts
                          {200, {40, 56, 116, 46}}};  // too narrow: the texts stay whole
    // Worked for 280: the minimum is 258 of text plus 3 gaps of 4, which is 270, leaving 10 spare.
    // The shortfalls from design are 20, 4, 0 and 14 (38 in all), giving shares of 5, 1, 0 and 3
    // rounded down, so 45, 57, 116 and 49. At 308, 296 + 12 reaches the design exactly, and 320
    // adds nothing beyond it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        EXPECT_EQ(buttonRowWidths({40, 56, 116, 46}, {60, 60, 110, 60}, c.room, 4), c.widths);
    }
}

TEST(LayoutRules, DetailsStayInsideTheirPanels) {
    // The code and date of a photo stand right of the album, under the path line.
    const PhotoDetailLayout photo = photoDetailLayout(919, 120, 8, 62, 18);
    // The code column's x comes straight from the rule for a 919-wide panel.
    EXPECT_EQ(photo.codeX, 610);
    EXPECT_EQ(photo.codeY, 62);
    // The date sits one line (18) under the code line at 62, so 62 + 18 = 80.
    EXPECT_EQ(photo.dateY, 80);
    // The panel is 120 high and the date starts at 80, so 120 - 80 = 40 is what is left. With a
    // 200-high panel the full 48 fits.
    EXPECT_EQ(photo.dateHeight, 40);  // 48 designed, cut to the panel
    EXPECT_EQ(photoDetailLayout(919, 200, 8, 62, 18).dateHeight, 48);

    // The contact picture (137 wide) ends 8 inside the panel at every width; the mail panel's
    // fields and the zip check box end inside it too.
    for (int panel11 : {318, 420, 841}) {
        SCOPED_TRACE(panel11);
        // The same arguments are used at every panel width, so only panel11 changes the image
        // position.
        const ContactPanelLayout c = contactPanelLayout(panel11, 8, 137, 319, 22, 25, 486, 582, 96, 340);
        // Holds at 318, 420 and 841 alike: the picture's right edge always ends 8 in from the
        // panel's edge.
        EXPECT_EQ(c.imageX + 137, panel11 - 8);
        EXPECT_EQ(c.imageX, 8 + c.labelWidth + 15);
    }
    // Expected field width and zip check box placement at three mail panel widths.
    struct Mail { int width; int field; int chkX; int chkWidth; };
    // At 486 the box ends at 436, inside 478. At 413 it ends at 405 and at 300 at 292, both
    // exactly on the 8-pixel margin, so the box moves left and then narrows.
    const Mail mails[] = {{486, 335, 96, 340}, {413, 309, 65, 340}, {300, 196, 8, 284}};
    for (const Mail& m : mails) {
        SCOPED_TRACE(m.width);
        const ContactPanelLayout c = contactPanelLayout(420, 8, 137, 319, 22, 25, m.width, 582, 96, 340);
        EXPECT_EQ(c.fieldWidth, m.field);
        EXPECT_EQ(c.chkZipX, m.chkX);
        EXPECT_EQ(c.chkZipWidth, m.chkWidth);
        // The check box never crosses the mail panel's 8-pixel right margin.
        EXPECT_LE(c.chkZipX + c.chkZipWidth, m.width - 8);
        // 396 + 186 = 582, the height passed in, so the grid fills down to that edge at every mail
        // width.
        EXPECT_EQ(c.gridY, 396);
        EXPECT_EQ(c.gridHeight, 186);
    }
}

// Runs the main window through small, large and small again, so growing and shrinking are both
// checked on every tab.
TEST_F(LayoutFixture, NothingIsCutAtEitherSizeAndEveryPageFollowsAResizeMadeElsewhere) {
    TQuillon1 w;
    // Returning to 1000x670 last checks that the pages shrink back, not only that they grow.
    for (QSize size : {QSize(1000, 670), QSize(1600, 1000), QSize(1000, 670)}) {
        SCOPED_TRACE(QString("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        // After the first pass, the resize happens while Options is in front, so the other pages
        // must pick up the new size when they are brought up later.
        if (w.isVisible()) {
            bringUp(w, w.TabOptions);  // resized while another tab is in front
            w.resize(size);
            QApplication::processEvents();
        } else {
            show(w, size);
        }
        // Clicking the first photo fills the detail labels; the long path is on the second row.
        bringUp(w, w.TabPhotos);
        w.ListBox2->setSelectedRow(0);
        emit w.ListBox2->itemClicked(0);
        expectInside(w.Panel5);
        // A long path is never written over by the code.
        EXPECT_FALSE(w.Label5->geometry().intersects(w.Label7->geometry()));
        EXPECT_FALSE(w.Label7->geometry().intersects(w.Label8->geometry()));

        bringUp(w, w.TabMedia);
        // The slider tracks its panel, keeping a fixed 90 pixels free at every width.
        EXPECT_EQ(w.TrackBar1->width(), w.Panel9->width() - 90);
        expectInside(w.Panel9);

        bringUp(w, w.TabCalendar);
        // The planner and Panel8 together make up the room the split rule divides, so the planner
        // must match calendarSplit for that room.
        const int plannerRoom = w.Panel8->width() + w.Planner1->width();
        EXPECT_EQ(w.Planner1->width(), calendarSplit(plannerRoom).panel);
        // Only at 1172 or wider does the window leave the room for the designed 426.
        if (size.width() >= 1172) {
            EXPECT_EQ(w.Planner1->width(), 426);
        }
        // The memo keeps at least 150 pixels even at the small size.
        EXPECT_GE(w.Memo1->width(), 150);

        bringUp(w, w.TabContacts);
        // Selecting a row in both contact lists fills the panels, including the picture, before
        // they are measured.
        for (RowList* list : {w.ListBox8, w.ListBox9}) {
            list->setSelectedRow(0);
            emit list->itemClicked(0);
        }
        EXPECT_TRUE(w.Image2->isVisible());
        expectInside(w.Panel11);
        expectInside(w.Panel12);
        // The mail panel keeps its designed 486 only when the window is wide enough.
        if (size.width() >= 1172) {
            EXPECT_EQ(w.Panel12->width(), 486);
        }
    }
}

// Applies each shipped style in turn to one shown window and measures contrast from grabbed
// pixels, not from palette values alone.
TEST_F(LayoutFixture, EveryShippedStyleKeepsRowsHeadersCheckBoxesAndSlidersReadable) {
    TQuillon1 w;
    show(w, {1000, 670});
    const QStringList styles = {"Air.Style", "Light.Style", "Dark.style", "Jet.Style", "CoralCrystal.Style",
                                "Blend.Style"};
    for (const QString& style : styles) {
        SCOPED_TRACE(style.toStdString());
        ASSERT_TRUE(applyStyleFile(stylesDir() + style));
        // Without this, a tab that restores the saved style when brought up could replace the
        // style under test.
        w.STYLE_NAME = style;  // as saved: the Photos and Options tabs bring back the saved style
        QApplication::processEvents();

        bringUp(w, w.TabPhotos);
        w.ListBox1->setSelectedRow(0);
        // Repainting synchronously makes the grab show the new selection and style rather than a
        // stale frame.
        w.ListBox1->viewport()->repaint();
        const QImage rows = w.ListBox1->viewport()->grab().toImage();
        for (int row : {0, 1}) {
            SCOPED_TRACE(row == 0 ? "selected row" : "plain row");
            const QRect r = w.ListBox1->visualRect(w.ListBox1->rows()->index(row));
            // Row 0 is the selected row and row 1 a plain one, so both the highlight and the
            // normal colours are measured. The 32-pixel left inset keeps the measured area to the
            // label part of the row.
            EXPECT_GE(coloursIn(rows, r.adjusted(32, 0, 0, 0)).strongest, 4.5);  // the label's text
        }

        bringUp(w, w.TabMedia);
        w.ListBox4->viewport()->repaint();
        const QRect header = w.ListBox4->visualRect(w.ListBox4->rows()->index(0));
        EXPECT_GE(coloursIn(w.ListBox4->viewport()->grab().toImage(), header).strongest, 4.5)
            << "the MultiMedia Received header";
        for (QSlider* slider : {w.TrackBar1, w.TrackBar2}) {
            SCOPED_TRACE(slider->objectName().toStdString());
            const QImage img = slider->grab().toImage();
            // Uses 3.0 rather than 4.5, because the slider is a shape rather than text.
            EXPECT_GE(coloursIn(img, img.rect()).strongest, 3.0) << "the slider stands out from its panel";
        }

        // Every button shown on every tab, and in the address book, has room for its whole text
        // inside its padding.
        for (QWidget* tab : {w.TabPhotos, w.TabMedia, w.TabCalendar, w.TabContacts, w.TabOptions}) {
            bringUp(w, tab);
            test::expectButtonTextsWhole(w);
        }
        {
            // The address book is built, shown and destroyed inside this block, once per style.
            TEMailAddr1 book;
            book.show();
            QApplication::processEvents();
            test::expectButtonTextsWhole(book);
        }

        // A tile's caption stands on the tile's own pale fill, also where the style's text is light.
        TileList tiles;
        tiles.resize(400, 300);
        tiles.addTile({"Harbour boats", "notes", {}, {}, {}});
        tiles.show();
        QApplication::processEvents();
        const QRect tile = tiles.visualRect(tiles.tiles()->index(0));
        const QImage tileImage = tiles.viewport()->grab().toImage();
        // Only the lower half of the tile, 6 pixels in from the sides and bottom, is measured, so
        // the caption area decides the result.
        EXPECT_GE(coloursIn(tileImage, tile.adjusted(6, tile.height() / 2, -6, -6)).strongest, 4.5) << "a tile's caption";

        bringUp(w, w.TabOptions);
        // Unchecked is the hardest case: an empty box has only its outline to stand out.
        w.CHKLMUSE->setChecked(false);
        QStyleOptionButton opt;
        opt.initFrom(w.CHKLMUSE);
        // The indicator rectangle comes from the current style, so it follows each style's own box
        // placement.
        const QRect box = w.CHKLMUSE->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, w.CHKLMUSE);
        // Widened by 2 on each side, so the box outline and the colour around it are both inside
        // the area.
        EXPECT_GE(coloursIn(w.CHKLMUSE->grab().toImage(), box.adjusted(-2, -2, 2, 2)).strongest, 3.0)
            << "an unchecked check box can be seen";
        // The caption area starts 2 pixels right of the indicator and runs to the widget's right
        // edge.
        EXPECT_GE(coloursIn(w.CHKLMUSE->grab().toImage(), w.CHKLMUSE->rect().adjusted(box.right() + 2, 0, 0, 0))
                      .strongest,
                  4.5)
            << "its caption";
        // The four colour fields, measured 3 pixels inside their edges so the frame does not count
        // as text.
        for (ColourEdit* colour : {w.Edit36, w.Edit37, w.Edit38, w.Edit39}) {
            const QImage img = colour->grab().toImage();
            EXPECT_GE(coloursIn(img, img.rect().adjusted(3, 3, -3, -3)).strongest, 4.5)
                << colour->objectName().toStdString() << " shows its colour as readable text";
        }
    }
}

// Checks every application window except the main one, whose tabs the previous test covers.
TEST_F(LayoutFixture, EveryWindowKeepsItsButtonTextsWholeInEveryShippedStyle) {
    createAppWindows();
    // The guard destroys the windows even when an ASSERT returns from the test early.
    const auto destroy = qScopeGuard([] { destroyAppWindows(); });
    for (const QString style : {"Air.Style", "Light.Style", "Dark.style", "Jet.Style", "CoralCrystal.Style",
                                 "Blend.Style"}) {
        SCOPED_TRACE(style.toStdString());
        ASSERT_TRUE(applyStyleFile(stylesDir() + style));
        for (QWidget* window : appWindows()) {
            if (window == Quillon1) continue;  // its tabs are checked above
            SCOPED_TRACE(window->objectName().toStdString());
            window->show();
            QApplication::processEvents();
            // Each window is shown before the check and hidden after it, so windows are laid out
            // in the current style one at a time.
            test::expectButtonTextsWhole(*window);
            window->hide();
        }
    }
}

// Every item view in every window is checked in two ways: through its palette colours, and, for
// two filled views, through pixels actually drawn.
TEST_F(LayoutFixture, EveryListAndGridOfEveryWindowIsReadableInEveryShippedStyle) {
    createAppWindows();
    const auto destroy = qScopeGuard([] { destroyAppWindows(); });
    // Rows in the two lists users met unreadable: the contact picker's and the address book's grid.
    QStandardItemModel addresses(4, 2);
    for (int r = 0; r < 4; ++r) {
        addresses.setItem(r, 0, new QStandardItem(QString("Name %1").arg(r)));
        addresses.setItem(r, 1, new QStandardItem(QString("name%1@example.org").arg(r)));
    }
    // Only these two views get rows, so only they get the pixel check; the rest are checked
    // through their palettes.
    const QList<QAbstractItemView*> filled = {SelContct1->ListBox1, EMailAddr1->Grid1};

    for (const QString style : {"Air.Style", "Light.Style", "Dark.style", "Jet.Style", "CoralCrystal.Style",
                                 "Blend.Style"}) {
        SCOPED_TRACE(style.toStdString());
        ASSERT_TRUE(applyStyleFile(stylesDir() + style));
        int views = 0;
        for (QWidget* window : appWindows()) {
            window->show();
            QApplication::processEvents();
            // Adds the names once per style, since the window is shown again for each style.
            if (window == SelContct1) SelContct1->ListBox1->addItems({"Ann Lee", "Bob Stone", "Cy Young", "Di Prince"});
            if (window == EMailAddr1) EMailAddr1->Grid1->setModel(&addresses);
            // findChildren is recursive, so this also reaches header views and the pop-up views of
            // combo boxes.
            for (QAbstractItemView* view : window->findChildren<QAbstractItemView*>()) {
                if (qobject_cast<TileList*>(view)) continue;  // tiles draw on their own pale fill (above)
                if (auto* header = qobject_cast<QHeaderView*>(view)) {
                    // A shown header with titles: its titles stand out from its sections.
                    if (!header->isVisible() || !header->model() || header->count() == 0 ||
                        header->model()->headerData(0, header->orientation()).toString().isEmpty())
                        continue;
                    SCOPED_TRACE((window->objectName() + "/header of " + header->parentWidget()->objectName()).toStdString());
                    const QImage image = header->grab().toImage();
                    // The section under x = 2 is the one actually drawn at the left, whatever the
                    // logical order of columns.
                    const int first = header->logicalIndexAt(2);
                    ASSERT_GE(first, 0);
                    // Covers the full height of the grabbed header, so the title and the section
                    // fill are both in the area.
                    const QRect section(header->sectionViewportPosition(first), 0, header->sectionSize(first),
                                        image.height());
                    EXPECT_GE(coloursIn(image, section).strongest, 4.5) << "the column titles";
                    continue;
                }
                // Only named views count toward the total below.
                if (view->objectName().isEmpty()) continue;      // a combo box's pop-up
                SCOPED_TRACE((window->objectName() + "/" + view->objectName()).toStdString());
                ++views;
                const QPalette p = view->palette();
                // The palette checks cover every named view, including empty ones whose rows are
                // never drawn.
                EXPECT_GE(contrast(p.color(QPalette::Text), p.color(QPalette::Base)), 4.5) << "rows";
                EXPECT_GE(contrast(p.color(QPalette::Text), p.color(QPalette::AlternateBase)), 4.5)
                    << "alternate rows";
                EXPECT_GE(contrast(p.color(QPalette::HighlightedText), p.color(QPalette::Highlight)), 4.5)
                    << "the selected row";
                // Only the two filled views get the pixel check, since other views may have no
                // rows to draw.
                if (!filled.contains(view)) continue;
                // As drawn: the second row takes the alternate colour.
                view->viewport()->repaint();
                const QImage image = view->viewport()->grab().toImage();
                for (int row : {0, 1}) {
                    SCOPED_TRACE(row);
                    QRect r;
                    // Joining every column's rectangle gives the whole row, so text in any column
                    // counts.
                    for (int column = 0; column < view->model()->columnCount(); ++column)
                        r |= view->visualRect(view->model()->index(row, column));
                    ASSERT_FALSE(r.isEmpty());
                    // 2 pixels are trimmed from each side to keep grid lines at the row's edges
                    // out of the measured area.
                    EXPECT_GE(coloursIn(image, r.adjusted(2, 0, -2, 0)).strongest, 4.5) << "the row's text";
                }
            }
            window->hide();
        }
        // Guards against the loop checking nothing: more than 40 named views must have been found
        // in each style.
        EXPECT_GT(views, 40);
    }
}

// Loads a one-link page in each style and reads the link's colour from the document's character
// formats.
TEST_F(LayoutFixture, PageLinksTakeTheStylesLinkColourAndCanBeRead) {
    const QString page = folder.write("page.html", "<p>Hello <a href=\"https://example.org/\">the offer</a></p>");
    for (const QString style : {"Air.Style", "Light.Style", "Dark.style", "Jet.Style", "CoralCrystal.Style",
                                 "Blend.Style"}) {
        SCOPED_TRACE(style.toStdString());
        ASSERT_TRUE(applyStyleFile(stylesDir() + style));
        PageView view;
        view.setFile(page);
        view.show();
        QApplication::processEvents();
        QColor link;
        // Walks every fragment of every block; the colour kept is the one from the last anchor
        // fragment found.
        for (QTextBlock b = view.browser()->document()->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isAnchor()) link = it.fragment().charFormat().foreground().color();
        // The colour stays invalid if no fragment was an anchor.
        ASSERT_TRUE(link.isValid()) << "the page has its link";
        const QColor ground = view.browser()->palette().color(QPalette::Base);
        // Measured against the browser's Base colour, the ground the page is drawn on.
        EXPECT_GE(contrast(link, ground), 4.5) << link.name().toStdString() << " on " << ground.name().toStdString();
        // The colour in the document must be the same one the browser reports as its link colour.
        EXPECT_EQ(link, view.browser()->linkColour());
    }
}

// Moving the selection with the keyboard must update the detail labels and the chosen file, not
// only the highlight.
TEST_F(LayoutFixture, ArrowKeysShowTheRowTheyChoose) {
    TQuillon1 w;
    show(w, {1000, 670});
    bringUp(w, w.TabPhotos);
    w.ListBox1->setFocus();
    w.ListBox1->setSelectedRow(0);
    QStringList shown;
    // Down from row 0 selects row 1, then Up goes back to row 0, so both directions are covered.
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up}) {
        QTest::keyClick(w.ListBox1, key);
        const int row = w.ListBox1->selectedRow();
        ASSERT_EQ(row, key == Qt::Key_Down ? 1 : 0);
        // A row's label is the Label3 text with the "Google - " prefix added; the photos' service
        // field is "Google".
        EXPECT_EQ("Google - " + w.Label3->text(), w.ListBox1->item(row).label) << "the details show the chosen row";
        // The row's tag and the main window's picture file name must agree.
        EXPECT_EQ(w.PICTFILENAME, w.ListBox1->item(row).tag);
        shown << w.Label3->text();
    }
    // The two rows show different text, so the label really changed between the key presses.
    EXPECT_NE(shown[0], shown[1]);

    bringUp(w, w.TabContacts);
    w.ListBox9->setFocus();
    w.ListBox9->setSelectedRow(0);
    QTest::keyClick(w.ListBox9, Qt::Key_Down);
    // From the first row, Down must show "Bob Stone" in Label32.
    EXPECT_EQ(w.Label32->text(), "Bob Stone");
}

// Walks every named widget of the main window and checks the name that the accessibility interface
// reports.
TEST_F(LayoutFixture, ScreenReadersHearLabelsByTheirTextAndOtherControlsByAName) {
    TQuillon1 w;
    show(w, {1000, 670});
    w.Label3->setText("Beach");
    int checked = 0;
    for (QWidget* widget : w.findChildren<QWidget*>()) {
        // Names starting with "qt_" belong to Qt's own helper widgets.
        if (widget->objectName().isEmpty() || widget->objectName().startsWith("qt_")) continue;  // Qt's own parts
        const QString name = widget->objectName();
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(a, nullptr) << name.toStdString();
        const QString heard = a->text(QAccessible::Name);
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            // A label must not carry an explicit accessible name, so what is heard is always its
            // current text.
            EXPECT_TRUE(widget->accessibleName().isEmpty()) << name.toStdString();
            EXPECT_EQ(heard, label->text()) << name.toStdString();
            ++checked;
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget); button && !button->text().isEmpty()) {
            EXPECT_EQ(heard, button->text()) << name.toStdString();
        } else if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QAbstractItemView*>(widget) ||
                   qobject_cast<QAbstractSlider*>(widget) || qobject_cast<QTextEdit*>(widget) ||
                   qobject_cast<QAbstractSpinBox*>(widget)) {
            // A colour field is exempt from the non-empty name rule.
            if (qobject_cast<ColourEdit*>(widget)) continue;  // its text says what it is
            EXPECT_FALSE(heard.isEmpty()) << name.toStdString() << " has no name a screen reader could say";
        }
    }
    // More than 30 labels must have been checked, so the loop cannot pass by finding none.
    EXPECT_GT(checked, 30);
    // A field with a caption is named by it.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(w.Edit6)->text(QAccessible::Name), w.Label38->text());
    // Label3 was set to "Beach" above, so its spoken name follows a text set at run time.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(w.Label3)->text(QAccessible::Name), "Beach");
}

// Waits for the start-up notice, then checks in every style that it is shown uncut with room to
// spare.
TEST_F(LayoutFixture, TheStartUpNoticeFitsTheStatusBarInEveryShippedStyle) {
    TQuillon1 w;
    show(w, {1000, 670});
    auto* status = qobject_cast<StatusLabel*>(w.Label2);
    ASSERT_NE(status, nullptr);
    // Waits up to 5 seconds for the notice, which contains "password="; on failure the label's
    // current text is printed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Label2->text().contains("password="); }, 5000))
        << w.Label2->text().toStdString();
    const QString notice = w.Label2->text();
    // Beside the clock, as users see it once it has ticked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.Label1->text().isEmpty(); }, 5000)) << "the clock shows";
    for (const QString style : {"Air.Style", "Light.Style", "Dark.style", "Jet.Style", "CoralCrystal.Style",
                                 "Blend.Style"}) {
        SCOPED_TRACE(style.toStdString());
        ASSERT_TRUE(applyStyleFile(stylesDir() + style));
        QApplication::processEvents();
        // With room to spare: a wider system font than this machine's must not cut it either. The
        // status bar lays itself out again after the style change, later on a busy machine.
        const auto roomy = [&] {
            // The notice may use at most four fifths of the label's contents width. For example,
            // an 800-pixel label allows a notice up to 640 pixels wide.
            return w.Label2->fontMetrics().horizontalAdvance(notice) <= w.Label2->contentsRect().width() * 4 / 5;
        };
        // Polled rather than checked once, because the status bar may finish its layout only some
        // time after the style change.
        EXPECT_TRUE(QTest::qWaitFor(roomy, 5000)) << w.Label2->fontMetrics().horizontalAdvance(notice) << " in "
                                                  << w.Label2->contentsRect().width();
        // shownText is what the label actually draws, so equality means nothing was cut off.
        EXPECT_EQ(status->shownText(), notice) << "shown whole: " << status->shownText().toStdString();
    }
}

// A message too long for the bar is cut with an ellipsis and offered whole as a tool tip. Saving
// options reports in the bar, not in a dialog.
TEST_F(LayoutFixture, StatusMessagesShowWholeAndSavingOptionsSaysSo) {
    TQuillon1 w;
    show(w, {1000, 670});
    // The 60 trailing x characters make sure the message is longer than the bar at 1000 pixels.
    const QString message =
        "A tethering password must be set to exchange photos with other users: write password= under "
        "[tethering] in Quillon.ini and start Quillon again. " + QString(60, 'x');
    w.Label2->setText(message);
    QApplication::processEvents();
    auto* status = qobject_cast<StatusLabel*>(w.Label2);
    ASSERT_NE(status, nullptr);
    // U+2026 is the ellipsis character added where the text is cut.
    EXPECT_TRUE(status->shownText().endsWith(QChar(0x2026))) << "a cut message says it goes on";
    // A long status text must not make the window wider than its 1000 pixels.
    EXPECT_LE(w.width(), 1000) << "it never widens the window";
    // A synthetic tool-tip event at a point inside the label brings up the full message.
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), w.Label2->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(w.Label2, &help);
    EXPECT_EQ(QToolTip::text(), message);
    QToolTip::hideText();

    w.Label2->setText("Short");
    // After a short text replaces the cut one, the label shows it as it is, without a leftover
    // ellipsis.
    EXPECT_EQ(status->shownText(), "Short");

    bringUp(w, w.TabOptions);
    w.TSaveOBtn->click();
    EXPECT_EQ(w.Label2->text(), "Options saved.");
    // The scripted dialogs record nothing, so saving raised no message box.
    EXPECT_TRUE(dialogs->shown().empty());
}

// For each style, finds the scroll bar's line buttons and checks that each holds a triangle
// pointing the way it scrolls.
TEST_F(LayoutFixture, ScrollBarArrowsShowAsArrowsInEveryShippedStyle) {
    createAppWindows();
    const auto destroy = qScopeGuard([] { destroyAppWindows(); });
    TPrmptGCalndr1& w = *PrmptGCalndr1;
    for (const QString& style : kShippedStyles) {
        SCOPED_TRACE(style.toStdString());
        // As the program loads it: from Styles/ beside the executable, the working folder elsewhere.
        ASSERT_TRUE(applyStyleFile(stylesDir() + style));
        w.show();
        QApplication::processEvents();
        // The time list shows a few of its 96 entries; its scroll bar's buttons carry the arrows.
        QScrollBar* bar = w.StartTime->verticalScrollBar();
        ASSERT_TRUE(bar->isVisible());
        // subControlRect needs the scroll bar's state, so the option is filled by hand from the
        // live bar.
        QStyleOptionSlider opt;
        opt.initFrom(bar);
        opt.orientation = bar->orientation();
        opt.minimum = bar->minimum();
        opt.maximum = bar->maximum();
        opt.sliderPosition = opt.sliderValue = bar->value();
        opt.pageStep = bar->pageStep();
        opt.singleStep = bar->singleStep();
        // Asking for every sub-control makes the style lay out both arrow buttons.
        opt.subControls = QStyle::SC_All;
        const QImage image = bar->grab().toImage();
        for (const auto& [control, name] : {std::pair{QStyle::SC_ScrollBarSubLine, "up"},
                                            std::pair{QStyle::SC_ScrollBarAddLine, "down"}}) {
            SCOPED_TRACE(name);
            const QRect button = bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, control, bar);
            ASSERT_FALSE(button.isEmpty());
            // The button's marks line by line, top to bottom. At least 3 lines are needed before a
            // point and a base can be told apart.
            const QList<int> lines = markedPixelsPerLine(image, button);
            ASSERT_GE(lines.size(), 3) << "an arrow is drawn";
            // A triangle: from a point to a wide base, pointing the way the button scrolls.
            const int point = control == QStyle::SC_ScrollBarSubLine ? lines.first() : lines.last();
            const int base = *std::max_element(lines.cbegin(), lines.cend());
            // The tip may be at most half the widest line: a tip of 2 under a base of 8 passes (4
            // <= 8), while a square where every line is 6 fails.
            EXPECT_LE(point * 2, base) << "point " << point << ", base " << base;
        }
        w.hide();
    }
}

// In every style, each column of these four lists, at each window's default size, must be at least
// as wide as its title needs.
TEST_F(LayoutFixture, EveryColumnOfTheCalendarAndFlickrListsShowsItsWholeTitle) {
    createAppWindows();
    const auto destroy = qScopeGuard([] { destroyAppWindows(); });
    const QList<std::pair<QWidget*, ItemListView*>> lists = {{PrmptGCalndr1, PrmptGCalndr1->CloudListView1},
                                                             {PrmptGCalndr1, PrmptGCalndr1->ListViewAtt},
                                                             {PrmptLivCalndr1, PrmptLivCalndr1->CloudListView1},
                                                             {Prmptflickr1, Prmptflickr1->ListVewPhots}};
    for (const QString& style : kShippedStyles) {
        SCOPED_TRACE(style.toStdString());
        ASSERT_TRUE(applyStyleFile(stylesDir() + style));
        for (const auto& [window, list] : lists) {
            SCOPED_TRACE((window->objectName() + "/" + list->objectName()).toStdString());
            window->show();  // at its default size
            QApplication::processEvents();
            QHeaderView* header = list->header();
            // More than one column is required, so a list with a single stretched column cannot
            // pass.
            ASSERT_GT(header->count(), 1);
            // The size hint is what the section needs for its title. A smaller size means the
            // title is cut, and the failure message names that column.
            for (int i = 0; i < header->count(); ++i)
                EXPECT_GE(header->sectionSize(i), header->sectionSizeHint(i))
                    << header->model()->headerData(i, Qt::Horizontal).toString().toStdString();
            window->hide();
        }
    }
}
