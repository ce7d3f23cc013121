// The Flickr window against a fake Flickr (every signature checked) and a fake geocoder on
// 127.0.0.1: what it lists, what each click sends, the transfers and the history rows they write.
#include "app/AppWindows.h"
#include "platform/cloud/FlickrService.h"
#include "platform/cloud/TestBrowser.h"
#include "platform/core/BlockingWait.h"
#include "platform/data/ClientDataSet.h"
#include "platform/secrets/SecretStore.h"
#include "platform/ui/ItemListView.h"
#include "platform/ui/ProgressWindow.h"
#include "platform/ui/RowList.h"
#include "platform/ui/StatusLabel.h"
#include "platform/ui/WebImage.h"
#include "sharing/CloudWindow.h"
#include "sharing/Prmptflickr.h"
#include "sharing/SelAlbumKS.h"
#include "sharing/SelAlbumLM.h"
#include "shell/HelpWin.h"
#include "shell/QuillonM.h"
#include "shell/SiblingData.h"
#include "support/DataSetFiles.h"
#include "support/FakeCloudServices.h"
#include "support/ProgressCancel.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

using namespace quillon;

namespace {

// The key goes into the config written in SetUp and into FakeFlickr. Both the window and the fake
// therefore sign with the same key, and badSignatures() can stay at zero.
const QString kKey = QStringLiteral("0123456789abcdef0123456789abcdef");
// The window gets this secret from the SecretStore entry "flickr/secret", written in SetUp. The
// fake gets it through its constructor, so both sides compute the same signatures.
const QString kSecret = QStringLiteral("fedcba9876543210");

// Every picture is a 160×120 solid-colour JPG. A different colour per photo gives each one
// distinct bytes, so a download can be compared byte for byte with the fake photo's picture.
QByteArray jpeg(const QColor& colour) { return solidPicture(colour, {160, 120}, "JPG"); }

// Collects every column of one row in column order, so a whole list row can be compared with a
// single QStringList.
QStringList rowTexts(const ItemListView& list, int row) {
    QStringList out;
    for (int c = 0; c < list.columnCount(); ++c) out << list.text(row, c);
    return out;
}

// Collects column 0 of every row in row order. The tests use it to find a row by its title and to
// check which rows a list holds.
QStringList firstColumn(const ItemListView& list) {
    QStringList out;
    for (int r = 0; r < list.count(); ++r) out << list.text(r, 0);
    return out;
}

// The window as it is after start-up, connected with tokens a sign-in of an earlier run stored,
// over an account with two sets and a photostream of three photos.
class FlickrWindow : public ::testing::Test {
protected:
    // The config and both secrets are written before createAppWindows. Flickr and geocoding share
    // one base_url, so both are answered by the same fake server, and logs go into the temporary
    // folder.
    void SetUp() override {
        test::writeTestConfig(QStringLiteral("[net]\nlog_folder=%1\n[flickr]\nkey=%2\nbase_url=%3\ncallback_port=0\n"
                                             "[geocoding]\nbase_url=%3\n")
                                  .arg(folder.file("logs"), kKey, fake.baseUrl().toString()));
        SecretStore::instance().write("flickr/secret", kSecret);
        // This value must equal the key FakeGeocoder is built with below; only then does the fake
        // answer the window's geocoding requests.
        SecretStore::instance().write("geocoding/secret", "AIzaTESTKEY");
        createAppWindows();
        // All tests drive the application's own Flickr window, created by createAppWindows, rather
        // than a copy.
        w = Prmptflickr1;

        // Positional fields, as the tests read them back: id, title, description, tags, located,
        // latitude, longitude, comments, then the picture. Photo 101 is the only located photo.
        // Its list row is expected as "43.296482 5.36978", and its two comments appear in Memo1 as
        // "ann : Lovely light\nbob : Where is this?".
        FakeFlickr::Photo a{"101", "Harbour", "Boats at dawn", {"sea", "old town"}, true, 43.296482, 5.36978,
                            {{"ann", "Lovely light"}, {"bob", "Where is this?"}}, jpeg(Qt::darkCyan), {}};
        // Photo 102 has no description, tags or location. Its row therefore shows "", "0 0" and ""
        // rather than being left out.
        FakeFlickr::Photo b{"102", "Market", "", {}, false, 0, 0, {}, jpeg(Qt::darkRed), {}};
        // Photo 103 has the tags "a" and "b", which the list shows joined as "a;b".
        FakeFlickr::Photo c{"103", "Bridge", "Stone", {"a", "b"}, false, 0, 0, {}, jpeg(Qt::darkGreen), {}};
        flickr.photos = {a, b, c};
        // Each set is id, title, description, primary, then its photo ids. Town (722) holds only
        // 103, so deleting Bridge leaves Town empty and its row goes away.
        flickr.sets = {{"721", "Trip", "Summer", "101", {"101", "102"}}, {"722", "Town", "", "103", {"103"}}};
        // Marseille resolves to exactly photo 101's position, so an upload located there shows the
        // same "43.296482 5.36978" text. Any name not inserted here, such as "Atlantis", is
        // unknown to the fake.
        geocoder.places.insert("Marseille", {"Marseille, France", 43.2964820, 5.3697800});
        geocoder.places.insert("Sydney Opera House", {"Bennelong Point, Sydney NSW 2000, Australia", -33.8567844,
                                                      151.2152967});
    }
    // Only the pickers that exist are hidden. Then every window is destroyed, so the next test
    // starts from freshly created windows.
    void TearDown() override {
        for (QWidget* x : {static_cast<QWidget*>(SelAlbum1), static_cast<QWidget*>(SelAlbumF1)})
            if (x) x->hide();
        destroyAppWindows();
    }

    // Leaves tokens in flickr.ini as a sign-in of an earlier run would have, then clicks Connect.
    void connectWithStoredTokens() {
        // The fake accepts only token pairs it has granted, so the stored pair must be granted
        // before Connect uses it.
        flickr.grantAccess("72157-access-x", "asecretx");
        Tokens t;
        t.accessToken = "72157-access-x";
        t.accessTokenSecret = "asecretx";
        // The extra data is URL-encoded: %40 becomes "@" and %20 a space. The tests then expect
        // accountId "12345678@N00" and accountName "quill test".
        t.extraData = "user_nsid=12345678%40N00&username=quill%20test&fullname=Quill%20Test";
        // The tokens are written to flickr.ini through saveTokens and then cleared from memory.
        // Connect can only succeed by reading the file, as a new run would, and no browser sign-in
        // is opened.
        loadTokensFrom(*w->Flickr1, folder.file("flickr.ini"));
        w->Flickr1->setTokens(t);
        w->Flickr1->saveTokens();
        w->Flickr1->setTokens({});
        w->ConnectBtn->click();
        // On failure the message carries every error dialog text, which is usually the reason the
        // connect failed.
        ASSERT_TRUE(w->connected()) << dialogs->texts("error").join("\n").toStdString();
        // Cleared so that each test's expected method list holds only the requests its own clicks
        // cause.
        flickr.methods.clear();
    }
    void selectSet(const QString& title) {
        // indexOf gives -1 for a missing title, and ASSERT_GE then names that title.
        const int row = int(firstColumn(*w->ListVewSets).indexOf(title));
        ASSERT_GE(row, 0) << title.toStdString();
        // Changing the current row is what makes the window show the set and list its photos; the
        // requests the tests expect after selectSet come from this step.
        w->ListVewSets->setCurrentRow(row);
    }
    void selectPhoto(const QString& title) {
        const int row = int(firstColumn(*w->ListVewPhots).indexOf(title));
        ASSERT_GE(row, 0) << title.toStdString();
        w->ListVewPhots->setCurrentRow(row);
    }
    QString writePicture(const QString& name, const QColor& colour = Qt::blue) {
        return folder.write(name, jpeg(colour));
    }
    // Corvella.cds with the album "Harbour walk" of three pictures; returns their paths.
    QStringList writeLumaretAlbum() {
        // The album data set path must point into the temporary folder before the picker is used,
        // because that is where the file below is written.
        Quillon1->LUMARET_PATH = folder.file("Corvella.cds");
        const QStringList paths{writePicture("album/one.jpg"), writePicture("album/two.jpg"),
                                writePicture("album/three.jpg")};
        // Values are set from field 1 onward, leaving fields(0) to the data set. The " A" row is
        // the album, with its title and description. Each "DA" row is a picture with name,
        // description, path and the album it belongs to.
        writeNewDataSet(Quillon1->LUMARET_PATH, corvellaFields(), [&](ClientDataSet& ds) {
            const QList<QStringList> rows{{" A", "Harbour walk", "Along the quay"},
                                          {"DA", "One", "First", paths[0], "Harbour walk"},
                                          {"DA", "Two", "Second", paths[1], "Harbour walk"},
                                          {"DA", "Three", "Third", paths[2], "Harbour walk"}};
            for (const QStringList& row : rows) {
                ds.append();
                for (int i = 0; i < row.size(); ++i) ds.fields(i + 1).setAsString(row[i]);
                ds.post();
            }
        });
        return paths;
    }
    // Once the photo-album picker shows: its first album opened, every photo marked, chosen.
    static void chooseWholeAlbumInPicker() {
        // A zero timer is used because the button click only returns once the picker is done, and
        // the timer fires while the picker waits. With SelAlbum1 as context, Qt drops the call if
        // the picker no longer exists. The steps open the first tile, mark every photo, then
        // choose.
        QTimer::singleShot(0, SelAlbum1, [] {
            SelAlbum1->TileList1TileClick(0);
            SelAlbum1->SelectBtn->click();  // SelectAll
            SelAlbum1->SelectBtn2->click();
        });
    }
    // Photos.cds as the next run reads it, in ID order.
    QList<QVariantList> historyRows() const {
        // No file means nothing has been recorded yet, so an empty list is returned instead of
        // reading a missing file.
        if (!QFileInfo::exists(folder.file("Photos.cds"))) return {};
        QList<QVariantList> out = readDataSetRecords(folder.file("Photos.cds"));
        // Rows are ordered by field 0 compared as integers, so ID 10 sorts after 9 rather than
        // before it as text would.
        std::sort(out.begin(), out.end(), [](const QVariantList& x, const QVariantList& y) {
            return x.at(0).toLongLong() < y.at(0).toLongLong();
        });
        return out;
    }
    // The fields a history row must hold, from PhotoName to AlbFrApp (DateSentRecv and
    // DateCreated only checked for being there).
    static void expectRow(const QVariantList& r, const QStringList& want) {
        // A history row has 14 fields. want[i] is compared with positions[i], so in expectRow(row,
        // {"Pier", …, "", "x", "Town", …, "N"}) "Pier" goes to field 1, the sixth value to field
        // 7, "x" to 8, "Town" to 9 and "N" to 12. A missing want entry compares as the empty
        // string.
        ASSERT_EQ(r.size(), 14);
        const QList<int> positions{1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12};
        for (int i = 0; i < positions.size(); ++i)
            EXPECT_EQ(r.at(positions[i]).toString(), want.value(i)) << "field " << positions[i];
        // Field 6 is checked only for holding 14 characters; its value is left unchecked.
        EXPECT_EQ(r.at(6).toString().size(), 14) << "date key";
        EXPECT_TRUE(r.at(13).toDateTime().isValid());
    }

    // The members are built in declaration order. The folder must exist before cwd switches into
    // it, and the fake server before FakeFlickr and FakeGeocoder register on it. Destruction runs
    // in reverse order.
    test::TempFolder folder;
    test::ScopedWorkingFolder cwd{folder.path()};
    ScopedScriptedDialogs dialogs;
    FakeHttpServer fake;
    FakeFlickr flickr{fake, kKey, kSecret};
    FakeGeocoder geocoder{fake, "AIzaTESTKEY"};
    // The browser records what the window opens. An empty opened list shows that a connect used
    // the stored tokens and did not start a sign-in.
    test::TestBrowser browser;
    TPrmptflickr1* w = nullptr;
};

}  // namespace

// This checks the row texts without any window: the location becomes "lat lon", and the tags are
// joined with ";".
TEST(FlickrRows, PhotoRowShowsLocationAndTagsAsTheListDoes) {
    // Builds a FlickrPhoto with only the four fields a list row uses.
    const auto photo = [](QString title, QString desc, double lat, double lon, QStringList tags) {
        FlickrPhoto p;
        p.title = std::move(title);
        p.description = std::move(desc);
        p.latitude = lat;
        p.longitude = lon;
        p.tags = std::move(tags);
        return p;
    };
    EXPECT_EQ(flickrPhotoRowTexts(photo("Harbour", "Boats", 43.296482, 5.36978, {"sea", "old town"})),
              (QStringList{"Harbour", "Boats", "43.296482 5.36978", "sea;old town"}));
    EXPECT_EQ(flickrPhotoRowTexts(photo("Bridge", "", 0, 0, {"a", "b"})), (QStringList{"Bridge", "", "0 0", "a;b"}));
    // Coordinates keep 15 significant digits. -33.856784412345678 has its digits
    // 3385678441234567|8 rounded after the fifteenth, giving "-33.8567844123457", while 151.2
    // stays short.
    const QStringList precise = flickrPhotoRowTexts(photo("x", "", -33.856784412345678, 151.2, {}));
    EXPECT_EQ(precise.at(2), "-33.8567844123457 151.2") << "15 significant digits";
    EXPECT_EQ(precise.at(3), "");
}

// Before connecting, the set, stream and location controls are disabled; a connect must enable
// them.
TEST_F(FlickrWindow, ConnectingWithStoredTokensListsSetsAndStreamAndKnowsTheAccount) {
    for (const char* name : {"GetSetBtn", "MakeStreamBtn", "Edit3", "POpenBtn"})
        EXPECT_FALSE(w->findChild<QWidget*>(name)->isEnabled()) << name;
    connectWithStoredTokens();
    EXPECT_TRUE(browser.opened.isEmpty()) << "no sign-in";
    EXPECT_EQ(w->ConnectBtn->text(), "DisConnect");
    EXPECT_EQ(rowTexts(*w->ListVewSets, 0), (QStringList{"Trip", "Summer"}));
    EXPECT_EQ(rowTexts(*w->ListVewSets, 1), (QStringList{"Town", ""}));
    // Stream entries follow the account's photo order, and the first one is selected.
    EXPECT_EQ(test::itemTexts(*w->CMBSTREAM), (QStringList{"Harbour", "Market", "Bridge"}));
    EXPECT_EQ(w->CMBSTREAM->currentIndex(), 0);
    // The entry index maps back to the photo, so entry 2 is photo 103 and not just a title.
    EXPECT_EQ(w->streamPhoto(2)->id, "103");
    for (const char* name : {"GetSetBtn", "MakeStreamBtn", "Edit3", "POpenBtn", "MakeSetBtn", "DeletSetBtn"})
        EXPECT_TRUE(w->findChild<QWidget*>(name)->isEnabled()) << name;
    // No set row is selected yet, so no photos are listed.
    EXPECT_EQ(w->ListVewPhots->count(), 0);
    EXPECT_EQ(w->Flickr1->accountId(), "12345678@N00");
    EXPECT_EQ(w->Flickr1->accountName(), "quill test");
    EXPECT_EQ(flickr.badSignatures(), 0);
}

// Each case shows the window again. This checks that the picker buttons follow the two option
// boxes at every showing, while GetSetBtn stays disabled because the window is not connected.
TEST_F(FlickrWindow, EachShowingFollowsTheOptionsForThePickerButtonsAndHelpShowsItsTopic) {
    const struct {
        bool lumaret, kestrova;
    } cases[] = {{true, false}, {false, true}};
    for (const auto& c : cases) {
        Quillon1->CHKLMUSE->setChecked(c.lumaret);
        Quillon1->CHKUSEKS->setChecked(c.kestrova);
        w->show();
        EXPECT_EQ(w->LumaretAlbBtn->isEnabled(), c.lumaret);
        EXPECT_EQ(w->KestrovaAlbsBtn->isEnabled(), c.kestrova);
        EXPECT_FALSE(w->GetSetBtn->isEnabled());
        w->hide();
    }
    // Help records which window asked (FROM_WIN "FP") and shows the help window.
    w->THelpBtn->click();
    EXPECT_EQ(Quillon1->FROM_WIN, "FP");
    EXPECT_TRUE(HelpWin1->isVisible());
    HelpWin1->hide();
}

// Without stored tokens, Connect goes through the test browser's sign-in. The wait allows up to 5
// s, and the method list is not cleared, so it shows the sets listed both before and after the
// stream.
TEST_F(FlickrWindow, ASignInSavesTheTokensAndLoadsSetsStreamAndSetsAgain) {
    w->ConnectBtn->click();
    ASSERT_TRUE(waitUntil([&] { return w->connected(); }, 5000)) << dialogs->texts("error").join("\n").toStdString();
    EXPECT_EQ(flickr.methods, (QStringList{"flickr.photosets.getList", "flickr.people.getPhotos",
                                           "flickr.photosets.getList"}));
    EXPECT_TRUE(Quillon1->CONNECTN_FLG);
    EXPECT_EQ(w->ListVewSets->count(), 2);
    EXPECT_EQ(w->CMBSTREAM->count(), 3);
    EXPECT_EQ(w->Flickr1->accountName(), "quill test");
    // Saved: the next run connects from the file.
    EXPECT_FALSE(w->Flickr1->tokens().accessToken.isEmpty());
}

// Opening a set costs one getPhotos and then three requests per photo (location, info, tags). Trip
// has two photos, so 1 + 2 × 3 = 7 methods.
TEST_F(FlickrWindow, ASetRowListsItsPhotosWithThreeRequestsEachAndAPhotoRowFillsTheEditor) {
    connectWithStoredTokens();
    selectSet("Trip");
    EXPECT_EQ(w->EdtAlbTitle->text(), "Trip");
    EXPECT_EQ(w->EdtAlbDesc->text(), "Summer");
    EXPECT_EQ(flickr.methods,
              (QStringList{"flickr.photosets.getPhotos", "flickr.photos.geo.getLocation", "flickr.photos.getInfo",
                           "flickr.tags.getListPhoto", "flickr.photos.geo.getLocation", "flickr.photos.getInfo",
                           "flickr.tags.getListPhoto"}));
    ASSERT_EQ(w->ListVewPhots->count(), 2);
    EXPECT_EQ(rowTexts(*w->ListVewPhots, 0), (QStringList{"Harbour", "Boats at dawn", "43.296482 5.36978", "sea;old town"}));
    EXPECT_EQ(rowTexts(*w->ListVewPhots, 1), (QStringList{"Market", "", "0 0", ""}));
    EXPECT_TRUE(w->POpenBtn->isEnabled());

    // The location field is filled before a photo row is picked, to show that picking a photo
    // leaves it as it is.
    w->Edit3->setText("kept");
    flickr.methods.clear();
    selectPhoto("Harbour");
    EXPECT_EQ(flickr.methods, (QStringList{"flickr.photos.getSizes", "flickr.tags.getListPhoto",
                                           "flickr.photos.comments.getList"}));
    EXPECT_EQ(w->Edit1->text(), "Harbour");
    EXPECT_EQ(w->Edit2->text(), "Boats at dawn");
    EXPECT_EQ(w->Edit3->text(), "kept");
    ASSERT_EQ(w->ListBox1->count(), 2);
    EXPECT_EQ(w->ListBox1->item(1)->text(), "old town");
    EXPECT_EQ(w->Memo1->toPlainText(), "ann : Lovely light\nbob : Where is this?");
    // The picture address is taken from the last size in getSizes, which the fake names
    // "Original".
    EXPECT_EQ(w->WebImage1->url().path(), "/pictures/101/Original.jpg") << "the last size Flickr lists";
    // The picture arrives asynchronously, so the test waits up to 5 s for it before checking the
    // size.
    ASSERT_TRUE(waitUntil([&] { return !w->WebImage1->picture().isNull(); }, 5000));
    // The image widget stays 60×60 although the picture is 160×120.
    EXPECT_EQ(w->WebImage1->size(), QSize(60, 60));

    // Another set: the photo list is replaced, the editor keeps what it holds.
    selectSet("Town");
    EXPECT_EQ(firstColumn(*w->ListVewPhots), QStringList{"Bridge"});
    EXPECT_EQ(rowTexts(*w->ListVewPhots, 0).at(3), "a;b");
    EXPECT_EQ(flickr.badSignatures(), 0);
}

// Three tag prompts are answered "two words", "" and "x". The empty answer adds nothing, so the
// list holds two tags, and answering No to the deletion keeps both.
TEST_F(FlickrWindow, UpDateSendsTitleDescriptionTagsAndTheLocationOfAPlaceName) {
    connectWithStoredTokens();
    selectSet("Trip");
    selectPhoto("Market");
    w->Edit1->setText("Night market");
    w->Edit2->setText("Lanterns");
    dialogs->enterText(QString("two words"));
    w->TagsBtn->click();
    dialogs->enterText(QString(""));  // an empty answer adds nothing
    w->TagsBtn->click();
    dialogs->enterText(QString("x"));
    w->TagsBtn->click();
    // The same prompt text is expected once per TagsBtn click, including the click whose answer
    // was empty.
    EXPECT_EQ(dialogs->texts("input"), QStringList(3, "Add a new tag ?|"));
    w->ListBox1->setCurrentRow(1);
    dialogs->answer(Answer::No);
    w->DeleteTagBtn->click();
    EXPECT_EQ(w->ListBox1->count(), 2);
    flickr.methods.clear();

    // Without a location: meta and tags only.
    w->UpdPhotBtn->click();
    // With an empty location the update sends only meta and tags, and the geocoder is never asked.
    EXPECT_EQ(flickr.methods, (QStringList{"flickr.photos.setMeta", "flickr.photos.setTags"}));
    EXPECT_EQ(flickr.photo("102")->title, "Night market");
    EXPECT_EQ(flickr.photo("102")->description, "Lanterns");
    EXPECT_EQ(flickr.photo("102")->tags, (QStringList{"two words", "x"}));
    EXPECT_FALSE(flickr.photo("102")->located);
    EXPECT_TRUE(geocoder.asked.isEmpty());

    // A place name: its position is sent.
    w->Edit3->setText("Sydney Opera House");
    w->UpdPhotBtn->click();
    // A place name is geocoded once, and its coordinates are sent as the photo's location.
    EXPECT_EQ(geocoder.asked, QStringList{"Sydney Opera House"});
    ASSERT_TRUE(flickr.photo("102")->located);
    EXPECT_DOUBLE_EQ(flickr.photo("102")->latitude, -33.8567844);
    EXPECT_DOUBLE_EQ(flickr.photo("102")->longitude, 151.2152967);
    // The update changes the photo on Flickr but not the list row, which keeps the title it was
    // listed with.
    EXPECT_EQ(rowTexts(*w->ListVewPhots, 1).at(0), "Market") << "the row keeps its old texts";

    // An unknown place: the error, and no location sent.
    w->ListBox1->setCurrentRow(0);
    // Yes deletes tag row 0 ("two words"), so the next update sends only "x".
    dialogs->answer(Answer::Yes);
    w->DeleteTagBtn->click();
    EXPECT_EQ(dialogs->texts("ask").last(), "Delete selected tag ?");
    flickr.methods.clear();
    w->Edit3->setText("Atlantis");
    w->UpdPhotBtn->click();
    // An unknown place is reported as an error. Meta and tags are still sent, and the earlier
    // Sydney latitude stays on the photo.
    EXPECT_EQ(dialogs->texts("error"), QStringList{"Location not found: Atlantis"});
    EXPECT_EQ(flickr.methods, (QStringList{"flickr.photos.setMeta", "flickr.photos.setTags"}));
    EXPECT_EQ(flickr.photo("102")->tags, QStringList{"x"});
    EXPECT_DOUBLE_EQ(flickr.photo("102")->latitude, -33.8567844);
    EXPECT_EQ(flickr.badSignatures(), 0);
}

// Stream entry 2 is photo 103, so the new set gets 103 as its primary. Its row is added as the
// third row.
TEST_F(FlickrWindow, SetsAreMadeFromTheSelectedStreamPhotoAndDeletedOnlyOnYes) {
    connectWithStoredTokens();
    w->CMBSTREAM->setCurrentIndex(2);
    w->EdtAlbTitle->setText("Bridges");
    w->EdtAlbDesc->setText("Old and new");
    w->MakeSetBtn->click();
    ASSERT_EQ(flickr.sets.size(), 3);
    EXPECT_EQ(flickr.sets.last().title, "Bridges");
    EXPECT_EQ(flickr.sets.last().primary, "103");
    EXPECT_EQ(rowTexts(*w->ListVewSets, 2), (QStringList{"Bridges", "Old and new"}));

    // Nothing selected in the stream: the message.
    w->CMBSTREAM->setCurrentIndex(-1);
    w->MakeSetBtn->click();
    EXPECT_EQ(dialogs->texts("information"), QStringList{"Please select / upload a photo from / to the photostream"});

    // Refused: the row stays, the photo list is emptied and "Open/UpLoad" disabled.
    selectSet("Trip");
    ASSERT_EQ(w->ListVewPhots->count(), 2);
    // When Flickr refuses the deletion the set row stays. The photo list is still emptied, and
    // Open/UpLoad is disabled.
    flickr.refuseDeleteSet = true;
    dialogs->answer(Answer::Yes);
    w->DeltSetBtn->click();
    EXPECT_EQ(dialogs->texts("ask"), QStringList{"Delete selected set ?"});
    EXPECT_EQ(w->ListVewSets->count(), 3);
    EXPECT_EQ(w->ListVewPhots->count(), 0);
    EXPECT_FALSE(w->POpenBtn->isEnabled());
    // No: nothing sent.
    flickr.refuseDeleteSet = false;
    flickr.methods.clear();
    dialogs->answer(Answer::No);
    w->DeltSetBtn->click();
    // Answering No sends no request at all.
    EXPECT_TRUE(flickr.methods.isEmpty());
    dialogs->answer(Answer::Yes);
    w->DeltSetBtn->click();
    EXPECT_EQ(firstColumn(*w->ListVewSets), (QStringList{"Town", "Bridges"}));
    // After the deletion no set row is current, so no other set's photos are loaded.
    EXPECT_EQ(w->ListVewSets->currentRow(), -1) << "no other set is selected and loaded";
    EXPECT_EQ(flickr.set("721"), nullptr);
}

TEST_F(FlickrWindow, StreamUploadsDeletionsAndAddingTheSelectedEntrysPhotoToASet) {
    connectWithStoredTokens();
    // The stream upload names its new entry after the file's base name, "quay", and selects it as
    // entry 3.
    const QString pic = writePicture("pics/quay.jpg");
    dialogs->chooseFile(pic);
    w->MakeStreamBtn->click();
    EXPECT_EQ(dialogs->shown().back().text, "UpLoad Photo to flickr PhotoStream");
    // Filter index 3 of the file dialog is expected for the stream upload.
    EXPECT_EQ(dialogs->shown().back().request.filterIndex, 3);
    EXPECT_EQ(test::itemTexts(*w->CMBSTREAM).last(), "quay");
    EXPECT_EQ(w->CMBSTREAM->currentIndex(), 3);
    // Uploads to the photostream alone write no history row.
    EXPECT_TRUE(historyRows().isEmpty()) << "a photostream upload is not recorded";

    // Added to the selected set: the entry's own photo.
    selectSet("Town");
    // AddPhotSetBtn adds the current stream entry's photo, which is the one just uploaded, to
    // Town. Town is then listed again as "Bridge", "quay".
    w->AddPhotSetBtn->click();
    EXPECT_TRUE(flickr.set("722")->photoIds.contains(flickr.photos.last().id));
    EXPECT_EQ(firstColumn(*w->ListVewPhots), (QStringList{"Bridge", "quay"})) << "the set listed again";

    // Deleted from the stream: the entries are rebuilt, the sets listed again.
    w->CMBSTREAM->setCurrentIndex(1);
    dialogs->answer(Answer::Yes);
    w->DeletSetBtn->click();
    EXPECT_EQ(dialogs->texts("ask").last(), "Delete selected photo from photostream ?");
    EXPECT_EQ(flickr.photo("102"), nullptr);
    EXPECT_EQ(test::itemTexts(*w->CMBSTREAM), (QStringList{"Harbour", "Bridge", "quay"}));
    EXPECT_EQ(w->streamPhoto(1)->id, "103");
    EXPECT_FALSE(w->MakeSetBtn->isEnabled());
    EXPECT_EQ(w->ListVewPhots->count(), 0);
    EXPECT_EQ(w->ListVewSets->count(), 2);
    EXPECT_EQ(flickr.badSignatures(), 0);
}

// Town holds only Bridge. No leaves the photo in place; Yes deletes it from the account, not just
// from the set.
TEST_F(FlickrWindow, DeletingTheOnlyPhotoOfASetRemovesThePhotoAndTheSetRow) {
    connectWithStoredTokens();
    selectSet("Town");
    selectPhoto("Bridge");
    dialogs->answer(Answer::No);
    w->DeletePhotBtn->click();
    EXPECT_NE(flickr.photo("103"), nullptr);
    dialogs->answer(Answer::Yes);
    w->DeletePhotBtn->click();
    EXPECT_EQ(dialogs->texts("ask"), (QStringList{"Delete selected photo from set ?", "Delete selected photo from set ?"}));
    EXPECT_EQ(flickr.photo("103"), nullptr) << "deleted from the account";
    EXPECT_EQ(w->ListVewPhots->count(), 0);
    // With its only photo gone, Town disappears from both the rows and Flickr1's sets, and Bridge
    // leaves the stream.
    EXPECT_EQ(firstColumn(*w->ListVewSets), QStringList{"Trip"});
    EXPECT_EQ(w->Flickr1->sets().size(), 1);
    EXPECT_EQ(test::itemTexts(*w->CMBSTREAM), (QStringList{"Harbour", "Market"}));
}

// Open/UpLoad sends title, description and tags from the editor. Marseille is geocoded to
// 43.296482, 5.36978, and the photo is then added to the selected set, Town.
TEST_F(FlickrWindow, OpenUpLoadSendsTheEditorAndRecordsTheFirstTag) {
    connectWithStoredTokens();
    selectSet("Town");
    w->Edit1->setText("Pier");
    w->Edit2->setText("Evening");
    w->Edit3->setText("Marseille");
    w->ListBox1->clear();
    w->ListBox1->addItems({"x", "y"});
    const QString pic = writePicture("pics/pier.jpg");
    dialogs->chooseFile(pic);
    w->POpenBtn->click();
    EXPECT_EQ(dialogs->shown().back().text, "Get Photo from flickr PhotoStream");
    ASSERT_EQ(flickr.photos.size(), 4);
    const FakeFlickr::Photo& sent = flickr.photos.last();
    EXPECT_EQ(sent.title, "Pier");
    EXPECT_EQ(sent.description, "Evening");
    EXPECT_EQ(sent.tags, (QStringList{"x", "y"}));
    EXPECT_TRUE(sent.located);
    EXPECT_DOUBLE_EQ(sent.latitude, 43.296482);
    EXPECT_TRUE(flickr.set("722")->photoIds.contains(sent.id));
    EXPECT_EQ(rowTexts(*w->ListVewPhots, 1), (QStringList{"Pier", "Evening", "43.296482 5.36978", "x;y"}));
    EXPECT_EQ(test::itemTexts(*w->CMBSTREAM).last(), "Pier");

    const QList<QVariantList> rows = historyRows();
    ASSERT_EQ(rows.size(), 1);
    // The history row records the first tag "x" in field 8, the set "Town" in field 9, the account
    // and "N" in field 12.
    expectRow(rows[0], {"Pier", "Evening", pic, "S", "flickr", "", "x", "Town", "12345678@N00", "quill test", "N"});
    EXPECT_EQ(Quillon1->ListBox1->count(), 1) << "listed under Photos Sent";

    // A failed upload and an unknown place record nothing.
    flickr.failingUploads = {"bad.jpg"};
    w->Edit3->clear();
    dialogs->chooseFile(writePicture("pics/bad.jpg"));
    w->POpenBtn->click();
    w->Edit3->setText("Atlantis");
    dialogs->chooseFile(pic);
    w->POpenBtn->click();
    EXPECT_EQ(dialogs->texts("error"), QStringList{"Location not found: Atlantis"});
    EXPECT_EQ(flickr.photos.size(), 4) << "nothing uploaded for an unknown place";
    EXPECT_EQ(historyRows().size(), 1);

    // No set row selected, or the dialog cancelled: nothing.
    w->ListVewSets->setCurrentRow(-1);
    w->Edit3->clear();
    dialogs->chooseFile(pic);
    w->POpenBtn->click();
    dialogs->chooseFile(std::nullopt);
    w->POpenBtn->click();
    EXPECT_EQ(flickr.photos.size(), 4);
    EXPECT_EQ(flickr.badSignatures(), 0);
}

// A download writes the photo's last listed size and records an "R" row holding the path it was
// written to.
TEST_F(FlickrWindow, DownLoadWritesTheLargestSizeAndRecordsTheSavedPath) {
    connectWithStoredTokens();
    selectSet("Trip");
    selectPhoto("Harbour");
    QDir().mkpath(folder.file("my.photos"));
    const struct {
        const char* chosen;
        const char* written;
    } cases[] = {{"my.photos/harbour", "my.photos/harbour"}, {"out/harbour", "out/harbour.jpg"}};
    QDir().mkpath(folder.file("out"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        dialogs->chooseFile(folder.file(c.chosen));
        w->SavePhotoBtn->click();
        EXPECT_EQ(dialogs->shown().back().text, "Get Photo from flickr Photo");
        EXPECT_EQ(dialogs->shown().back().request.filterIndex, 3);
        EXPECT_EQ(test::readFile(folder.file(c.written)), flickr.photo("101")->picture);
        const QVariantList row = historyRows().last();
        expectRow(row, {"Harbour", "Boats at dawn", folder.file(c.written), "R", "flickr", "", "sea", "Trip",
                        "12345678@N00", "quill test", "N"});
    }
    // Two downloads mean two rows listed under Photos Received.
    EXPECT_EQ(Quillon1->ListBox2->count(), 2) << "listed under Photos Received";

    // No photo row selected: nothing.
    w->ListVewPhots->setCurrentRow(-1);
    dialogs->chooseFile(folder.file("none.jpg"));
    w->SavePhotoBtn->click();
    EXPECT_FALSE(QFileInfo::exists(folder.file("none.jpg")));
    EXPECT_EQ(historyRows().size(), 2);
}

TEST_F(FlickrWindow, FolderUploadGoesIntoTheSetOfThatTitleAndListsTheSetsAgain) {
    connectWithStoredTokens();
    w->EdtAlbTitle->clear();
    // An empty album title stops the folder upload before any folder dialog opens.
    w->UpLoadFldrBtn->click();
    EXPECT_EQ(dialogs->texts("information"), QStringList{"No title set for album"});
    EXPECT_EQ(dialogs->texts("open").size(), 0) << "no dialog";

    // The folder holds a JPG, a PNG and a text file. Town gains two photos (1 + 2 = 3), so both
    // pictures are sent and the text file is not.
    const QString a = writePicture("folder/a.jpg");
    writePicture("folder/b.png");
    folder.write("folder/notes.txt", "not a picture");
    w->EdtAlbTitle->setText("Town");
    dialogs->chooseFile(a);
    w->UpLoadFldrBtn->click();
    EXPECT_EQ(dialogs->shown().back().text, "Select Folder containng Photos to UpLoad.");
    // The title "Town" matches an existing set, so no new set is made.
    EXPECT_EQ(flickr.sets.size(), 2) << "the set of that title";
    EXPECT_EQ(flickr.set("722")->photoIds.size(), 3);
    EXPECT_EQ(w->ListVewSets->count(), 2);

    w->EdtAlbTitle->setText("Folder");
    w->EdtAlbDesc->setText("From disk");
    dialogs->chooseFile(a);
    w->UpLoadFldrBtn->click();
    ASSERT_EQ(flickr.sets.size(), 3);
    // For a new title the set is created with the folder's first upload, a.jpg, as its primary.
    EXPECT_EQ(flickr.sets.last().primary, flickr.sets.last().photoIds.first());
    EXPECT_EQ(flickr.photo(flickr.sets.last().primary)->fileName, "a.jpg");
    EXPECT_EQ(rowTexts(*w->ListVewSets, 2), (QStringList{"Folder", "From disk"}));
    EXPECT_TRUE(historyRows().isEmpty()) << "a folder upload is not recorded";
}

// The album has three pictures, and two.jpg fails, so the account goes from 3 to 5 photos.
TEST_F(FlickrWindow, PickerUploadMakesOneSetAtTheFirstUploadAndRecordsOnlyWhatWasSent) {
    connectWithStoredTokens();
    const QStringList paths = writeLumaretAlbum();
    const QString one = paths.at(0), three = paths.at(2);
    flickr.failingUploads = {"two.jpg"};
    chooseWholeAlbumInPicker();
    w->LumaretAlbBtn->click();
    ASSERT_FALSE(SelAlbum1->CANCEL_FLG);

    // Uploads in tile order; the set is made right after the first one, with it as primary.
    QStringList ids;
    for (const auto& p : flickr.photos) ids << p.id;
    ASSERT_EQ(flickr.photos.size(), 5);
    // Uploads go to the upload address, not a REST method, so they are not listed here. The set is
    // created with the first photo as primary, which makes addPhoto needed only for the third.
    // setMeta is sent once per uploaded photo.
    EXPECT_EQ(flickr.methods, (QStringList{"flickr.photosets.create", "flickr.photos.setMeta",
                                           "flickr.photos.setMeta", "flickr.photosets.addPhoto"}));
    const FakeFlickr::Set& made = flickr.sets.last();
    EXPECT_EQ(made.title, "Harbour walk");
    EXPECT_EQ(made.description, "Along the quay");
    EXPECT_EQ(made.primary, ids.at(3));
    EXPECT_EQ(made.photoIds, (QStringList{ids.at(3), ids.at(4)}));
    EXPECT_EQ(flickr.photos.at(3).title, "One");
    EXPECT_EQ(flickr.photos.at(4).description, "Third");
    EXPECT_TRUE(flickr.photos.at(4).tags.isEmpty()) << "the tag is kept in the row only";
    EXPECT_EQ(rowTexts(*w->ListVewSets, 2), (QStringList{"Harbour walk", "Along the quay"}));
    // Each uploaded picture adds two stream entries, one under its file base name and one under
    // its title.
    EXPECT_EQ(test::itemTexts(*w->CMBSTREAM).mid(3), (QStringList{"one", "One", "three", "Three"}));
    EXPECT_EQ(rowTexts(*w->ListVewPhots, 1), (QStringList{"Three", "Third", "0 0", "Three"}));
    // The refusal of "Two" does not stop the album; it stays in the status label.
    EXPECT_EQ(w->Label11->text(), "Flickr refused the upload of Two: General upload failure")
        << "a refusal stays in the status label";

    const QList<QVariantList> rows = historyRows();
    ASSERT_EQ(rows.size(), 2);
    // Picker rows carry the picture's title as their tag, the album as their set, and "P" in field
    // 12.
    expectRow(rows[0], {"One", "First", one, "S", "flickr", "", "One", "Harbour walk", "12345678@N00", "quill test", "P"});
    expectRow(rows[1], {"Three", "Third", three, "S", "flickr", "", "Three", "Harbour walk", "12345678@N00", "quill test", "P"});

    // Adding a stream photo to a set takes the entry's own photo, though entries come twice now.
    selectSet("Town");
    // Entry 6 is the second entry for "Three" (3 old entries + "one", "One", "three"), and the
    // click must add photo ids[4].
    w->CMBSTREAM->setCurrentIndex(6);  // "Three"
    w->AddPhotSetBtn->click();
    EXPECT_TRUE(flickr.set("722")->photoIds.contains(ids.at(4)));

    // Closed without choosing: nothing uploaded.
    QTimer::singleShot(0, SelAlbum1, [] { SelAlbum1->CloseBtn->click(); });
    w->LumaretAlbBtn->click();
    EXPECT_EQ(flickr.photos.size(), 5);
    EXPECT_EQ(flickr.badSignatures(), 0);
}

TEST_F(FlickrWindow, CancellingAPickerUploadKeepsWhatWasSentAndRecorded) {
    connectWithStoredTokens();
    writeLumaretAlbum();
    // Cancel while the first picture is on its way: it is finished, the rest is not sent.
    fake.setBodyObserver([](const FakeRequest& r, qint64, qint64) {
        if (r.path == "/services/upload/" && WaitTask::current()) WaitTask::current()->cancel();
    });
    chooseWholeAlbumInPicker();
    w->LumaretAlbBtn->click();
    EXPECT_EQ(flickr.photos.size(), 4);
    EXPECT_EQ(flickr.sets.size(), 3);
    EXPECT_EQ(historyRows().size(), 1);
    EXPECT_EQ(w->Label11->text(), "Cancelled");
    EXPECT_TRUE(dialogs->texts("error").isEmpty());
}

TEST_F(FlickrWindow, APickerUploadWhoseSetIsRefusedLeavesThePhotosInTheStream) {
    connectWithStoredTokens();
    // The second picker reads two data sets: one group row naming the album "Walks", and detail
    // rows for its two pictures.
    Quillon1->KESTROVA_PATH = folder.file("Tessamor.cds");
    Quillon1->KESTROVA2_PATH = folder.file("TessamorDtl.cds");
    const QString one = writePicture("album/one.jpg"), two = writePicture("album/two.jpg");
    writeNewDataSet(Quillon1->KESTROVA_PATH, tessamorFields(), [&](ClientDataSet& ds) {
        ds.append();
        ds.fields(tessamor::Group).setAsString(tessamor::kPhotoAlbums);
        ds.fields(tessamor::GroupName).setAsString("Walks");
        ds.fields(tessamor::GroupDesc).setAsString("On foot");
        ds.post();
    });
    writeNewDataSet(Quillon1->KESTROVA2_PATH, tessamorDetailFields(), [&](ClientDataSet& ds) {
        for (const QString& path : {one, two}) {
            ds.append();
            ds.fields(tessamordtl::Group).setAsString(tessamor::kPhotoAlbums);
            ds.fields(tessamordtl::GroupName).setAsString("Walks");
            ds.fields(tessamordtl::FileName).setAsString(QFileInfo(path).completeBaseName());
            ds.fields(tessamordtl::FilePath).setAsString(path);
            ds.post();
        }
    });
    // With set creation refused, both pictures still reach the stream. create is tried once and
    // addPhoto never.
    flickr.refuseCreateSet = true;
    QTimer::singleShot(0, SelAlbumF1, [] {
        SelAlbumF1->TileList1TileClick(0);
        SelAlbumF1->SelectBtn->click();
        SelAlbumF1->SelectBtn2->click();
    });
    w->KestrovaAlbsBtn->click();
    ASSERT_FALSE(SelAlbumF1->CANCEL_FLG) << dialogs->texts("error").join("\n").toStdString();
    EXPECT_EQ(flickr.photos.size(), 5);
    EXPECT_EQ(flickr.sets.size(), 2);
    EXPECT_EQ(flickr.methods.count("flickr.photosets.create"), 1) << "one try per pick";
    EXPECT_EQ(flickr.methods.count("flickr.photosets.addPhoto"), 0);
    const QList<QVariantList> rows = historyRows();
    ASSERT_EQ(rows.size(), 2);
    // The rows are still recorded, with "F" in field 12 and the album name "Walks" in field 9
    // although no set exists.
    EXPECT_EQ(rows[1].at(12).toString(), "F");
    EXPECT_EQ(rows[1].at(9).toString(), "Walks");
}

TEST_F(FlickrWindow, EachRefusalShowsFlickrsMessageAndRecordsNothingThatFailed) {
    connectWithStoredTokens();
    const QString quay = writePicture("pics/quay.jpg");
    const QString pier = writePicture("pics/pier.jpg");
    const struct {
        const char* name;
        // "upload" stands for the file upload itself; a REST method name refuses that method.
        const char* refused;  // the REST method or "upload"; empty: an unreadable upload answer
        int code;
        const char* message;
        std::function<void()> act;
        const char* shown;  // the status label afterwards
        int streamEntries;  // photostream entries afterwards
    } cases[] = {
        {"Get Set", "flickr.photosets.getList", 96, "Invalid signature", [&] { w->GetSetBtn->click(); },
         "Flickr refused to list the sets: Invalid signature", 3},
        {"Make Set", "flickr.photosets.create", 105, "Service currently unavailable",
         [&] {
             w->CMBSTREAM->setCurrentIndex(2);
             w->EdtAlbTitle->setText("Bridges");
             w->MakeSetBtn->click();
         },
         "Flickr refused to make the set Bridges: Service currently unavailable", 3},
        {"Delete Set", "flickr.photosets.delete", 96, "Invalid signature",
         [&] {
             selectSet("Trip");
             dialogs->answer(Answer::Yes);
             w->DeltSetBtn->click();
         },
         "Flickr refused to delete the set Trip: Invalid signature", 3},
        {"stream upload", "upload", 5, "Filetype was not recognised",
         [&] {
             dialogs->chooseFile(quay);
             w->MakeStreamBtn->click();
         },
         "Flickr refused the upload of quay.jpg: Filetype was not recognised", 3},
        {"stream upload answered with broken XML", "", 0, "",
         [&] {
             dialogs->chooseFile(quay);
             w->MakeStreamBtn->click();
         },
         "Flickr refused the upload of quay.jpg: Flickr's answer to the upload could not be read.", 3},
        {"upload into a set", "upload", 105, "Service currently unavailable",
         [&] {
             selectSet("Town");
             dialogs->chooseFile(pier);
             w->POpenBtn->click();
         },
         "Flickr refused the upload of pier.jpg: Service currently unavailable", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no refusals. An empty refused name means the upload answer is made
        // unreadable instead of refused.
        flickr.refuse.clear();
        flickr.unreadableUpload = QString(c.refused).isEmpty();
        if (!QString(c.refused).isEmpty()) flickr.refuse.insert(c.refused, {c.code, c.message});
        w->Label11->clear();
        c.act();
        EXPECT_EQ(w->Label11->text(), c.shown);
        // A refusal must leave the sets, the stream and the history unchanged, and appear only in
        // the status label, never as an error dialog.
        EXPECT_EQ(firstColumn(*w->ListVewSets), (QStringList{"Trip", "Town"})) << "the sets stay as they were";
        EXPECT_EQ(w->CMBSTREAM->count(), c.streamEntries);
        EXPECT_TRUE(historyRows().isEmpty());
        EXPECT_TRUE(dialogs->texts("error").isEmpty());
    }
    flickr.refuse.clear();
    flickr.unreadableUpload = false;

    // The upload succeeds but the set refuses it: the photo is reported and recorded, without the set.
    flickr.refuse.insert("flickr.photosets.addPhoto", {1, "Photoset not found"});
    selectSet("Town");
    w->Edit1->setText("Pier");
    w->Edit3->clear();
    dialogs->chooseFile(pier);
    w->POpenBtn->click();
    EXPECT_EQ(w->Label11->text(), "pier.jpg was uploaded to the photostream, but Flickr refused to add it to Town: "
                                  "Photoset not found");
    EXPECT_EQ(test::itemTexts(*w->CMBSTREAM).last(), "Pier");
    EXPECT_FALSE(flickr.set("722")->photoIds.contains(flickr.photos.last().id));
    EXPECT_EQ(firstColumn(*w->ListVewPhots), QStringList{"Bridge"}) << "not listed in the set";
    const QList<QVariantList> rows = historyRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].at(1).toString(), "Pier");
    EXPECT_EQ(rows[0].at(9).toString(), "") << "no set recorded";
    EXPECT_EQ(flickr.badSignatures(), 0);
}

TEST_F(FlickrWindow, ListsThatClaimEndlessPagesStopWhereThePagesRepeat) {
    // The fake claims 100000 pages. The lists must still hold just the two sets and three photos,
    // and listing stops after page 2 repeats page 1, which is two getList calls.
    flickr.claimedPages = 100000;
    connectWithStoredTokens();
    EXPECT_EQ(firstColumn(*w->ListVewSets), (QStringList{"Trip", "Town"}));
    EXPECT_EQ(w->CMBSTREAM->count(), 3);
    flickr.methods.clear();
    w->GetSetBtn->click();
    EXPECT_EQ(flickr.methods, (QStringList{"flickr.photosets.getList", "flickr.photosets.getList"}))
        << "the second page repeats the first";
    EXPECT_EQ(firstColumn(*w->ListVewSets), (QStringList{"Trip", "Town"}));
    EXPECT_EQ(w->Label11->text(),
              "Flickr announced 100000 pages, but page 2 brought nothing new: the list stops there.");
}

TEST_F(FlickrWindow, CancelWhileFlickrTakesTheUploadStillRecordsThePhoto) {
    connectWithStoredTokens();
    selectSet("Town");
    w->Edit1->setText("Pier");
    w->Edit3->clear();
    const QString pier = writePicture("pics/pier.jpg");
    // The progress display is installed for this test only and removed before the checks, since it
    // lives on this stack frame.
    ProgressDisplay display{0};
    WaitDisplay::install(&display);
    ASSERT_TRUE(showActive(w));
    // The upload answer is held back 1.5 s, so the busy bar is shown and Cancel is pressed while
    // Flickr takes the photo.
    flickr.uploadAnswerDelayMs = 1500;
    CancelWhenShown user(display, "Waiting for Flickr to finish the upload");
    dialogs->chooseFile(pier);
    w->POpenBtn->click();
    WaitDisplay::install(nullptr);
    EXPECT_TRUE(user.pressed());
    EXPECT_EQ(user.barMaximum(), 0) << "a busy bar while Flickr takes the photo";
    ASSERT_EQ(flickr.photos.size(), 4);
    EXPECT_EQ(test::itemTexts(*w->CMBSTREAM).last(), "Pier");
    // Once Flickr has made the photo the cancel does not win: the entry and the history row are
    // still written, and the label does not say "Cancelled".
    EXPECT_NE(w->Label11->text(), "Cancelled");
    ASSERT_EQ(historyRows().size(), 1) << "the photo Flickr made is recorded";
    EXPECT_EQ(historyRows()[0].at(1).toString(), "Pier");
    EXPECT_TRUE(dialogs->texts("error").isEmpty());
}

// Whatever becomes of the steps after an upload (the set, the title and tags, a new set) — Flickr
// refusing with HTTP 500 or the user pressing Cancel in them — the photo Flickr made is recorded.
TEST_F(FlickrWindow, APhotoFlickrMadeIsRecordedWhateverTheLaterStepsDo) {
    connectWithStoredTokens();
    // The picker button only follows the option when the window is shown, so the option is set
    // before showActive.
    Quillon1->CHKLMUSE->setChecked(true);  // the picker button follows it when the window shows
    ASSERT_TRUE(showActive(w));
    const QString pier = writePicture("pics/pier.jpg");
    // This HTML 500 page is given as the reply of whichever step a case makes fail.
    const FakeResponse serverError = FakeResponse::text("<html><body>Internal Server Error</body></html>", 500,
                                                        "text/html");
    enum class Upload { IntoSet, FromPicker };
    const struct {
        const char* name;
        Upload path;
        const char* step;  // the REST method that fails
        bool cancel;       // Cancel pressed in it (else it is answered HTTP 500)
        int rows;          // history rows written
        const char* set;   // the set of the (last) row; for the picker: the album it came from
        const char* shown; // the status label afterwards (empty: not checked)
    } cases[] = {
        {"set answers 500", Upload::IntoSet, "flickr.photosets.addPhoto", false, 1, "",
         "pier.jpg was uploaded to the photostream, but Flickr refused to add it to Town: Flickr answered with an "
         "error (HTTP 500)."},
        {"Cancel in the set", Upload::IntoSet, "flickr.photosets.addPhoto", true, 1, "", "Cancelled"},
        {"title answers 500", Upload::IntoSet, "flickr.photos.setMeta", false, 1, "Town", ""},
        {"Cancel in the title", Upload::IntoSet, "flickr.photos.setMeta", true, 1, "Town", "Cancelled"},
        {"tags answer 500", Upload::IntoSet, "flickr.photos.setTags", false, 1, "Town", ""},
        {"picker: new set answers 500", Upload::FromPicker, "flickr.photosets.create", false, 1, "Harbour walk", ""},
        {"picker: title answers 500", Upload::FromPicker, "flickr.photos.setMeta", false, 1, "Harbour walk", ""},
        {"picker: second photo's set answers 500", Upload::FromPicker, "flickr.photosets.addPhoto", false, 2,
         "Harbour walk", ""},
    };
    // The album is written once; each picker case uploads all of its pictures again.
    writeLumaretAlbum();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Dialogs, replies and the cancel hook are reset per case, so the checks count only what
        // this case caused.
        dialogs->clear();
        flickr.replies.clear();
        flickr.onCall = {};
        if (c.cancel) {
            const QString step = c.step;
            // Cancelling inside the chosen REST method makes that step stop as if the user pressed
            // Cancel during it.
            flickr.onCall = [step](const QString& method) {
                if (method == step && WaitTask::current()) WaitTask::current()->cancel();
            };
        } else {
            flickr.replies.insert(c.step, serverError);
        }
        const qsizetype photosBefore = flickr.photos.size();
        const qsizetype rowsBefore = historyRows().size();
        if (c.path == Upload::IntoSet) {
            selectSet("Town");
            w->Edit1->setText("Pier");
            w->Edit3->clear();
            w->ListBox1->clear();
            w->ListBox1->addItem("quay");
            dialogs->chooseFile(pier);
            w->POpenBtn->click();
        } else {
            chooseWholeAlbumInPicker();
            w->LumaretAlbBtn->click();
            ASSERT_FALSE(SelAlbum1->CANCEL_FLG);
        }
        // The hook is removed right after the action, so reading the history and the next case are
        // not cancelled.
        flickr.onCall = {};
        EXPECT_GT(flickr.photos.size(), photosBefore) << "Flickr made the photo";
        const QList<QVariantList> rows = historyRows();
        // Rows are counted as the difference from before the case, since earlier cases leave
        // theirs.
        EXPECT_EQ(rows.size() - rowsBefore, c.rows) << "the photo Flickr made is recorded";
        // When no row was written the count check has already failed, so the field checks are
        // skipped.
        if (rows.size() == rowsBefore) continue;
        EXPECT_EQ(rows.last().at(9).toString(), c.set);
        if (c.path == Upload::IntoSet) {
            EXPECT_EQ(rows.last().at(1).toString(), "Pier");
            EXPECT_EQ(rows.last().at(8).toString(), "quay");
            EXPECT_EQ(test::itemTexts(*w->CMBSTREAM).last(), "Pier");
        }
        if (QString(c.shown).size()) EXPECT_EQ(w->Label11->text(), c.shown);
        // A 500 that no step catches is shown as the error it is, once.
        EXPECT_LE(dialogs->texts("error").size(), 1);
    }
    EXPECT_EQ(flickr.badSignatures(), 0);
}

// A service's text is shown capped, in a status line that never widens the window: the whole
// (capped) text is the label's tooltip. A refusal without a message says so; an HTTP 400 upload
// answer shows Flickr's own message; what a handler reported goes when the next one starts.
TEST_F(FlickrWindow, RefusalsOfAnySizeStayInTheStatusLineAndGoWithTheNextHandler) {
    connectWithStoredTokens();
    const QString quay = writePicture("pics/quay.jpg");
    ASSERT_TRUE(showActive(w));
    const int width = w->width();
    // 20 MiB of "x" far exceeds the 400-character cap, so the shown text must end with "…".
    const QByteArray huge(20 * 1024 * 1024, 'x');
    // The phrase is 38 characters, and six copies make 228. With the 33-character "Flickr refused
    // to list the sets: " prefix that is 261, under 400, so this case expects no cut.
    const QByteArray longWords = QByteArray("Service currently unavailable because ").repeated(6);
    const auto failJson = [](const QByteArray& message) {
        return FakeResponse::text("{\"stat\":\"fail\",\"code\":105,\"message\":\"" + message + "\"}", 200,
                                  "application/json");
    };
    const auto failXml = [](const QByteArray& message, int status) {
        return FakeResponse::text("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<rsp stat=\"fail\">\n<err code=\"5\" "
                                  "msg=\"" + message + "\" />\n</rsp>\n",
                                  status, "text/xml; charset=utf-8");
    };
    FakeResponse endlessErrorPage = FakeResponse::text({}, 500);
    // qint64 is needed because 4 × 1024³ = 2³² does not fit an int. A body that size can only pass
    // within the 5 s bound if the window reads just its start.
    endlessErrorPage.chunkedSize = qint64(4) * 1024 * 1024 * 1024;
    const auto getSets = [&] { w->GetSetBtn->click(); };
    const auto download = [&] {
        // This route replaces the picture address for the rest of the test, which is why the
        // download case comes last.
        fake.routePattern("GET", "/pictures/([^/]+)/([^/]+)\\.jpg", [&](const FakeRequest&) { return endlessErrorPage; });
        selectSet("Trip");
        selectPhoto("Harbour");
        dialogs->chooseFile(folder.file("copy.jpg"));
        w->SavePhotoBtn->click();
    };
    const auto streamUpload = [&] {
        dialogs->chooseFile(quay);
        w->MakeStreamBtn->click();
    };
    const struct {
        const char* name;
        const char* call;
        FakeResponse answer;
        std::function<void()> act;
        QString starts;  // the status label's text (or the error shown) starts so
        bool cut;        // the service's text was cut
        bool inLabel;    // shown in the status label (else as an error)
    } cases[] = {
        {"20 MB refusal", "flickr.photosets.getList", failJson(huge), getSets,
         "Flickr refused to list the sets: xxxx", true, true},
        {"20 MB error page", "flickr.photosets.getList", FakeResponse::text(huge, 500), getSets,
         "Flickr answered with an error (HTTP 500): xxxx", true, false},
        {"endless error page: only its start is read", "flickr.photosets.getList", endlessErrorPage, getSets,
         "Flickr answered with an error (HTTP 500): aaaa", true, false},
        {"20 MB upload refusal with HTTP 400", "upload", failXml(huge, 400), streamUpload,
         "Flickr refused the upload of quay.jpg: xxxx", true, true},
        {"upload refusal with HTTP 400", "upload", failXml("Filetype was not recognised", 400), streamUpload,
         "Flickr refused the upload of quay.jpg: Filetype was not recognised", false, true},
        {"long message", "flickr.photosets.getList", failJson(longWords), getSets,
         "Flickr refused to list the sets: Service currently unavailable because Service", false, true},
        {"no message", "flickr.photosets.getList", failJson(""), getSets,
         "Flickr refused to list the sets (no reason given)", false, true},
        // Last: the pictures' address stays answered so.
        {"endless error page of a download", "", endlessErrorPage, download,
         "Flickr answered with an error (HTTP 500): aaaa", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs->clear();
        flickr.replies.clear();
        if (QString(c.call).size()) flickr.replies.insert(c.call, c.answer);
        QElapsedTimer took;
        took.start();
        c.act();
        // Each case must finish within 5 s, which a window reading a 20 MiB or endless body in
        // full would exceed.
        EXPECT_LT(took.elapsed(), 5000) << "the window stays responsive";
        const QStringList errors = dialogs->texts("error");
        const QString shown = c.inLabel ? w->Label11->text() : errors.value(0);
        EXPECT_TRUE(shown.startsWith(c.starts)) << shown.left(200).toStdString();
        EXPECT_LE(shown.size(), 400) << "a service's text is capped";
        // U+2026 (…) marks a cut text, and it must appear exactly when the case says so.
        EXPECT_EQ(shown.endsWith(QChar(0x2026)), c.cut);
        // Label cases show no error dialog; the others show exactly one.
        EXPECT_EQ(errors.size(), c.inLabel ? 0 : 1) << errors.join("\n").left(300).toStdString();
        QCoreApplication::processEvents();
        EXPECT_EQ(w->width(), width) << "the window keeps its width";
        auto* status = qobject_cast<StatusLabel*>(w->Label11);
        ASSERT_NE(status, nullptr);
        // Only a text wider than the label is checked for being elided, and for the full text
        // coming back as the tooltip of a help event sent at (5, 5).
        if (c.inLabel && status->fontMetrics().horizontalAdvance(shown) > status->contentsRect().width()) {
            EXPECT_NE(status->shownText(), shown) << "elided to the label's width";
            QHelpEvent tip(QEvent::ToolTip, QPoint(5, 5), status->mapToGlobal(QPoint(5, 5)));
            QCoreApplication::sendEvent(status, &tip);
            EXPECT_EQ(QToolTip::text(), shown) << "the whole text in the tooltip";
            QToolTip::hideText();
        }
        EXPECT_TRUE(historyRows().isEmpty());
    }
    flickr.replies.clear();

    // The next handler starts with an empty status line: the refusal is gone, and so is a "Cancelled".
    w->GetSetBtn->click();
    EXPECT_EQ(w->Label11->text(), "");
    flickr.onCall = [](const QString& method) {
        if (method == "flickr.photosets.getList" && WaitTask::current()) WaitTask::current()->cancel();
    };
    w->GetSetBtn->click();
    flickr.onCall = {};
    EXPECT_EQ(w->Label11->text(), "Cancelled");
    w->GetSetBtn->click();
    EXPECT_EQ(w->Label11->text(), "");
    // A refusal reported by a handler that then refills a list (whose row change is a handler too) stays.
    flickr.refuse.insert("flickr.photos.delete", {96, "Invalid signature"});
    selectSet("Trip");
    w->CMBSTREAM->setCurrentIndex(0);
    dialogs->answer(Answer::Yes);
    w->DeletSetBtn->click();
    EXPECT_EQ(w->Label11->text(), "Flickr refused to delete the photo Harbour: Invalid signature");
}
