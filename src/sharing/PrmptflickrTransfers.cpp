// The Flickr window's transfers: a picture into the selected set, the selected photo's download, a
// folder into a set and the photos chosen in an album picker into a new set. Each single upload or
// download is recorded in the photo history.
#include "sharing/Prmptflickr.h"

#include "platform/core/BlockingWait.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ItemListView.h"
#include "platform/ui/PlainText.h"
#include "platform/ui/WindowShow.h"
#include "sharing/SelAlbumKS.h"
#include "sharing/SelAlbumLM.h"
#include "shell/HistoryAdders.h"
#include "shell/QuillonM.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

using namespace quillon;

void TPrmptflickr1::AddToPhotoHistory(const QString& dir, const QString& photoName, const QString& photoDesc,
                                      const QString& openPath, const QString& savePath, const QString& tags,
                                      const QString& album, const QString& albFrApp) {
    addToPhotoHistory({QStringLiteral("flickr"), Flickr1->accountId(), Flickr1->accountName()},
                      {dir, photoName, photoDesc, openPath, savePath, tags, album, albFrApp});
}

void TPrmptflickr1::POpenBtnClick() {
    const std::optional<QString> file =
        Dialogs::instance().openFile(this, pictureRequest(QStringLiteral("Get Photo from flickr PhotoStream")));
    if (!file || file->isEmpty()) return;
    OpenDialog1FileName = *file;
    const FlickrSetPtr set = ListVewSets->currentItem<FlickrSet>();
    if (!set) return;
    WaitTask task(QStringLiteral("Uploading ") + QFileInfo(*file).fileName());
    // The place is looked up first: a place the geocoder does not know uploads nothing.
    const std::optional<GeoPoint> place = lookUpLocation();
    const FlickrPhotoPtr photo = Flickr1->addAndUploadPhoto(*set, *file, Edit1->text(), Edit2->text());
    if (!photo) return;
    sendPhotoEditor(*photo, [&] { return place; });
    AddPhotoItem(photo);
    AddStreamItem(photo);
    AddToPhotoHistory("U", Edit1->text(), Edit2->text(), OpenDialog1FileName, SaveDialog1FileName,
                      firstTag(), EdtAlbTitle->text(), "N");
}

void TPrmptflickr1::SavePhotoBtnClick() {
    FileRequest request = pictureRequest(QStringLiteral("Get Photo from flickr Photo"));
    request.fileName = SaveDialog1FileName;
    const std::optional<QString> file = Dialogs::instance().saveFile(this, request);
    if (!file || file->isEmpty()) return;
    SaveDialog1FileName = *file;
    const FlickrPhotoPtr photo = ListVewPhots->currentItem<FlickrPhoto>();
    if (!photo) return;
    if (!SaveDialog1FileName.contains('.')) SaveDialog1FileName += QStringLiteral(".jpg");
    {
        WaitTask task(QStringLiteral("Downloading ") + photo->title);
        Flickr1->downloadLargest(*photo, SaveDialog1FileName);
    }
    AddToPhotoHistory("D", Edit1->text(), Edit2->text(), OpenDialog1FileName, SaveDialog1FileName,
                      firstTag(), EdtAlbTitle->text(), "N");
}

void TPrmptflickr1::UpLoadFldrBtnClick() {
    if (EdtAlbTitle->text().isEmpty()) {
        Dialogs::instance().information(this, QStringLiteral("No title set for album"));
        return;
    }
    FileRequest request;
    request.title = QStringLiteral("Select Folder containng Photos to UpLoad.");
    const std::optional<QString> file = Dialogs::instance().openFile(this, request);
    if (!file || file->isEmpty()) return;
    OpenDialog1FileName = *file;
    const QString folder = file->left(file->lastIndexOf(Quillon1->FILE_DELIM2) + 1);
    Flickr1->addFolderToSet(folder, EdtAlbTitle->text(), EdtAlbDesc->text());
    // The sets are fetched again; the list shows the new fetch.
    FillSets();
}

void TPrmptflickr1::LumaretAlbBtnClick() { uploadFromPicker(SelAlbum1, QStringLiteral("P")); }

void TPrmptflickr1::KestrovaAlbsBtnClick() { uploadFromPicker(SelAlbumF1, QStringLiteral("F")); }

void TPrmptflickr1::uploadFromPicker(AlbumPicker* picker, const QString& albFrApp) {
    showModalFrom(picker, this);
    if (picker->CANCEL_FLG) return;
    const QList<Tile> chosen = picker->chosenPhotos();
    if (chosen.isEmpty()) return;
    WaitBatch batch(int(chosen.size()), QStringLiteral("Uploading to flickr"));
    // The set is made with the first photo that uploads, as its primary photo; when Flickr refuses
    // it, the later photos stay in the photostream only.
    bool setMade = false;
    FlickrSetPtr set;
    for (const Tile& tile : chosen) {
        batch.next(tile.caption);
        const FlickrPhotoPtr photo = Flickr1->uploadPhotoToStream(tile.dataString, {}, {});
        if (!photo) continue;  // nothing was sent: nothing is recorded
        AddStreamItem(photo);
        CMBSTREAM->setCurrentIndex(CMBSTREAM->count() - 1);
        if (!setMade) {
            setMade = true;
            set = Flickr1->createSet(picker->CURALBUM, picker->CURALBUM_DESC, photo->id);
            if (set) AddSetItem(set);
        }
        photo->title = tile.caption;
        photo->description = tile.detailNotes;
        Flickr1->setMeta(*photo);
        photo->tags = QStringList{tile.caption};  // shown in the row, not sent
        photo->latitude = 0;
        photo->longitude = 0;
        if (set && set->primaryPhotoId != photo->id) Flickr1->addPhoto(*set, photo);
        AddPhotoItem(photo);
        AddStreamItem(photo);
        AddToPhotoHistory("U", tile.caption, tile.detailNotes, tile.dataString, {}, tile.caption, picker->CURALBUM,
                          albFrApp);
        setPlainText(Label11, tile.caption + " Added to flickr Photos from " + picker->CURALBUM);
    }
}
