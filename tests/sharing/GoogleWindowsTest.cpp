// The Google Photos and YouTube windows once connected, against fakes of the two APIs on 127.0.0.1
// that accept only the tokens of the fake sign-in: lists, edits, transfers and the history rows
// they write.
#include "app/AppWindows.h"
#include "platform/cloud/GooglePhotosClient.h"
#include "platform/cloud/GoogleService.h"
#include "platform/cloud/TestBrowser.h"
#include "platform/cloud/YouTubeClient.h"
#include "platform/core/BlockingWait.h"
#include "platform/data/ClientDataSet.h"
#include "platform/secrets/SecretStore.h"
#include "platform/ui/ItemListView.h"
#include "platform/ui/ProgressWindow.h"
#include "platform/ui/RowList.h"
#include "platform/ui/WebImage.h"
#include "sharing/PrmptGoogle.h"
#include "sharing/PrmptUTube.h"
#include "sharing/SelAlbumLM.h"
#include "shell/QuillonM.h"
#include "shell/SiblingData.h"
#include "support/DataSetFiles.h"
#include "support/FakeCloudServices.h"
#include "support/FakeGoogleApis.h"
#include "support/ProgressCancel.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QTest>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

using namespace quillon;

namespace {

// Every picture is 64 by 48 and encoded as JPG, so only the colour tells one upload from another;
// the tests compare stored bytes, for example the green upload against the red sun.jpg download.
QByteArray jpeg(QColor colour) { return solidPicture(colour, {64, 48}, "JPG"); }

// Collects the text of one column for every row, top to bottom; an empty list gives an empty
// QStringList, which the tests compare against `{}` for albums without photos.
QStringList rowTexts(const ItemListView& list, int column) {
    QStringList out;
    for (int r = 0; r < list.count(); ++r) out << list.text(r, column);
    return out;
}

// Each test gets its own temporary working folder, scripted dialogs and one fake HTTP server that
// hosts the sign-in, Photos and YouTube fakes, so file paths and request counts start fresh every
// time.
class GoogleWindows : public ::testing::Test {
protected:
    // The config must exist before createAppWindows, because the windows take their base URL and
    // key from it; the stored secret is the same string the fake provider is built with at the
    // `google` member, so the sign-in exchange matches.
    void SetUp() override {
        writeConfig();
        SecretStore::instance().write("google/secret", "s3cr+t/=");
        // Both API fakes check each token against the fake sign-in, so a request that reaches them
        // without a token it issued is refused; the lambda captures `this`, which stays valid
        // because the fakes are members of the same fixture.
        const auto valid = [this](const QString& t) { return google.isValidAccessToken(t); };
        photosApi.acceptToken = valid;
        youtubeApi.acceptToken = valid;
        createAppWindows();
    }
    void TearDown() override {
        // The picker is hidden first, and only when it was created, before the windows are
        // destroyed.
        if (SelAlbum1) SelAlbum1->hide();
        destroyAppWindows();
    }
    // The settings of the run; `net` adds [net] settings.
    void writeConfig(const QString& net = {}) {
        // `net` is inserted right after log_folder inside the [net] section, so each of its lines
        // must end in a newline, as restartWith's argument does; base_url points every Google call
        // at the fake server, and key matches the client id given to the fake provider.
        test::writeTestConfig("[net]\nlog_folder=" + folder.file("logs") + "\n" + net + "[google]\nbase_url=" +
                              fake.baseUrl().toString() +
                              "\nkey=client-123\ncallback_port=0\nphotos_callback_port=0\nyoutube_callback_port=0\n");
    }
    // A fresh upload attempt: the next `bodies` upload bodies are answered with `status` (0: a cut
    // connection, -1: no answer), the session keeping `keep` bytes of each.
    void failNextUploads(int bodies, int status, qint64 keep) {
        // The dialog record, the sessions and the status-query count are cleared so that each
        // case's assertions count only its own upload; for example failNextUploads(3, 0, 300 *
        // 1024) cuts the next three bodies after the session keeps 300 KiB of each.
        dialogs->clear();
        youtubeApi.sessions.clear();
        youtubeApi.statusQueries = 0;
        youtubeApi.failNextUpload = bodies;
        youtubeApi.failStatus = status;
        youtubeApi.keepBytes = keep;
    }
    // The program started again with these [net] settings.
    void restartWith(const QString& net) {
        // The windows are destroyed before the config is rewritten, so the new ones read the new
        // settings when they are created.
        destroyAppWindows();
        writeConfig(net);
        createAppWindows();
    }

    void connectPhotos() {
        // The ASSERT inside this void helper ends only the helper on failure, as gtest does for
        // subroutines; the test goes on to assertions of its own.
        PrmptGoogle1->PConnectBtn->click();
        ASSERT_TRUE(waitUntil([] { return PrmptGoogle1->connected(); }, 5000));
    }
    void connectYouTube() {
        PrmptUTube1->ConnectBtn->click();
        ASSERT_TRUE(waitUntil([] { return PrmptUTube1->connected(); }, 5000));
        // A connection counts as clean only when no dialog at all was shown; the failure message
        // prints any error texts.
        ASSERT_TRUE(dialogs->shown().empty()) << dialogs->texts("error").join("\n").toStdString();
    }
    // Albums "Holidays" (three photos, the first without description), "Empty" and "Garden".
    void addAlbums() {
        // `holidays` keeps the id the fake gave the first album, so later checks can match the
        // search's albumId and where an upload was stored.
        holidays = photosApi.addAlbum("Holidays");
        photosApi.addItem(holidays, "sea.jpg", "", jpeg(Qt::blue));
        photosApi.addItem(holidays, "sand.jpg", "Warm sand", jpeg(Qt::yellow));
        photosApi.addItem(holidays, "sun.jpg", "Sunset", jpeg(Qt::red));
        photosApi.addAlbum("Empty");
        photosApi.addAlbum("Garden");
    }
    // Gets the albums and opens album `row` as a click does.
    void openAlbum(int row) {
        // Get Albums is clicked every time, so the album list is read again before the row is
        // chosen; ListVewAlbsClick is then called directly rather than through a mouse event.
        PrmptGoogle1->PGetAlbBtn->click();
        PrmptGoogle1->ListVewAlbs->setCurrentRow(row);
        PrmptGoogle1->ListVewAlbsClick();
    }
    // Videos get ids v1..vn and titles "Clip 1".."Clip n" in append order, so videos[0] is v1
    // until an upload puts a new video in front.
    void addVideos(int n) {
        for (int i = 1; i <= n; ++i) {
            FakeVideo v;
            v.id = QStringLiteral("v%1").arg(i);
            v.title = QStringLiteral("Clip %1").arg(i);
            v.description = QStringLiteral("About clip %1").arg(i);
            v.tags = {"family", "2026"};
            youtubeApi.videos.append(v);
        }
    }
    // Every request to the APIs carried the token in its Authorization header and nowhere else.
    void expectTokenOnlyInHeader() {
        // Both fakes count tokens found in URLs and the sum must be zero; every request under the
        // API paths must also carry a valid bearer token, while /media/ picture requests are
        // checked separately for having none.
        EXPECT_EQ(photosApi.tokenInUrl + youtubeApi.tokenInUrl, 0);
        for (const FakeRequest& r : fake.requests())
            if (r.path.startsWith("/v1/") || r.path.startsWith("/youtube/") || r.path.startsWith("/oauth2/v2")) {
                EXPECT_TRUE(google.isValidAccessToken(r.bearerToken())) << r.path.toStdString();
            }
    }

    // The records of the history files, as the next run reads them, in index order.
    QList<QVariantList> photoRows() const { return readDataSetRecords(folder.file("Photos.cds")); }
    // The history files are read from the temporary folder the way the next run would read them;
    // mediaRows holds the YouTube uploads.
    QList<QVariantList> mediaRows() const { return readDataSetRecords(folder.file("MMedia.cds")); }
    // Matches field 0 against the record id a list row holds; with no match it returns an empty
    // list, and photoFields then gives ten empty fields because QList::value yields a default for
    // an index out of range.
    QVariantList photoRowWithId(qint64 id) const {
        for (const QVariantList& r : photoRows())
            if (r.at(0).toLongLong() == id) return r;
        return {};
    }
    // Photo record fields 1..12 but the date key and the comments, as one line.
    static std::string photoFields(const QVariantList& r) {
        QStringList out;
        for (int i : {1, 2, 3, 4, 5, 8, 9, 10, 11, 12}) out << r.value(i).toString();
        return out.join('|').toStdString();
    }
    // Joins expected fields with the same separator as photoFields, so the two strings compare
    // directly.
    static std::string line(const QStringList& fields) { return fields.join('|').toStdString(); }

    // Declared before `cwd`, so the folder already exists when the working folder is set to it.
    test::TempFolder folder;
    test::ScopedWorkingFolder cwd{folder.path()};
    ScopedScriptedDialogs dialogs;
    // The server is declared before the fakes that take it by reference, so it is built first and
    // destroyed last.
    FakeHttpServer fake;
    FakeOAuth2Provider google{fake, FakeOAuth2Provider::Family::Google, "client-123", "s3cr+t/="};
    FakeGooglePhotos photosApi{fake, {}};
    FakeYouTube youtubeApi{fake, {}};
    test::TestBrowser browser;
    // Empty until addAlbums sets it.
    QString holidays;
};

}  // namespace

// --- Google Photos --------------------------------------------------------------------------------

TEST_F(GoogleWindows, PhotosListAlbumsAndPhotosWithTheirDetailsOnlyWhenAsked) {
    // The fake's page size of 2 makes three albums span two album pages and three photos two
    // search pages; the count of two searches below proves every page was read.
    addAlbums();
    photosApi.pageSize = 2;  // albums come in two pages
    connectPhotos();
    // Connecting alone must neither fill the album list nor request albums.
    EXPECT_EQ(PrmptGoogle1->ListVewAlbs->count(), 0) << "nothing loads before Get Albums";
    EXPECT_EQ(fake.count("GET", "/v1/albums"), 0);

    openAlbum(0);
    EXPECT_EQ(rowTexts(*PrmptGoogle1->ListVewAlbs, 0), (QStringList{"Holidays", "Empty", "Garden"}));
    // The second column shows the placeholders "Item 0" to "Item 2", not the album descriptions,
    // and the album description box takes "Item 0".
    EXPECT_EQ(rowTexts(*PrmptGoogle1->ListVewAlbs, 1), (QStringList{"Item 0", "Item 1", "Item 2"}));
    EXPECT_EQ(PrmptGoogle1->EdtAlbTitle->text(), "Holidays");
    EXPECT_EQ(PrmptGoogle1->EdtAlbDesc->text(), "Item 0");
    EXPECT_EQ(rowTexts(*PrmptGoogle1->ListVewPhots, 0), (QStringList{"sea.jpg", "sand.jpg", "sun.jpg"}));
    EXPECT_EQ(rowTexts(*PrmptGoogle1->ListVewPhots, 1), (QStringList{"", "Warm sand", "Sunset"}));
    EXPECT_EQ(PrmptGoogle1->Label11->text(), "Results: 1 to 3");
    EXPECT_EQ(fake.count("POST", "/v1/mediaItems:search"), 2);  // every page of the album
    // Keeps the last search request so its JSON body can be checked for the album id of Holidays.
    const FakeRequest* search = nullptr;
    for (const FakeRequest& r : fake.requests())
        if (r.path == "/v1/mediaItems:search") search = &r;
    ASSERT_TRUE(search);
    EXPECT_EQ(search->json().value("albumId").toString(), holidays);

    // A photo row: its details, and its picture asked for at the image control's size, without token.
    for (const auto& c : {std::pair<int, const char*>{0, "Item 0"}, {2, "Sunset"}}) {
        // Row 0 has an empty description and row 2 "Sunset", so the tags box is expected to show
        // "Item 0" and then "Sunset".
        PrmptGoogle1->ListVewPhots->setCurrentRow(c.first);
        EXPECT_EQ(PrmptGoogle1->EdtPhotTags->text(), c.second);
    }
    EXPECT_EQ(PrmptGoogle1->EdtPhotDesc->text(), "Sunset");
    EXPECT_EQ(PrmptGoogle1->Label5->text(), "sun.jpg");
    EXPECT_TRUE(PrmptGoogle1->EdtURL->text().contains("/media/")) << PrmptGoogle1->EdtURL->text().toStdString();
    // The picture URL is expected to end with a width-height suffix for the image control, not the
    // picture's own 64 by 48.
    EXPECT_TRUE(PrmptGoogle1->CloudImage1->url().toString().endsWith("=w49-h48"));
    // Waits up to 5 s for the picture to load from the fake before checking the picture requests.
    ASSERT_TRUE(waitUntil([] { return !PrmptGoogle1->CloudImage1->picture().isNull(); }, 5000));
    for (const FakeRequest& r : fake.requests())
        if (r.path.startsWith("/media/")) {
            // Picture URLs are fetched without an Authorization header.
            EXPECT_TRUE(r.bearerToken().isEmpty()) << "a token sent to a picture";
        }

    // Row 1 is "Empty": opening it must clear the photo list and report zero results.
    openAlbum(1);
    EXPECT_EQ(PrmptGoogle1->ListVewPhots->count(), 0);
    EXPECT_EQ(PrmptGoogle1->Label11->text(), "Results: 0");
    expectTokenOnlyInHeader();
}

TEST_F(GoogleWindows, PhotosTheAlbumListIsDrivenByTheKeyboardAsByTheMouse) {
    addAlbums();
    connectPhotos();
    // Shown so that key clicks reach the focused list.
    PrmptGoogle1->show();
    PrmptGoogle1->PGetAlbBtn->click();
    ItemListView* albums = PrmptGoogle1->ListVewAlbs;
    ASSERT_EQ(albums->count(), 3);
    albums->setFocus();
    // Hooks every default button of the window, so a Return that falls through the list to the
    // dialog's default button would show up.
    bool defaultButtonPressed = false;
    for (QPushButton* b : PrmptGoogle1->findChildren<QPushButton*>())
        if (b->isDefault()) QObject::connect(b, &QPushButton::clicked, [&] { defaultButtonPressed = true; });

    struct Step { Qt::Key key; const char* album; QStringList photos; };
    // Down with no current row selects the first row, Holidays; End jumps to Garden, the last row,
    // which has no photos.
    const Step steps[] = {{Qt::Key_Down, "Holidays", {"sea.jpg", "sand.jpg", "sun.jpg"}},  // the first row
                          {Qt::Key_Down, "Empty", {}},
                          {Qt::Key_Up, "Holidays", {"sea.jpg", "sand.jpg", "sun.jpg"}},
                          {Qt::Key_End, "Garden", {}}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.album);
        QTest::keyClick(albums, step.key);
        EXPECT_EQ(PrmptGoogle1->EdtAlbTitle->text(), step.album);
        EXPECT_EQ(rowTexts(*PrmptGoogle1->ListVewPhots, 0), step.photos);
    }
    // Return on the current album reads it again, and goes no further than the list.
    const int searches = fake.count("POST", "/v1/mediaItems:search");
    // Return rereads the current album with one more search, and the default-button flag must stay
    // false.
    QTest::keyClick(albums, Qt::Key_Return);
    EXPECT_EQ(fake.count("POST", "/v1/mediaItems:search"), searches + 1);
    EXPECT_EQ(PrmptGoogle1->EdtAlbTitle->text(), "Garden");
    EXPECT_FALSE(defaultButtonPressed);
    EXPECT_TRUE(dialogs->shown().empty()) << dialogs->texts("error").join("\n").toStdString();
    PrmptGoogle1->hide();
}

TEST_F(GoogleWindows, PhotosMakeDeleteAndUpdateAsTheServiceAllows) {
    addAlbums();
    connectPhotos();
    openAlbum(0);

    // "Make Album": a second album of an existing title is made and the list read again.
    PrmptGoogle1->EdtAlbTitle->setText("Holidays");
    // Making an album with a title that already exists is expected to add a second "Holidays" at
    // the end of the reread list, with a request body that holds only the title.
    PrmptGoogle1->PMakeAlbBtn->click();
    EXPECT_EQ(rowTexts(*PrmptGoogle1->ListVewAlbs, 0), (QStringList{"Holidays", "Empty", "Garden", "Holidays"}));
    const FakeRequest* made = nullptr;
    for (const FakeRequest& r : fake.requests())
        if (r.method == "POST" && r.path == "/v1/albums") made = &r;
    ASSERT_TRUE(made);
    EXPECT_EQ(made->json(), (QJsonObject{{"album", QJsonObject{{"title", "Holidays"}}}}));

    // "Delete Album": an album with loaded photos refuses; an empty one asks and, unless the answer
    // is No, only reads the list again. Nothing is ever deleted at the service.
    PrmptGoogle1->ListVewAlbs->setCurrentRow(3);  // the new one: never opened
    // Row 3 is the album just made, which has never been opened and so has no loaded photos; with
    // No the list is not reread, with Yes it is reread once.
    dialogs->answer(Answer::No);
    int reads = fake.count("GET", "/v1/albums");
    PrmptGoogle1->PDeltAlbBtn->click();
    EXPECT_EQ(dialogs->texts("ask"), QStringList{"Do you want to Delete the Album - Holidays ?"});
    EXPECT_EQ(fake.count("GET", "/v1/albums"), reads);
    dialogs->answer(Answer::Yes);
    PrmptGoogle1->PDeltAlbBtn->click();
    EXPECT_EQ(fake.count("GET", "/v1/albums"), reads + 1);
    openAlbum(0);
    dialogs->clear();
    // Holidays now has loaded photos, so Delete only shows the information text, and the fake
    // still holds all four albums.
    PrmptGoogle1->PDeltAlbBtn->click();
    EXPECT_EQ(dialogs->texts("information"),
              QStringList{"Photos present in Photo Album. Please Delete Photos Before Deleting Album."});
    EXPECT_EQ(photosApi.albums.size(), 4);

    // "UpDate Photo" keeps the description here and sends nothing.
    PrmptGoogle1->ListVewPhots->setCurrentRow(1);
    // Row 1 is sand.jpg; UpDate Photo changes the description on the item held by the list and
    // sends no request at all.
    PrmptGoogle1->EdtPhotDesc->setText("Hot sand");
    const int requests = int(fake.requests().size());
    PrmptGoogle1->UpDatePhotBtn->click();
    EXPECT_EQ(PrmptGoogle1->ListVewPhots->currentItem<GooglePhoto>()->description, "Hot sand");
    EXPECT_EQ(fake.requests().size(), requests);
    for (const FakeRequest& r : fake.requests()) EXPECT_NE(r.method, "DELETE");
    EXPECT_TRUE(dialogs->texts("error").isEmpty()) << dialogs->texts("error").join("\n").toStdString();
}

TEST_F(GoogleWindows, PhotosSingleUploadAndDownloadAreRecordedAtOnce) {
    addAlbums();
    connectPhotos();
    openAlbum(0);
    // The description and tags typed here are expected in both the upload row and the download
    // row.
    PrmptGoogle1->ListVewPhots->setCurrentRow(2);  // sun.jpg: Label5 names it
    PrmptGoogle1->EdtPhotDesc->setText("Boats");
    PrmptGoogle1->EdtPhotTags->setText("harbour");
    const QByteArray picture = jpeg(Qt::green);
    const QString file = folder.write("up/boats.jpg", picture);
    const QString target = folder.file("down/copy");
    QDir().mkpath(folder.file("down"));

    // Both dialogs cancelled: nothing sent, nothing recorded.
    dialogs->chooseFile(std::nullopt);
    // A nullopt choice stands for a cancelled file dialog; neither click may upload, and
    // Photos.cds may exist but must hold no record.
    PrmptGoogle1->POpenBtn->click();
    dialogs->chooseFile(std::nullopt);
    PrmptGoogle1->PDownLdBtn->click();
    EXPECT_EQ(photosApi.uploadsReceived, 0);
    EXPECT_FALSE(QFileInfo::exists(folder.file("Photos.cds")) && !photoRows().isEmpty());

    // ListBox1 lists sent transfers and ListBox2 received ones; counting first makes the new row's
    // index `sent` or `received`.
    const int sent = Quillon1->ListBox1->count(), received = Quillon1->ListBox2->count();
    dialogs->chooseFile(file);
    PrmptGoogle1->POpenBtn->click();
    // The chosen path has no extension; the file is expected as target + ".jpg", and it is the
    // only file in the folder.
    dialogs->chooseFile(target);  // no extension: ".jpg" is added
    PrmptGoogle1->PDownLdBtn->click();
    ASSERT_TRUE(dialogs->texts("error").isEmpty()) << dialogs->texts("error").join("\n").toStdString();

    const FakeGoogleItem& stored = photosApi.items.last();
    EXPECT_EQ(stored.albumId, holidays);
    EXPECT_EQ(stored.fileName, "boats.jpg");
    EXPECT_EQ(stored.description, "Boats");
    EXPECT_EQ(stored.bytes, picture);
    // The download is of the selected sun.jpg, items[2], so its red bytes must equal what the fake
    // stores for it.
    EXPECT_EQ(test::readFile(target + ".jpg"), photosApi.items[2].bytes);
    EXPECT_TRUE(QDir(folder.file("down")).entryList(QDir::Files | QDir::Hidden) == QStringList{"copy.jpg"});
    // The last dialog is the save dialog, offered with the selected photo's name and filter index
    // 3.
    EXPECT_EQ(dialogs->shown().back().request.fileName, "sun.jpg");
    EXPECT_EQ(dialogs->shown().back().request.filterIndex, 3);

    // Each transfer's row, field by field, listed at once.
    ASSERT_EQ(Quillon1->ListBox1->count(), sent + 1);
    ASSERT_EQ(Quillon1->ListBox2->count(), received + 1);
    const RowItem& up = Quillon1->ListBox1->item(sent);
    const RowItem& down = Quillon1->ListBox2->item(received);
    EXPECT_EQ(up.label, "Google - boats.jpg");
    EXPECT_EQ(down.label, "Google - sun.jpg");
    const QString me = photosApi.userId, name = photosApi.userName;
    // The upload row has direction "S" and the local source file; the download row has "R", the
    // saved path and the name of the photo downloaded, with the typed description and tags in
    // both.
    EXPECT_EQ(photoFields(photoRowWithId(up.recordId)),
              line({"boats.jpg", "Boats", file, "S", "Google", "harbour", "Holidays", me, name, "N"}));
    EXPECT_EQ(photoFields(photoRowWithId(down.recordId)),
              line({"sun.jpg", "Boats", target + ".jpg", "R", "Google", "harbour", "Holidays", me, name, "N"}));
    const QVariantList row = photoRowWithId(up.recordId);
    // The date key is expected to be 14 characters, and field 13 a time within 60 s of now.
    EXPECT_EQ(row.at(6).toString().size(), 14);  // the date key
    EXPECT_LE(qAbs(row.at(13).toDateTime().secsTo(QDateTime::currentDateTime())), 60);
    expectTokenOnlyInHeader();
}

TEST_F(GoogleWindows, PhotosAFailedDownloadLeavesNoFileAndNoRow) {
    addAlbums();
    connectPhotos();
    openAlbum(0);
    // Row 0 is sea.jpg; removing it from the fake makes the download request fail.
    PrmptGoogle1->ListVewPhots->setCurrentRow(0);
    photosApi.items.removeFirst();  // gone at the service since the list was read
    const QString target = folder.file("down/sea.jpg");
    QDir().mkpath(folder.file("down"));
    dialogs->chooseFile(target);
    PrmptGoogle1->PDownLdBtn->click();
    // Exactly one error, no file left in the folder, even a partial one, and no received row.
    EXPECT_EQ(dialogs->texts("error").size(), 1);
    EXPECT_TRUE(QDir(folder.file("down")).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_EQ(Quillon1->ListBox2->count(), 0);
}

TEST_F(GoogleWindows, PhotosFolderUploadDropsItsFailuresAndRecordsNothing) {
    addAlbums();
    connectPhotos();
    openAlbum(0);
    // With no album title, the folder upload stops at an information message before asking for a
    // folder.
    PrmptGoogle1->EdtAlbTitle->clear();
    PrmptGoogle1->UpLoadFldrBtn->click();
    EXPECT_EQ(dialogs->texts("information"), QStringList{"No title set for Album"});

    QDir().mkpath(folder.file("pics"));
    // b.PNG has an upper-case extension and is made to fail at the fake; notes.txt is not a
    // picture, so only a.jpg and c.gif should reach Garden.
    for (const char* n : {"a.jpg", "b.PNG", "c.gif", "notes.txt"}) folder.write(QString("pics/") + n, jpeg(Qt::gray));
    photosApi.failUploadsOf = QStringList{"b.PNG"};
    PrmptGoogle1->EdtAlbTitle->setText("Garden");
    // Choosing any file stands for choosing its folder.
    dialogs->chooseFile(folder.file("pics/notes.txt"));  // any file of the folder
    PrmptGoogle1->UpLoadFldrBtn->click();
    EXPECT_TRUE(dialogs->texts("error").isEmpty()) << dialogs->texts("error").join("\n").toStdString();
    QStringList inGarden;
    for (const FakeGoogleItem& i : photosApi.items)
        if (i.albumId == photosApi.albums[2].first) inGarden << i.fileName;
    inGarden.sort();
    EXPECT_EQ(inGarden, (QStringList{"a.jpg", "c.gif"}));
    EXPECT_EQ(photosApi.albums.size(), 3) << "the album of that title is used";
    // A folder upload adds no history row, and the album list still shows three albums.
    EXPECT_EQ(Quillon1->ListBox1->count(), 0);
    EXPECT_EQ(PrmptGoogle1->ListVewAlbs->count(), 3);

    // A folder upload whose album cannot be read fails without a message too.
    photosApi.acceptToken = [](const QString&) { return false; };
    // With every Photos token refused, the only error expected comes from the album refresh after
    // the upload, not from the upload itself.
    dialogs->chooseFile(folder.file("pics/a.jpg"));
    PrmptGoogle1->UpLoadFldrBtn->click();
    EXPECT_EQ(dialogs->texts("error").size(), 1) << "only the album refresh after it reports";
}

TEST_F(GoogleWindows, PhotosPickedInThePickerGoIntoTheNewAlbumAndAMissingFileIsSkipped) {
    addAlbums();
    // An existing album titled "Summer": the picker upload must make a new album of that title and
    // leave this one empty.
    const QString summerOld = photosApi.addAlbum("Summer");
    // The option and the data-set path together are what enable LumaretAlbBtn when the window is
    // shown.
    Quillon1->CHKLMUSE->setChecked(true);
    Quillon1->LUMARET_PATH = folder.file("Downloads/Corvella.cds");
    QDir().mkpath(folder.file("Downloads"));
    const QString beach = folder.write("pics/beach.jpg", jpeg(Qt::cyan)),
                  dunes = folder.write("pics/dunes.jpg", jpeg(Qt::darkYellow)),
                  lost = folder.write("pics/lost.jpg", jpeg(Qt::black));
    // The first row names the album Summer with the description "Beach days", and each of the
    // other three gives a photo's title, description, path and album; fields are written from
    // index 1, and field 0 is left as it is.
    writeNewDataSet(Quillon1->LUMARET_PATH, corvellaFields(), [&](ClientDataSet& ds) {
        for (const QStringList& row : QList<QStringList>{{" A", "Summer", "Beach days"},
                                                           {"DA", "Beach", "On the sand", beach, "Summer"},
                                                           {"DA", "Lost", "Deleted later", lost, "Summer"},
                                                           {"DA", "Dunes", "Wind", dunes, "Summer"}}) {
            ds.append();
            for (int i = 0; i < row.size(); ++i) ds.fields(i + 1).setAsString(row[i]);
            ds.post();
        }
    });
    connectPhotos();
    PrmptGoogle1->show();
    EXPECT_TRUE(PrmptGoogle1->LumaretAlbBtn->isEnabled());

    // Queued with SelAlbum1 as context, it runs inside the event loop the click below enters,
    // choosing tile 0, selecting all its photos and deleting lost.jpg before SelectBtn2 is
    // pressed.
    QTimer::singleShot(0, SelAlbum1, [&] {
        SelAlbum1->TileList1TileClick(0);  // the album
        SelAlbum1->SelectBtn->click();     // all of its photos
        QFile::remove(lost);               // gone before the picker closes
        SelAlbum1->SelectBtn2->click();
    });
    PrmptGoogle1->LumaretAlbBtn->click();
    ASSERT_TRUE(dialogs->texts("error").isEmpty()) << dialogs->texts("error").join("\n").toStdString();

    // Five albums: the four before plus the new Summer, which is the last one in the fake's list.
    ASSERT_EQ(photosApi.albums.size(), 5);
    const QString summerNew = photosApi.albums.last().first;
    QStringList inNew, inOld;
    for (const FakeGoogleItem& i : photosApi.items) {
        if (i.albumId == summerNew) inNew << i.fileName + "|" + i.description;
        if (i.albumId == summerOld) inOld << i.fileName;
    }
    // lost.jpg is skipped without an error, and the two others carry their descriptions from the
    // data set.
    EXPECT_EQ(inNew, (QStringList{"beach.jpg|On the sand", "dunes.jpg|Wind"}));
    EXPECT_TRUE(inOld.isEmpty());
    EXPECT_EQ(PrmptGoogle1->EdtAlbTitle->text(), "Summer");
    EXPECT_EQ(PrmptGoogle1->EdtAlbDesc->text(), "Beach days");
    EXPECT_EQ(PrmptGoogle1->ListVewAlbs->count(), 5);
    // The status line names the last photo added and the album it came from.
    EXPECT_EQ(PrmptGoogle1->Label11->text(), "Dunes Added to Google Photos from Summer");
    ASSERT_EQ(Quillon1->ListBox1->count(), 2);
    const QString me = photosApi.userId, name = photosApi.userName;
    // The picker rows use the tile title (Beach, not beach.jpg) as name and tags, and end in "P".
    EXPECT_EQ(photoFields(photoRowWithId(Quillon1->ListBox1->item(0).recordId)),
              line({"Beach", "On the sand", beach, "S", "Google", "Beach", "Summer", me, name, "P"}));
    EXPECT_EQ(photoFields(photoRowWithId(Quillon1->ListBox1->item(1).recordId)),
              line({"Dunes", "Wind", dunes, "S", "Google", "Dunes", "Summer", me, name, "P"}));

    // The file-organiser picker's paths are trimmed; a failing upload stops the loop there.
    photosApi.failUploadsOf = QStringList{"dunes.jpg"};
    const QString failure = test::messageOf([&] {
        // The first path ends in two spaces that must be trimmed; dunes.jpg fails, so the third
        // tile is never sent and only one row is added, taking the list from 2 to 3.
        PrmptGoogle1->UploadPicked("Dunes", "", {Tile{"Beach", "again", "", beach + "  ", ""},
                                                 Tile{"Dunes", "", "", dunes, ""}, Tile{"Beach", "", "", beach, ""}},
                                   "F");
    });
    EXPECT_FALSE(failure.isEmpty());
    EXPECT_EQ(Quillon1->ListBox1->count(), 3);
    // The row takes the tile's title and description, the trimmed path, the album name "Dunes" and
    // the source "F".
    EXPECT_EQ(photoFields(photoRowWithId(Quillon1->ListBox1->item(2).recordId)),
              line({"Beach", "again", beach, "S", "Google", "Beach", "Dunes", photosApi.userId, photosApi.userName, "F"}));
    expectTokenOnlyInHeader();
}

TEST_F(GoogleWindows, PhotosPickerButtonsFollowTheOptionsWhenShownAndTheConnection) {
    // The button states are set from the two options when the window is shown, each the opposite
    // of the other here.
    for (const bool use : {false, true}) {
        Quillon1->CHKLMUSE->setChecked(use);
        Quillon1->CHKUSEKS->setChecked(!use);
        PrmptGoogle1->show();
        EXPECT_EQ(PrmptGoogle1->LumaretAlbBtn->isEnabled(), use);
        EXPECT_EQ(PrmptGoogle1->KestrovaAlbsBtn->isEnabled(), !use);
        PrmptGoogle1->hide();
    }
    // The last loop pass left KestrovaAlbsBtn disabled, so its being enabled after connecting
    // proves the connection enables both buttons.
    connectPhotos();
    EXPECT_TRUE(PrmptGoogle1->LumaretAlbBtn->isEnabled());
    EXPECT_TRUE(PrmptGoogle1->KestrovaAlbsBtn->isEnabled());
}

// --- YouTube --------------------------------------------------------------------------------------

TEST_F(GoogleWindows, YouTubeShowsTheFirstPageOnceConnectedAndPagesOn) {
    // Twelve videos with the default page size of five give pages of 5, 5 and 2.
    addVideos(12);
    connectYouTube();
    const ItemListView& list = *PrmptUTube1->ListVewVideos;
    // Column 0 numbers rows within the page, and column 3 shows the fake's publish time in local
    // time as day/month/year hours:minutes.
    EXPECT_EQ(rowTexts(list, 0), (QStringList{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(rowTexts(list, 1), (QStringList{"Clip 1", "Clip 2", "Clip 3", "Clip 4", "Clip 5"}));
    EXPECT_EQ(list.text(0, 2), "About clip 1");
    EXPECT_EQ(list.text(0, 3),
              QDateTime::fromString("2026-03-04T05:06:07Z", Qt::ISODate).toLocalTime().toString("dd/MM/yyyy hh:mm"));

    const auto titles = [&] { return rowTexts(list, 1); };
    PrmptUTube1->Next->click();
    EXPECT_EQ(titles(), (QStringList{"Clip 6", "Clip 7", "Clip 8", "Clip 9", "Clip 10"}));
    // The numbering starts again at "1" on each page.
    EXPECT_EQ(rowTexts(list, 0).first(), "1");
    PrmptUTube1->Next->click();
    EXPECT_EQ(titles(), (QStringList{"Clip 11", "Clip 12"}));
    const int reads = fake.count("GET", "/youtube/v3/playlistItems");
    // Next past the last page empties the list without asking the service.
    PrmptUTube1->Next->click();  // past the last page
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(fake.count("GET", "/youtube/v3/playlistItems"), reads);

    // Index 1 of the page-size combo is 10; changing it reloads the first page, and Get Videos
    // loads the same page again.
    PrmptUTube1->cbPageSize->setCurrentIndex(1);  // "10": the first page again
    EXPECT_EQ(list.count(), 10);
    PrmptUTube1->GetVideos->click();
    EXPECT_EQ(list.count(), 10);
    EXPECT_EQ(titles().first(), "Clip 1");
    QStringList sizes;
    // Records maxResults and pageToken of each list request; the fake's page tokens for this run
    // are "5" and "10".
    for (const FakeRequest& r : fake.requests())
        if (r.path == "/youtube/v3/playlistItems") sizes << r.param("maxResults") + ":" + r.param("pageToken");
    EXPECT_EQ(sizes, (QStringList{"5:", "5:5", "5:10", "10:", "10:"}));
    EXPECT_TRUE(dialogs->shown().empty());
    expectTokenOnlyInHeader();
}

TEST_F(GoogleWindows, YouTubeASelectedVideoShowsItsDetailsAndItsRatingCanBeSet) {
    addVideos(3);
    youtubeApi.videos[1].rating = "like";
    // A rating word the window does not know must leave the combo on what it showed before,
    // "Like".
    youtubeApi.videos[2].rating = "unrated-kind";  // a word the window does not know
    connectYouTube();
    PrmptUTube1->ListVewVideos->setCurrentRow(1);
    EXPECT_EQ(PrmptUTube1->EdtTitle->text(), "Clip 2");
    EXPECT_EQ(PrmptUTube1->EdtDesc->text(), "About clip 2");
    // The link and the thumbnail path are both built from the video id, v2.
    EXPECT_EQ(PrmptUTube1->lbLink->text(), "https://www.youtube.com/watch?v=v2");
    EXPECT_TRUE(PrmptUTube1->CloudImage1->url().path().endsWith("/vi/v2/default.jpg"));
    EXPECT_EQ(PrmptUTube1->CNBRATNG->currentText(), "Like");
    PrmptUTube1->ListVewVideos->setCurrentRow(2);
    EXPECT_EQ(PrmptUTube1->CNBRATNG->currentText(), "Like") << "an unknown rating leaves the combo";

    // Each rating as the service takes it; "Unspecified" is its "none".
    const struct {
        // Combo index mapped to the rating the fake receives; indexes 2 and 3 both send "none".
        int index;
        const char* sent;
    } ratings[] = {{0, "dislike"}, {1, "like"}, {2, "none"}, {3, "none"}};
    // Each setting goes to the current row, video v3, so videos[2] holds the result.
    for (const auto& r : ratings) {
        PrmptUTube1->CNBRATNG->setCurrentIndex(r.index);
        PrmptUTube1->SetRating->click();
        EXPECT_EQ(youtubeApi.videos[2].rating, r.sent) << r.index;
    }
    EXPECT_TRUE(dialogs->shown().empty()) << dialogs->texts("error").join("\n").toStdString();

    // While the list is rebuilt a selection changes nothing.
    const int ratingReads = fake.count("GET", "/youtube/v3/videos/getRating");
    PrmptUTube1->EdtTitle->setText("typed");
    PrmptUTube1->InitLV = true;
    PrmptUTube1->ListVewVideos->setCurrentRow(0);
    PrmptUTube1->InitLV = false;
    EXPECT_EQ(PrmptUTube1->EdtTitle->text(), "typed");
    EXPECT_EQ(fake.count("GET", "/youtube/v3/videos/getRating"), ratingReads);
}

TEST_F(GoogleWindows, YouTubeUpdateKeepsCategoryAndTagsAndDeleteAsksFirst) {
    addVideos(3);
    // The category and tags are not shown in the window; the update must keep both on the video.
    youtubeApi.videos[0].categoryId = "10";
    connectYouTube();
    PrmptUTube1->ListVewVideos->setCurrentRow(0);
    PrmptUTube1->EdtTitle->setText("New title");
    PrmptUTube1->EdtDesc->setText("New words");
    PrmptUTube1->Update->click();
    EXPECT_EQ(youtubeApi.videos[0].title, "New title");
    EXPECT_EQ(youtubeApi.videos[0].description, "New words");
    EXPECT_EQ(youtubeApi.videos[0].categoryId, "10");
    EXPECT_EQ(youtubeApi.videos[0].tags, (QStringList{"family", "2026"}));
    // Updating leaves the list row on its old title.
    EXPECT_EQ(PrmptUTube1->ListVewVideos->text(0, 1), "Clip 1") << "the row is not redrawn";

    // With no row selected, Delete shows only the information text.
    PrmptUTube1->ListVewVideos->setCurrentRow(-1);
    PrmptUTube1->Delete->click();
    EXPECT_EQ(dialogs->texts("information"), QStringList{"Please select a video first."});
    PrmptUTube1->ListVewVideos->setCurrentRow(1);
    // Cancel keeps the video; Ok deletes v2, so v3 moves to index 1; both attempts ask the same
    // question, giving two identical texts.
    dialogs->answer(Answer::Cancel);
    PrmptUTube1->Delete->click();
    EXPECT_EQ(youtubeApi.videos.size(), 3);
    dialogs->answer(Answer::Ok);
    PrmptUTube1->Delete->click();
    EXPECT_EQ(dialogs->texts("ask"), (QStringList(2, "Are you sure you want to delete the selected video?")));
    ASSERT_EQ(youtubeApi.videos.size(), 2);
    EXPECT_EQ(youtubeApi.videos[1].id, "v3");
    // Rebuilt from the page held: the updated video shows its new title now.
    EXPECT_EQ(rowTexts(*PrmptUTube1->ListVewVideos, 1), (QStringList{"New title", "Clip 3"}));
    // The list is rebuilt from the page held, so the title changed by Update now shows in row 0.
    EXPECT_TRUE(dialogs->texts("error").isEmpty());
    expectTokenOnlyInHeader();
}

TEST_F(GoogleWindows, YouTubeUploadRecordsTheVideoResumesOnceAndShowsTheNextPage) {
    addVideos(7);
    connectYouTube();
    // Three MiB and 17 bytes, so the body is larger than the 1 MiB the session keeps when the
    // first body fails.
    const QByteArray movie(3 * 1024 * 1024 + 17, 'm');
    const QString file = folder.write("clip.mp4", movie);

    PrmptUTube1->EdtTitle->clear();
    // With no title, Upload stops before any file dialog opens.
    PrmptUTube1->Upload->click();
    EXPECT_EQ(dialogs->texts("information"), QStringList{"Please enter a title for the video."});
    EXPECT_TRUE(dialogs->texts("open").isEmpty());

    // The connection breaks after a part of the body: the session is asked once and the rest sent.
    dialogs->clear();
    // The first body is answered 503 after the session keeps 1 MiB; one status query then finds
    // the offset and the rest is sent, so the session's received equals the whole movie.
    youtubeApi.failNextUpload = 1;
    youtubeApi.failStatus = 503;
    youtubeApi.keepBytes = 1024 * 1024;
    PrmptUTube1->EdtTitle->setText("Our clip");
    PrmptUTube1->EdtDesc->setText("Filmed at home");
    // Index 1 is "Like", and the history row keeps it in field 6.
    PrmptUTube1->CNBRATNG->setCurrentIndex(1);
    dialogs->chooseFile(file);
    PrmptUTube1->Upload->click();
    EXPECT_EQ(dialogs->texts("information"), QStringList{"The video has been uploaded."});
    EXPECT_EQ(dialogs->texts("open").size(), 1);
    EXPECT_EQ(youtubeApi.statusQueries, 1);
    ASSERT_EQ(youtubeApi.sessions.size(), 1);
    const FakeYouTube::Session& s = *youtubeApi.sessions.begin();
    EXPECT_EQ(s.received, movie.size());
    EXPECT_EQ(s.title, "Our clip");
    EXPECT_EQ(s.description, "Filmed at home");
    // The new video is expected at the front, so with eight videos the first page of five holds it
    // and Clip 1 to Clip 4, and the page shown after the upload holds Clip 5 to Clip 7.
    EXPECT_EQ(youtubeApi.videos.first().title, "Our clip");
    EXPECT_EQ(PrmptUTube1->Label6->text(), "Upload of Our clip Sucessful.");
    // The next page after the first: the uploaded video moved the list by one.
    EXPECT_EQ(rowTexts(*PrmptUTube1->ListVewVideos, 1), (QStringList{"Clip 5", "Clip 6", "Clip 7"}));

    const QList<QVariantList> rows = mediaRows();
    ASSERT_EQ(rows.size(), 1);
    const QVariantList& r = rows[0];
    // Fields 1 to 4 are title, description, local file and "S"; field 5 is the 14-character date
    // key.
    EXPECT_EQ(r.mid(1, 4), (QVariantList{"Our clip", "Filmed at home", file, "S"}));
    EXPECT_EQ(r.at(5).toString().size(), 14);
    EXPECT_EQ(r.at(6), "Like") << "the rating shown when the upload ended";
    EXPECT_EQ(r.at(7), "");
    // The uploads list is not updated during this run.
    EXPECT_EQ(Quillon1->ListBox3->count(), 0) << "listed from the next start";
    expectTokenOnlyInHeader();
}

TEST_F(GoogleWindows, YouTubeAFailedUploadSaysSoAndWhy) {
    addVideos(2);
    connectYouTube();
    const QString file = folder.write("clip.mp4", QByteArray(512 * 1024, 'x'));
    PrmptUTube1->EdtTitle->setText("Clip");

    // One case per way the upload can fail, each with the reason expected after the fixed first
    // line of the message.
    const struct {
        const char* name;
        int status;    // the failure the fake answers the body with; 0: a cut answer
        int failures;  // bodies answered so (100: every one)
        qint64 keep;   // bytes the session keeps of each failed body
        int refuseInsert;
        const char* reason;  // what follows "Upload failed, please try again."
    } failures[] = {
        {"client error", 400, 1, 1000, 0, "Google answered with an error (HTTP 400): Backend Error"},
        {"server error without progress", 503, 100, 0, 0, "Google answered with an error (HTTP 503): Backend Error"},
        {"cut without progress", 0, 100, 0, 0, "The transfer with Google failed"},
        {"quota exceeded", 0, 0, 0, 403, "YouTube's quota is exceeded; try again tomorrow."},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.name);
        dialogs->clear();
        // Each case resets the fake: 100 failures means every body fails; a refusal status of 403
        // with the reason "quotaExceeded" refuses the upload's start.
        youtubeApi.failNextUpload = f.failures;
        youtubeApi.failStatus = f.status;
        youtubeApi.keepBytes = f.keep;
        youtubeApi.refuseInsertStatus = f.refuseInsert;
        youtubeApi.refuseReason = "quotaExceeded";
        youtubeApi.statusQueries = 0;
        dialogs->chooseFile(file);
        PrmptUTube1->Upload->click();
        const QStringList said = dialogs->texts("information");
        // Each failure produces exactly one information message and no error dialog.
        ASSERT_EQ(said.size(), 1);
        EXPECT_TRUE(said[0].startsWith("Upload failed, please try again.\nReason: " + QString(f.reason)))
            << said[0].toStdString();
        EXPECT_TRUE(dialogs->texts("error").isEmpty());
        // Attempts that do not move the session on end after a few tries.
        EXPECT_LE(youtubeApi.statusQueries, 3);
        // Cleared after each case so the next one starts with the fake uploading normally.
        youtubeApi.failNextUpload = 0;
    }
    // No case makes a video or writes a history row.
    EXPECT_EQ(youtubeApi.videos.size(), 2);
    EXPECT_FALSE(QFileInfo::exists(folder.file("MMedia.cds")) && !mediaRows().isEmpty());
}

TEST_F(GoogleWindows, YouTubeUploadCutAgainAndAgainResumesWhileTheSessionMovesOn) {
    addVideos(2);
    connectYouTube();
    const QByteArray movie(2 * 1024 * 1024 + 5, 'm');
    const QString file = folder.write("clip.mp4", movie);
    PrmptUTube1->EdtTitle->setText("Clip");
    // Each case cuts three bodies in a row after the session kept 300 KiB of each; the 2 MiB + 5
    // byte movie always has bytes left, so each cut is resumed.
    const struct {
        const char* name;
        int status;  // 0: the connection is cut
    } cuts[] = {{"cut three times", 0}, {"server error three times", 503}};
    // Starts at the two videos added; each case must add exactly one video and one history row.
    int made = 2;
    for (const auto& c : cuts) {
        SCOPED_TRACE(c.name);
        failNextUploads(3, c.status, 300 * 1024);
        dialogs->chooseFile(file);
        PrmptUTube1->Upload->click();
        EXPECT_EQ(dialogs->texts("information"), QStringList{"The video has been uploaded."});
        // One status query per cut, three in all.
        EXPECT_EQ(youtubeApi.statusQueries, 3);
        ASSERT_EQ(youtubeApi.sessions.size(), 1);
        EXPECT_EQ(youtubeApi.sessions.begin()->received, movie.size());
        EXPECT_EQ(youtubeApi.videos.size(), ++made);
        EXPECT_EQ(mediaRows().size(), made - 2);
    }
}

TEST_F(GoogleWindows, YouTubeCancelEndsWithTheVideoRecordedOrNotMade) {
    addVideos(2);
    connectYouTube();
    // Installing the display makes the progress window reachable; cancelVisible clicks Cancel only
    // when the window is visible with Cancel enabled, and returns whether it did.
    ProgressDisplay display{0};
    WaitDisplay::install(&display);
    const auto cancelVisible = [&] {
        if (!display.window() || !display.window()->isVisible() || !display.window()->CancelBtn->isEnabled())
            return false;
        display.window()->CancelBtn->click();
        return true;
    };

    // Cancel while the body is still going out: nothing exists at YouTube, the window says "Cancelled".
    const QString big = folder.write("long.mp4", QByteArray(24 * 1024 * 1024, 'x'));
    // The 24 MiB body is large enough that the observer sees it well before its middle.
    PrmptUTube1->EdtTitle->setText("Long clip");
    bool cancelled = false;
    // Cancel is pressed once, during the upload PUT, before half the body has arrived; the
    // observer is removed after the click returns.
    fake.setBodyObserver([&](const FakeRequest& r, qint64 received, qint64 total) {
        if (!cancelled && r.method == "PUT" && received < total / 2) cancelled = cancelVisible();
    });
    dialogs->chooseFile(big);
    // The window is shown and active before the upload, so the progress window can appear over it.
    ASSERT_TRUE(showActive(PrmptUTube1));
    PrmptUTube1->Upload->click();
    fake.setBodyObserver({});
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(PrmptUTube1->Label6->text(), "Cancelled");
    EXPECT_EQ(dialogs->texts("information"), QStringList{});
    ASSERT_EQ(youtubeApi.sessions.size(), 1);
    // The session got less than the whole body and no video was made, so nothing is recorded.
    EXPECT_LT(youtubeApi.sessions.begin()->received, youtubeApi.sessions.begin()->total);
    EXPECT_EQ(youtubeApi.videos.size(), 2) << "no video was made";
    EXPECT_FALSE(QFileInfo::exists(folder.file("MMedia.cds")) && !mediaRows().isEmpty());

    // Cancel while YouTube takes its time to answer the last byte: the progress window shows that
    // wait as its own step, and the video YouTube made is recorded.
    dialogs->clear();
    PrmptUTube1->Label6->clear();
    const QString file = folder.write("clip.mp4", QByteArray(512 * 1024, 'x'));
    PrmptUTube1->EdtTitle->setText("Clip");
    // The fake holds its answer to the last byte for 4 s; Cancel is pressed when the progress
    // window shows the waiting step.
    youtubeApi.uploadAnswerDelayMs = 4000;
    CancelWhenShown user(display, "Waiting for YouTube to finish the upload");
    dialogs->chooseFile(file);
    ASSERT_TRUE(showActive(PrmptUTube1));
    QElapsedTimer took;
    took.start();
    PrmptUTube1->Upload->click();
    WaitDisplay::install(nullptr);
    // Ending under 3.5 s shows the cancel ended the wait instead of the 4 s answer arriving.
    EXPECT_LT(took.elapsed(), 3500) << "the cancel did not end the wait";
    EXPECT_TRUE(user.pressed());
    // A maximum of 0 makes the bar a busy indicator, as a QProgressBar does with range 0 to 0.
    EXPECT_EQ(user.barMaximum(), 0) << "a busy bar while YouTube finishes";
    // The fake still made the video, so the window reports success and records it.
    ASSERT_EQ(youtubeApi.videos.size(), 3) << "YouTube made the video";
    EXPECT_EQ(youtubeApi.videos.first().title, "Clip");
    EXPECT_NE(PrmptUTube1->Label6->text(), "Cancelled");
    EXPECT_EQ(PrmptUTube1->Label6->text(), "Upload of Clip Sucessful.");
    EXPECT_EQ(dialogs->texts("information"), QStringList{"The video has been uploaded."});
    EXPECT_TRUE(dialogs->texts("error").isEmpty());
    ASSERT_EQ(mediaRows().size(), 1);
    EXPECT_EQ(mediaRows()[0].value(1).toString(), "Clip");
    EXPECT_EQ(mediaRows()[0].value(3).toString(), file);
}

TEST_F(GoogleWindows, PhotosCancelWhileTheAlbumTakesThePhotoStillRecordsIt) {
    addAlbums();
    connectPhotos();
    openAlbum(0);
    PrmptGoogle1->EdtPhotDesc->setText("Boats");
    const QString file = folder.write("up/boats.jpg", jpeg(Qt::green));
    ProgressDisplay display{0};
    WaitDisplay::install(&display);
    ASSERT_TRUE(showActive(PrmptGoogle1));
    // Making the item takes 1.5 s at the fake, long enough for Cancel to be pressed during the
    // "Adding" step.
    photosApi.createDelayMs = 1500;
    CancelWhenShown user(display, "Adding boats.jpg to Google Photos");
    dialogs->chooseFile(file);
    PrmptGoogle1->POpenBtn->click();
    WaitDisplay::install(nullptr);
    EXPECT_TRUE(user.pressed());
    EXPECT_EQ(user.barMaximum(), 0) << "a busy bar while Google Photos makes the item";
    // The photo made at the fake is still recorded, and the status line does not say "Cancelled".
    ASSERT_EQ(photosApi.items.size(), 4);
    EXPECT_EQ(photosApi.items.last().fileName, "boats.jpg");
    EXPECT_NE(PrmptGoogle1->Label11->text(), "Cancelled");
    ASSERT_EQ(photoRows().size(), 1) << "the photo Google Photos made is recorded";
    EXPECT_EQ(photoRows()[0].value(1).toString(), "boats.jpg");
    EXPECT_TRUE(dialogs->texts("error").isEmpty());
}

TEST_F(GoogleWindows, ATokenExpiredMidSessionIsRenewedOnceAndARefusedRenewalDisconnects) {
    addAlbums();
    addVideos(2);
    youtubeApi.videos[1].rating = "like";
    connectPhotos();
    connectYouTube();
    // Counts renewals made so far, so each window's renewal can be checked.
    const int refreshes = google.refreshCount();

    // An hour later Google no longer takes the access tokens of either window.
    google.expireAccessTokens();
    // Each window's next call renews its token once and then succeeds, raising the count by one
    // per window, with no dialog shown.
    PrmptGoogle1->PGetAlbBtn->click();
    EXPECT_EQ(PrmptGoogle1->ListVewAlbs->count(), 3);
    EXPECT_EQ(google.refreshCount(), refreshes + 1);
    PrmptUTube1->ListVewVideos->setCurrentRow(1);
    EXPECT_EQ(PrmptUTube1->CNBRATNG->currentText(), "Like");
    EXPECT_EQ(google.refreshCount(), refreshes + 2);
    EXPECT_TRUE(dialogs->shown().empty()) << dialogs->texts("error").join("\n").toStdString();
    EXPECT_TRUE(PrmptGoogle1->connected());
    EXPECT_TRUE(PrmptUTube1->connected());

    // The user ended the grant at Google: each window says so once and disconnects.
    google.revokeGrants();
    // After the grant is revoked each window tries one renewal more, raising the count by four in
    // all, shows its own message and disconnects.
    PrmptGoogle1->PGetAlbBtn->click();
    PrmptUTube1->ListVewVideos->setCurrentRow(0);
    EXPECT_EQ(dialogs->texts("error"),
              (QStringList{"Google needs you to sign in again", "Google needs you to sign in again"}));
    EXPECT_FALSE(PrmptGoogle1->connected());
    EXPECT_EQ(PrmptGoogle1->PConnectBtn->text(), "Connect");
    EXPECT_FALSE(PrmptUTube1->connected());
    EXPECT_EQ(PrmptUTube1->ConnectBtn->text(), "Connect");
    EXPECT_EQ(google.refreshCount(), refreshes + 4);
}

// YouTube holds every byte and confirms the video a few seconds late (the last byte's answer was
// an error or a broken connection, and the session says 308 with the whole range meanwhile): the
// video is waited for, recorded and reported, and nothing is sent again.
TEST_F(GoogleWindows, YouTubeALateConfirmationIsRecordedAndReported) {
    addVideos(2);
    connectYouTube();
    // The session is set to keep all 700 KiB + 3 bytes of the failed body, so the fake holds every
    // byte before the last answer fails.
    const QByteArray movie(700 * 1024 + 3, 'm');
    const QString file = folder.write("clip.mp4", movie);
    PrmptUTube1->EdtTitle->setText("Late clip");
    const struct {
        const char* name;
        int lastByteAnswer;  // 0: the connection is cut
    } cases[] = {{"server error after the last byte", 503}, {"cut after the last byte", 0}};
    // Starts at the two videos added; each case must make one video and one row, never a second
    // upload.
    int made = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        failNextUploads(1, c.lastByteAnswer, movie.size());
        // The fake confirms the video 4 s after the last byte.
        youtubeApi.confirmAfterMs = 4000;
        dialogs->chooseFile(file);
        PrmptUTube1->Upload->click();
        EXPECT_EQ(dialogs->texts("information"), QStringList{"The video has been uploaded."});
        ASSERT_EQ(youtubeApi.videos.size(), ++made) << "YouTube made the video once";
        ASSERT_EQ(youtubeApi.sessions.size(), 1);
        EXPECT_EQ(youtubeApi.sessions.begin()->received, movie.size()) << "nothing was sent twice";
        EXPECT_EQ(PrmptUTube1->Label6->text(), "Upload of Late clip Sucessful.");
        ASSERT_EQ(mediaRows().size(), made - 2) << "the video is recorded";
        EXPECT_EQ(mediaRows().last().value(1).toString(), "Late clip");
    }
    youtubeApi.confirmAfterMs = 0;
}

// YouTube takes every byte and then gives no video within upload_answer_seconds: the window never
// says "please try again" (the video may still appear), and the reason says what happened: the
// session held the video unconfirmed, or nothing answered at all (never the program's own 308).
TEST_F(GoogleWindows, YouTubeNoConfirmationAfterTheLastByteSaysTheVideoMayStillAppear) {
    // A 2 s wait for the upload's answer and a 1 s timeout; the reasons below name the 2 s.
    restartWith("upload_answer_seconds=2\ntimeout_seconds=1\n");
    addVideos(2);
    connectYouTube();
    const QByteArray movie(300 * 1024, 'm');
    const QString file = folder.write("clip.mp4", movie);
    PrmptUTube1->EdtTitle->setText("Clip");
    // Three endings of the wait after the last byte: the session answers but has no video, nothing
    // answers at all, or Cancel is pressed 1.2 s in.
    const struct {
        const char* name;
        int lastByteAnswer;  // the status the last byte is answered with; -1: none at all
        bool sessionSilent;  // the status queries get no answer either
        int cancelAfterMs;   // > 0: Cancel pressed this long after the upload started
        const char* reason;
    } cases[] = {
        {"the session holds the video unconfirmed", -1, false, 0,
         "YouTube holds the whole video but did not confirm it within 2 s."},
        {"nothing answers", -1, true, 0, "YouTube did not answer within 2 s."},
        {"Cancel while YouTube confirms", 503, false, 1200,
         "YouTube had not confirmed the video when the wait was cancelled."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        failNextUploads(1, c.lastByteAnswer, movie.size());
        // The fake confirms only after an hour, never within the test.
        youtubeApi.confirmAfterMs = 3600 * 1000;
        youtubeApi.silentWhileMaking = c.sessionSilent;
        QElapsedTimer took;
        took.start();
        if (c.cancelAfterMs > 0)
            QTimer::singleShot(c.cancelAfterMs, [] {
                if (WaitTask::current()) WaitTask::current()->cancel();
            });
        dialogs->chooseFile(file);
        PrmptUTube1->Upload->click();
        // Each case must end within 10 s, well before the fake would confirm.
        EXPECT_LT(took.elapsed(), 10000);
        const QStringList said = dialogs->texts("information");
        ASSERT_EQ(said.size(), 1);
        EXPECT_EQ(said[0], "The video was sent, but YouTube has not confirmed it yet: it may still appear among your "
                           "videos.\nReason: " + QString(c.reason));
        EXPECT_FALSE(said[0].contains("try again"));
        EXPECT_FALSE(said[0].contains("308"));
        EXPECT_TRUE(dialogs->texts("error").isEmpty());
        ASSERT_EQ(youtubeApi.sessions.size(), 1);
        EXPECT_EQ(youtubeApi.sessions.begin()->received, movie.size()) << "nothing was sent twice";
        // No video was confirmed, so no history row may be written.
        EXPECT_FALSE(QFileInfo::exists(folder.file("MMedia.cds")) && !mediaRows().isEmpty()) << "no video to record";
    }
    youtubeApi.confirmAfterMs = 0;
    youtubeApi.silentWhileMaking = false;
}

// The photo Google Photos made is recorded even when Cancel is pressed while the account's name is
// read for the row; the "Cancelled" goes when the next handler starts.
TEST_F(GoogleWindows, PhotosAPhotoMadeIsRecordedWhenCancelledAfterwardsAndTheCancelClearsNext) {
    addAlbums();
    connectPhotos();
    openAlbum(0);
    const QString file = folder.write("up/boats.jpg", jpeg(Qt::green));
    ASSERT_TRUE(showActive(PrmptGoogle1));
    // Replacing the account-info route cancels the running wait while that request is answered;
    // the id and name it sends must not reach the row.
    fake.route("GET", "/oauth2/v2/userinfo", [](const FakeRequest&) {
        if (WaitTask::current()) WaitTask::current()->cancel();
        return FakeResponse::json(QJsonObject{{"id", "x"}, {"name", "y"}});
    });
    dialogs->chooseFile(file);
    PrmptGoogle1->POpenBtn->click();
    ASSERT_EQ(photosApi.items.size(), 4);
    // The item was made before the cancel, so the row is written anyway, and the status line says
    // "Cancelled".
    EXPECT_EQ(PrmptGoogle1->Label11->text(), "Cancelled");
    ASSERT_TRUE(QFileInfo::exists(folder.file("Photos.cds"))) << "the photo Google Photos made is recorded";
    ASSERT_EQ(photoRows().size(), 1);
    EXPECT_EQ(photoRows()[0].value(1).toString(), "boats.jpg");
    // Field 10 is the account name, left empty because that read was cancelled.
    EXPECT_EQ(photoRows()[0].value(10).toString(), "") << "the account was not read";

    // Starting the next handler clears the "Cancelled" left by the earlier wait.
    PrmptGoogle1->PGetAlbBtn->click();
    EXPECT_EQ(PrmptGoogle1->Label11->text(), "") << "a Cancelled of an earlier wait goes";
    EXPECT_TRUE(dialogs->texts("error").isEmpty());
}
