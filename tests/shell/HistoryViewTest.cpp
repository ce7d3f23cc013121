/*
 * Tests the history tabs of TQuillon1 against data-set files written before the window is built,
 * since the window loads them when constructed. Covered are the photo, media, calendar and contact
 * rows, their detail panels, deletes, media playback, layout arithmetic and the status clock. The
 * fixture replaces TQuillon1::mediaPlayerFactory with one that makes a FakeMediaPlayer and
 * remembers it in player, and it restores the previous factory afterwards. Deletes act only on the
 * list that last got focusEntered and only after a scripted yes. The last two tests let a child
 * process delete rows and be killed, then reopen the files.
 */
#include "app/AppWindows.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/ClockFace.h"
#include "platform/ui/Dialogs.h"
#include "support/FakeMediaPlayer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Planner.h"
#include "platform/ui/RowList.h"
#include "shell/HistoryData.h"
#include "shell/HistoryRows.h"
#include "shell/LayoutRules.h"
#include "shell/QuillonM.h"
#include "support/TestSupport.h"
#include "support/ScriptedDialogs.h"
#include "support/DataSetFiles.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QCoreApplication>
#include <QPushButton>
#include <QImage>
#include <QLabel>
#include <QSlider>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>

#include <csignal>

using namespace quillon;

namespace {

// Collects either each row's text or each row's label, as chosen by the flag.
QStringList texts(RowList* list, bool labels = false) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << (labels ? list->item(i).label : list->item(i).text);
    return out;
}

QStringList tags(RowList* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i).tag;
    return out;
}

struct Photo { const char* name; const char* path; const char* code; const char* source; };
struct Media { const char* name; const char* desc; const char* path; const char* code; };
struct Event { const char* name; const char* beg; const char* begTime; const char* end; const char* endTime;
               const char* code; const char* text; };
struct Contact { const char* title; const char* city; const char* phone; const char* mail; const char* code;
                 QByteArray photo; };

struct HistoryFixture : ::testing::Test {
    test::TempFolder folder;
    test::ScopedWorkingFolder cwd{folder.path()};
    ScopedScriptedDialogs dialogs;
    FakeMediaPlayer* player = nullptr;
    // Saved when the fixture is created, before the constructor body replaces the factory, so the
    // destructor can put back whatever was there.
    std::function<MediaPlayer*(QObject*)> savedFactory = TQuillon1::mediaPlayerFactory;

    HistoryFixture() {
        // Each window that asks for a player overwrites `player`, so it points at the one made
        // last. It stays null if no window asks for one.
        TQuillon1::mediaPlayerFactory = [this](QObject* parent) {
            player = new FakeMediaPlayer(parent);
            return player;
        };
    }
    ~HistoryFixture() override { TQuillon1::mediaPlayerFactory = savedFactory; }

    void write(const char* file, const QList<FieldDef>& defs, const std::function<void(ClientDataSet&)>& fill) {
        writeNewDataSet(folder.file(file), defs, fill);
    }
    void photos(std::initializer_list<Photo> rows) {
        write("Photos.cds", photoHistoryFields(), [&](ClientDataSet& ds) {
            for (const Photo& p : rows) {
                ds.append();
                ds.fields(1).setAsString(p.name);
                ds.fields(3).setAsString(p.path);
                ds.fields(4).setAsString(p.code);
                ds.fields(5).setAsString(p.source);
                // Every photo record gets the same timestamp, which the details show as
                // "01/05/2024 09:07".
                ds.fields(6).setAsString("20240105090703");
                // The album is derived from the name, so a detail check can tell which record is
                // shown.
                ds.fields(9).setAsString(QString("Album of ") + p.name);
                ds.post();
            }
        });
    }
    void media(std::initializer_list<Media> rows) {
        write("MMedia.cds", mediaHistoryFields(), [&](ClientDataSet& ds) {
            for (const Media& m : rows) {
                ds.append();
                ds.fields(1).setAsString(m.name);
                ds.fields(2).setAsString(m.desc);
                ds.fields(3).setAsString(m.path);
                ds.fields(4).setAsString(m.code);
                ds.fields(5).setAsString("20240105");
                ds.fields(6).setAsString("Good");
                ds.post();
            }
        });
    }
    void events(std::initializer_list<Event> rows) {
        write("Calndr.cds", calendarHistoryFields(), [&](ClientDataSet& ds) {
            for (const Event& e : rows) {
                ds.append();
                ds.fields(1).setAsString(e.name);
                ds.fields(2).setAsString(e.beg);
                // A null time leaves its field unset, which the planner checks rely on. Note the
                // field order: begin date 2, end date 3, begin time 4, end time 5, description 8,
                // code 10.
                if (e.begTime) ds.fields(4).setAsString(e.begTime);
                ds.fields(3).setAsString(e.end);
                if (e.endTime) ds.fields(5).setAsString(e.endTime);
                ds.fields(10).setAsString(e.code);
                if (e.text) ds.fields(8).setAsString(e.text);
                ds.post();
            }
        });
    }
    void contacts(std::initializer_list<Contact> rows) {
        write("Contacts.cds", contactHistoryFields(), [&](ClientDataSet& ds) {
            for (const Contact& c : rows) {
                ds.append();
                ds.fields(1).setAsString(c.title);
                if (c.city) ds.fields(5).setAsString(c.city);
                if (c.phone) ds.fields(7).setAsString(c.phone);
                if (c.mail) ds.fields(9).setAsString(c.mail);
                ds.fields(16).setAsString(c.code);
                // An empty QByteArray leaves the photo field null; the window hides its image for
                // such a record.
                if (!c.photo.isEmpty()) ds.fields(13).setAsBytes(c.photo);
                ds.post();
            }
        });
    }
    // Sets the selection and then emits itemClicked, because the window reads the selected row
    // when it handles the click.
    static void click(RowList* list, int row) {
        list->setSelectedRow(row);
        emit list->itemClicked(row);
    }
};

QByteArray pngOf(QColor colour) { return solidPicture(colour, {8, 8}, "PNG", QImage::Format_ARGB32); }

}  // namespace

TEST(HistoryRows, TextsAndTagsOfTheRows) {
    EXPECT_EQ(photoRowLabel("Google", "Beach"), "Google - Beach");
    // Splits on " - " into at most n pieces; the last piece keeps the rest unsplit. Input with
    // fewer pieces is padded with empty strings.
    EXPECT_EQ(rowPieces("a - b - c - d - e", 3), (QStringList{"a", "b", "c - d - e"}));
    EXPECT_EQ(rowPieces("a - b", 4), (QStringList{"a", "b", "", ""}));
    struct IdCase { const char* row; qint64 id; };
    // The ID is the number after the last " - ", trimmed; a hyphen inside a name such as
    // "Jean-Luc" is not a separator.
    const IdCase ids[] = {{"Ann Lee - Paris - 7", 7}, {"Jean-Luc - 12", 12}, {"42", 42}, {"x -  9 ", 9}};
    for (const IdCase& c : ids) EXPECT_EQ(contactRowId(c.row), c.id) << c.row;
    // A last piece that is not a number throws.
    EXPECT_THROW(contactRowId("Ann - x"), std::runtime_error);
}

TEST(LayoutRules, DetailPanelsAtTheDesignSize) {
    const CalendarDetailLayout cal = calendarDetailLayout(477, 574, 72, 25, 17);
    EXPECT_EQ(cal.memoWidth, 227);
    EXPECT_EQ(cal.memoHeight, 179);
    EXPECT_EQ(cal.label13Y, 253);
    EXPECT_EQ(cal.label15Y, 280);
    EXPECT_EQ(cal.memo2Y, 302);
    EXPECT_EQ(cal.clock2Y, 305);
    const PhotoDetailLayout photo = photoDetailLayout(919, 120, 8, 62, 18);
    EXPECT_EQ(photo.nameWidth, 899);
    EXPECT_EQ(photo.albumWidth, 599);
    EXPECT_EQ(photo.codeX, 610);
    EXPECT_EQ(positionSliderWidth(467, 377), 377);
    // The limit lies between 90 and 91: at 90 the width stays 377, while at 91 it drops to 1.
    EXPECT_EQ(positionSliderWidth(90, 377), 377);  // no room: unchanged
    EXPECT_EQ(positionSliderWidth(91, 377), 1);
    const ContactPanelLayout c = contactPanelLayout(420, 8, 137, 297 + 22, 22, 25, 486, 582, 96, 385);
    EXPECT_EQ(c.edit20Y, 329);
    EXPECT_EQ(c.chkZipY, 361);
    EXPECT_EQ(c.gridY, 396);
    EXPECT_EQ(c.gridHeight, 186);
}

TEST_F(HistoryFixture, PhotoListsSplitBySentRecvInIndexOrder) {
    const QString a = folder.write("pics/a.png", pngOf(Qt::red));
    // The "X" record belongs to neither list.
    photos({{"Beach", "/b.jpg", "S", "Google"},
            {"Alps", qPrintable(a), "S", "flickr"},
            {"City", "/c.jpg", "R", "Facebook"},
            {"Odd", "/d.jpg", "X", "Google"}});
    TQuillon1 w;
    EXPECT_EQ(tags(w.ListBox1), (QStringList{"/b.jpg", a}));  // "/" sorts before the temp folder's path
    EXPECT_EQ(texts(w.ListBox1, true), (QStringList{"Google - Beach", "flickr - Alps"}));
    // The style name is the same text as the label.
    EXPECT_EQ(w.ListBox1->item(0).styleName, "Google - Beach");
    EXPECT_TRUE(w.ListBox1->item(0).thumbnailPath.isEmpty());  // missing file: no thumbnail
    EXPECT_EQ(w.ListBox1->item(1).thumbnailPath, a);
    EXPECT_EQ(tags(w.ListBox2), (QStringList{"/c.jpg"}));
    // The first record in index order is shown in the details.
    EXPECT_EQ(w.Label3->text(), "City");
    // The first record in index order is the "R" one, since "R" sorts before "S". Its stored
    // "20240105090703" is shown as month/day/year and hour:minute.
    EXPECT_EQ(w.Label8->text(), "01/05/2024 09:07");

    // Clicking a row reloads the preview from the file and fills the details from the record.
    click(w.ListBox1, 1);
    EXPECT_EQ(w.PICTFILENAME, a);
    EXPECT_EQ(w.Label3->text(), "Alps");
    EXPECT_EQ(w.Label6->text(), "Album of Alps");
    EXPECT_EQ(w.Label7->text(), "S");
    EXPECT_FALSE(w.Image1->isEmpty());
    const QImage shown = w.Image1->image();
    click(w.ListBox1, 0);  // its file is gone: the preview keeps the picture, the details follow
    EXPECT_EQ(w.Image1->image(), shown);
    EXPECT_EQ(w.Label3->text(), "Beach");
    EXPECT_EQ(w.PICTFILENAME, "/b.jpg");
}

TEST_F(HistoryFixture, PhotoDeleteFollowsTheListEnteredLastAndAsksFirst) {
    photos({{"One", "/same.jpg", "S", "Google"}, {"Two", "/same.jpg", "S", "Google"}, {"Got", "/g.jpg", "R", "Google"}});
    {
        TQuillon1 w;
        // No list has been entered yet, so nothing is asked and nothing is deleted.
        w.PDeleteBtn->click();  // no list entered yet
        EXPECT_TRUE(dialogs->texts("ask").isEmpty());

        // Marks ListBox1 as the list the delete button acts on.
        emit w.ListBox1->focusEntered();
        w.ListBox1->setSelectedRow(1);
        dialogs->answer(Answer::No);
        w.PDeleteBtn->click();
        // The question names the row's label.
        EXPECT_EQ(dialogs->texts("ask"), (QStringList{"Do you want to Delete this History Record - Google - Two ?"}));
        EXPECT_EQ(w.ListBox1->count(), 2);  // No keeps everything, and the list stays chosen
        dialogs->answer(Answer::Yes);
        w.PDeleteBtn->click();
        EXPECT_EQ(texts(w.ListBox1, true), (QStringList{"Google - One"}));
        w.ListBox1->setSelectedRow(0);
        w.PDeleteBtn->click();  // the list must be entered again
        EXPECT_EQ(w.ListBox1->count(), 1);
        EXPECT_EQ(dialogs->texts("ask").size(), 2);
        w.close();
    }
    // Exactly the record of the clicked row went, though both rows share their path.
    ClientDataSet ds;
    ds.setFileName(folder.file("Photos.cds"));
    ds.open();
    EXPECT_EQ(ds.recordCount(), 2);
    EXPECT_TRUE(ds.locate("PhotoName", QString("One")));
    EXPECT_FALSE(ds.locate("PhotoName", QString("Two")));
}

TEST_F(HistoryFixture, MediaRowsPlayAndDeleteTheirOwnRecord) {
    media({{"Clip", "first", "/v/1.mp4", "S"}, {"Clip", "second", "/v/2.mp4", "S"}, {"Talk", "a - b", "/v/3.mp4", "R"}});
    TQuillon1 w;
    // "R" records come first in index order. A description that contains " - " is placed into the
    // row text as it is.
    EXPECT_EQ(texts(w.ListBox3), (QStringList{"Talk - a - b - /v/3.mp4 - 20240105 - Good",
                                              "Clip - first - /v/1.mp4 - 20240105 - Good",
                                              "Clip - second - /v/2.mp4 - 20240105 - Good"}));
    EXPECT_EQ(w.ListBox4->count(), 1);  // only its "MultiMedia Received" header
    ASSERT_NE(player, nullptr);

    w.ListBox3->setSelectedRow(0);
    // A list click plays the selected row's file.
    emit w.ListBox3->listClicked();
    EXPECT_EQ(player->source(), "/v/3.mp4");  // read from the record, not cut from the text
    EXPECT_EQ(player->playCalls, 1);
    // Reports a duration of 90000 once loading finishes, as a real player would report it later.
    player->finishLoading(90000);
    EXPECT_EQ(w.TrackBar1->maximum(), 90000);  // the range follows the duration when it arrives

    // The clock moves the slider on the MultiMedia tab without seeking; a tab change never seeks.
    w.TabControl1->setCurrentWidget(w.TabMedia);
    player->advance(5000);
    // Runs the timer handler directly rather than waiting for the timer.
    w.Timer1Timer();
    EXPECT_EQ(w.TrackBar1->value(), 5000);
    w.TabControl1->setCurrentWidget(w.TabPhotos);
    w.TabControl1->setCurrentWidget(w.TabMedia);
    EXPECT_TRUE(player->seeks.isEmpty());
    // A step the user makes on the slider is the only move that seeks, and it seeks to the
    // slider's new value.
    w.TrackBar1->triggerAction(QAbstractSlider::SliderPageStepAdd);
    ASSERT_EQ(player->seeks.size(), 1);
    EXPECT_EQ(player->seeks.first(), w.TrackBar1->value());
    w.TrackBar2->setValue(250);
    EXPECT_DOUBLE_EQ(player->volume(), 0.75);

    // Row 2 is "Clip - second". Its name is shared with row 1, so the check by description shows
    // only that record went.
    w.ListBox3->setSelectedRow(2);
    dialogs->answer(Answer::Yes);
    w.MDeleteBtn->click();
    EXPECT_EQ(w.ListBox3->count(), 2);
    ClientDataSet& ds = *w.ClientDataSet2;
    EXPECT_TRUE(ds.locate("MediaDesc", QString("first")));
    EXPECT_FALSE(ds.locate("MediaDesc", QString("second")));
}

TEST_F(HistoryFixture, CalendarRowsDetailsAndPlanner) {
    // Dates are stored as yyyyMMdd followed by "00", and times as text with AM/PM. The third event
    // has no times at all.
    events({{"Dentist", "2024010500", "09:15:00 AM", "2024010500", "10:00:00 AM", "S", "Teeth"},
            {"Early", "2024010600", "00:15:00 AM", "2024010600", "01:00:00 AM", "S", nullptr},
            {"Gone", "2024010700", nullptr, "2024010700", nullptr, "R", "Was here"}});
    TQuillon1 w;
    w.show();
    EXPECT_EQ(texts(w.ListBox6), (QStringList{"Dentist - 01/05/2024 - 09:15:00 AM - 2024010500 - 10:00:00 AM",
                                              "Early - 01/06/2024 - 00:15:00 AM - 2024010600 - 01:00:00 AM"}));
    EXPECT_EQ(tags(w.ListBox6), (QStringList{"01/05/2024 09:15:00 AMM", "01/06/2024 00:15:00 AMM"}));
    // An event with no times has empty pieces where the times would go.
    EXPECT_EQ(texts(w.ListBox5), (QStringList{"Gone - 01/07/2024 -  - 2024010700 - "}));
    EXPECT_EQ(tags(w.ListBox5), (QStringList{"01/07/2024 M"}));

    // Planner items in index order ("R" first); unreadable or missing times keep the default.
    const PlannerItemModel& items = w.Planner1->items();
    ASSERT_EQ(items.count(), 3);
    EXPECT_EQ(items.at(0).title, "Gone");
    // "Gone" has no times, so its start stays invalid.
    EXPECT_FALSE(items.at(0).start.isValid());
    EXPECT_EQ(items.at(1).start, QDateTime(QDate(2024, 1, 5), QTime(9, 15)));
    EXPECT_EQ(items.at(1).end, QDateTime(QDate(2024, 1, 5), QTime(10, 0)));
    EXPECT_EQ(items.at(1).text, "Teeth");
    EXPECT_EQ(items.at(2).start, QDateTime(QDate(2024, 1, 6), QTime(0, 15)));
    EXPECT_EQ(items.at(2).titleColor.rgba(), 0xFFF5F5DCu);
    EXPECT_EQ(items.at(2).fontColor.rgba(), 0xFF9932CCu);
    EXPECT_TRUE(w.Planner1->isReadOnly());

    EXPECT_TRUE(w.Label14->isHidden());
    w.ListBox6->setSelectedRow(0);
    EXPECT_EQ(w.Label14->text(), "01/05/2024 09:15:00 AM");
    EXPECT_EQ(w.Label15->text(), "01/05/2024 10:00:00 AM");
    EXPECT_EQ(w.Label16->text(), "Dentist");
    EXPECT_EQ(w.Memo1->toPlainText(), "Teeth");
    // The two clocks show the begin and end times read from the record's time text.
    EXPECT_EQ(w.Clock1->time(), QTime(9, 15));
    EXPECT_EQ(w.Clock2->time(), QTime(10, 0));
    EXPECT_FALSE(w.Label14->isHidden());
    w.ListBox6->setSelectedRow(1);  // no description: the memo keeps the last one
    EXPECT_EQ(w.Memo1->toPlainText(), "Teeth");
    EXPECT_EQ(w.Clock1->time(), QTime(0, 15));
    emit w.ListBox6->itemClicked(1);
    // A click moves the planner to the event's date and scrolls its view.
    EXPECT_EQ(w.Planner1->modeStartDate(), QDate(2024, 1, 6));
    EXPECT_EQ(w.Planner1->viewRow(), 40);

    // Delete: only from the calendar list entered last.
    emit w.ListBox8->focusEntered();
    w.TDeltBtn->click();
    EXPECT_TRUE(dialogs->texts("ask").isEmpty());
    emit w.ListBox6->focusEntered();
    w.ListBox6->setSelectedRow(0);
    dialogs->answer(Answer::Yes);
    w.TDeltBtn->click();
    EXPECT_EQ(texts(w.ListBox6).size(), 1);
    EXPECT_EQ(w.ClientDataSet3->recordCount(), 2);
    EXPECT_EQ(items.count(), 3);  // the planner keeps the item until the next start
    w.close();
}

TEST_F(HistoryFixture, ContactRowsDetailsPictureAndDelete) {
    // Ann's mail is only blanks and Bob has no city, phone or mail.
    contacts({{"Ann Lee", "Paris", nullptr, "   ", "S", pngOf(Qt::blue)},
              {"Bob", nullptr, nullptr, nullptr, "S", {}},
              {"Jean-Luc", "Lyon", "555", "j@x", "R", {}}});
    TQuillon1 w;
    w.show();
    // Each row ends with its record ID. Missing or blank fields are left out of the row text, so
    // Ann's blank mail does not appear.
    EXPECT_EQ(texts(w.ListBox9), (QStringList{"Ann Lee - Paris - 1", "Bob - 2"}));
    EXPECT_EQ(texts(w.ListBox8), (QStringList{"Jean-Luc - Lyon - 555 - j@x - 3"}));
    // Before any click, every contact detail label is empty.
    for (int i = 26; i <= 37; ++i) EXPECT_TRUE(w.findChild<QLabel*>(QString("Label%1").arg(i))->text().isEmpty());

    click(w.ListBox9, 0);
    EXPECT_EQ(w.Label32->text(), "Ann Lee");
    EXPECT_EQ(w.Label33->text(), "Paris");
    EXPECT_FALSE(w.Image3->isHidden());
    // The stored PNG bytes are decoded into the picture.
    EXPECT_EQ(w.Image3->image().pixelColor(0, 0), QColor(Qt::blue));
    click(w.ListBox9, 1);  // no picture: the image is hidden
    EXPECT_EQ(w.Label32->text(), "Bob");
    EXPECT_TRUE(w.Label33->text().isEmpty());
    EXPECT_TRUE(w.Image3->isHidden());
    click(w.ListBox8, 0);
    EXPECT_EQ(w.Label26->text(), "Jean-Luc");
    EXPECT_EQ(w.Label29->text(), "555");

    emit w.ListBox5->focusEntered();  // a calendar list: the contact delete does nothing
    w.TConDelBtn->click();
    EXPECT_TRUE(dialogs->texts("ask").isEmpty());
    emit w.ListBox9->focusEntered();
    w.ListBox9->setSelectedRow(0);
    dialogs->answer(Answer::Yes);
    w.TConDelBtn->click();
    EXPECT_EQ(dialogs->texts("ask"),
              (QStringList{"Do you want to Delete this Contact History Record - Ann Lee - Paris - 1 ?"}));
    EXPECT_EQ(texts(w.ListBox9), (QStringList{"Bob - 2"}));
    EXPECT_EQ(w.ListBox9->selectedRow(), -1);  // rebuilt without a selection
    w.close();
}

TEST_F(HistoryFixture, ClockWritesEveryStatusLabel) {
    createAppWindows();
    // Runs the clock handler directly, so every status label is written before the reads.
    Quillon1->Timer1Timer();
    const QString now = Quillon1->Label1->text();
    EXPECT_FALSE(now.isEmpty());
    // The six other clocks, by window and label; other windows' labels are not the clock's.
    const QHash<QString, const char*> clockLabels = {{"Prmptflickr1", "Label10"}, {"PrmptGoogle1", "Label10"},
                                                     {"PrmptUTube1", "Label5"},   {"SelAlbum1", "Label1"},
                                                     {"SelAlbumF1", "Label1"},    {"SelCalndr1", "Label1"}};
    QList<QPair<QWidget*, const char*>> clocks;
    for (QWidget* w : appWindows())
        if (clockLabels.contains(w->objectName())) clocks.append({w, clockLabels.value(w->objectName())});
    ASSERT_EQ(clocks.size(), 6);
    for (const auto& [window, name] : clocks) {
        SCOPED_TRACE(window->objectName().toStdString());
        QLabel* l = nullptr;
        // Another window may have a label with the same object name nested inside it. Only the
        // label whose top window is this one counts.
        for (QLabel* candidate : window->findChildren<QLabel*>(name))
            if (candidate->window() == window) l = candidate;
        ASSERT_NE(l, nullptr);
        // Only the first six characters are compared with the main window's clock text.
        EXPECT_EQ(l->text().left(6), now.left(6));
    }
    // Every other window is checked to have no label starting like the clock text.
    for (QWidget* w : appWindows()) {
        if (w == Quillon1) continue;
        bool isClockWindow = false;
        for (const auto& clock : clocks) isClockWindow |= clock.first == w;
        if (isClockWindow) continue;
        for (QLabel* l : w->findChildren<QLabel*>())
            EXPECT_NE(l->text().left(6), now.left(6)) << w->objectName().toStdString() << " " << l->objectName().toStdString();
    }
    destroyAppWindows();
}

namespace {

// Plays like the fake, on a machine without a sound output.
class SilentPlayer : public FakeMediaPlayer {
public:
    using FakeMediaPlayer::FakeMediaPlayer;
    // Reports no audio output, so the window has to play without sound.
    bool hasAudioOutput() const override { return false; }
};

// Carries the folder to the child process. Its absence marks a normal run, in which the child test
// skips itself.
constexpr const char* kKillFolderVariable = "QUILLON_TEST_KILL_FOLDER";

}  // namespace

TEST_F(HistoryFixture, MediaWithoutASoundOutputPlaysAndSaysSo) {
    media({{"Clip", "first", "/v/1.mp4", "S"}});
    {
        TQuillon1 w;
        w.ListBox3->setSelectedRow(0);
        emit w.ListBox3->listClicked();
        EXPECT_EQ(player->playCalls, 1);
        EXPECT_FALSE(w.Label2->text().contains("sound"));
    }
    // This factory does not set `player`, so the test reads the window's MediaPlayer1 instead.
    TQuillon1::mediaPlayerFactory = [](QObject* parent) { return new SilentPlayer(parent); };
    TQuillon1 w;
    w.ListBox3->setSelectedRow(0);
    emit w.ListBox3->listClicked();
    EXPECT_EQ(w.Label2->text(), "No sound output was found: playing without sound.");
    EXPECT_EQ(w.MediaPlayer1->source(), "/v/1.mp4");
    EXPECT_EQ(static_cast<FakeMediaPlayer*>(w.MediaPlayer1)->playCalls, 1);
}

// A picture far over Qt's image memory limit shows in the preview, decoded at the preview's size;
// one that cannot be read leaves the preview as it was and says so in the status bar.
TEST_F(HistoryFixture, PreviewShowsAHugePictureAndNamesOneThatCannotBeRead) {
    const QByteArray huge = folder.file("huge.jpg").toUtf8();
    {
        // A 10000x8000 picture has an aspect ratio of 1.25, which the decoded preview must keep.
        QImage img(10000, 8000, QImage::Format_RGB888);
        img.fill(QColor(30, 160, 90));
        ASSERT_TRUE(img.save(QString::fromUtf8(huge), "JPEG", 40));
    }
    const QByteArray broken = folder.write("broken.jpg", "not a picture").toUtf8();
    photos({{"Huge", huge.constData(), "S", "Google"}, {"Broken", broken.constData(), "S", "Google"}});
    TQuillon1 w;
    w.show();
    EXPECT_TRUE(w.Image1->isEmpty());  // the first row at start (broken.jpg, in index order) cannot be read

    // Cleared so any status text checked below comes from this click.
    w.Label2->clear();
    emit w.ListBox1->focusEntered();
    click(w.ListBox1, 1);
    ASSERT_FALSE(w.Image1->isEmpty());
    const QSize shown = w.Image1->image().size();
    // The preview's room in device pixels. A floor of 64 allows for a widget laid out smaller than
    // that.
    const QSize room = w.Image1->size() * w.Image1->devicePixelRatioF();
    EXPECT_TRUE(shown.width() <= qMax(room.width(), 64) && shown.height() <= qMax(room.height(), 64))
        << shown.width() << "x" << shown.height() << " in " << room.width() << "x" << room.height();
    EXPECT_NEAR(double(shown.width()) / shown.height(), 1.25, 0.02);
    const QColor centre = w.Image1->image().pixelColor(shown.width() / 2, shown.height() / 2);
    EXPECT_NEAR(centre.green(), 160, 8);
    EXPECT_TRUE(w.Label2->text().isEmpty());

    click(w.ListBox1, 0);
    EXPECT_EQ(w.Image1->image().size(), shown);
    // The unreadable file leaves the previous picture in place and names its path in the status
    // bar.
    EXPECT_EQ(w.Label2->text(), "The picture " + QString::fromUtf8(broken) + " cannot be read.");
}

// The child half of the test below, run in a process of its own: deletes one row of each history
// file through the window, then dies at once, as in a crash.
TEST(HistoryDeleteChild, DeletesThenIsKilled) {
    const QString folder = qEnvironmentVariable(kKillFolderVariable);
    // Skips when run in the normal suite, so the kill only happens in the child process.
    if (folder.isEmpty()) GTEST_SKIP() << "runs as the child of HistoryFixture.DeletesSurviveAKill";
    test::ScopedWorkingFolder cwd{folder};
    ScopedScriptedDialogs dialogs;
    // Not a fixture, so it sets its own factory to keep playback off real hardware.
    TQuillon1::mediaPlayerFactory = [](QObject* parent) { return new FakeMediaPlayer(parent); };
    TQuillon1 w;
    const struct {
        RowList* list;
        QPushButton* button;
    } deletes[] = {{w.ListBox1, w.PDeleteBtn}, {w.ListBox3, w.MDeleteBtn}, {w.ListBox6, w.TDeltBtn}, {w.ListBox9, w.TConDelBtn}};
    for (const auto& d : deletes) {
        emit d.list->focusEntered();
        d.list->setSelectedRow(0);
        dialogs->answer(Answer::Yes);
        d.button->click();
    }
    ASSERT_EQ(dialogs->texts("ask").size(), 4);
    // SIGKILL ends the process without running destructors or any shutdown, so only what each
    // delete wrote to disk at the click survives.
    std::raise(SIGKILL);
}

TEST_F(HistoryFixture, DeletesSurviveAKill) {
    photos({{"Gone", "/a.jpg", "S", "Google"}, {"Kept", "/b.jpg", "S", "Google"}});
    media({{"Gone", "x", "/v/1.mp4", "S"}, {"Kept", "y", "/v/2.mp4", "S"}});
    events({{"Gone", "2024010500", "09:15:00 AM", "2024010500", "10:00:00 AM", "S", nullptr},
            {"Kept", "2024010600", "09:15:00 AM", "2024010600", "10:00:00 AM", "S", nullptr}});
    contacts({{"Gone", nullptr, nullptr, nullptr, "S", {}}, {"Kept", nullptr, nullptr, nullptr, "S", {}}});

    // Runs only the child test in a new process, pointed at this folder. It succeeds only if the
    // child was killed.
    ASSERT_TRUE(test::runKilledChild("HistoryDeleteChild.*", kKillFolderVariable, folder.path()))
        << "the child ended without being killed";

    const struct {
        const char* file;
        const char* nameField;
    } files[] = {{"Photos.cds", "PhotoName"}, {"MMedia.cds", "MediaName"}, {"Calndr.cds", "EventName"},
                 {"Contacts.cds", "ContactTitle"}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.file);
        ClientDataSet ds;
        ds.setFileName(folder.file(f.file));
        ds.open();
        // Each file holds just the kept record, so every delete was saved to disk when it was
        // made.
        EXPECT_EQ(ds.recordCount(), 1);
        EXPECT_FALSE(ds.locate(f.nameField, QString("Gone")));
        EXPECT_TRUE(ds.locate(f.nameField, QString("Kept")));
    }
}
