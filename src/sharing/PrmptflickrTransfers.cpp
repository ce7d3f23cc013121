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
#include <QScopeGuard>

#include <exception>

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
    const FlickrPhotoPtr photo = Flickr1->uploadPhotoToStream(*file, Edit1->text(), Edit2->text());
    if (refused(photo != nullptr, QStringLiteral("Flickr refused the upload of ") + QFileInfo(*file).fileName())) return;
    // The photo is in the photostream now, whatever becomes of the set.
    AddStreamItem(photo);
    const QString notAdded = QStringLiteral("%1 was uploaded to the photostream, but Flickr refused to add it to %2")
                                 .arg(QFileInfo(*file).fileName(), set->title);
    bool inSet = false;
    QString failure;  // why adding to the set failed: Flickr's refusal or the error of the call
    std::exception_ptr cancelled;
    try {
        inSet = Flickr1->addPhoto(*set, photo);
        if (!inSet) failure = Flickr1->lastError();
    } catch (const CancelledError&) {
        cancelled = std::current_exception();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // The row is written as soon as the set's answer is in (or was given up): whatever comes later
    // cannot lose the photo Flickr made. The set is recorded only when the photo is in it.
    AddToPhotoHistory("U", Edit1->text(), Edit2->text(), OpenDialog1FileName, SaveDialog1FileName,
                      firstTag(), inSet ? set->title : QString(), "N");
    if (cancelled) std::rethrow_exception(cancelled);
    // Listed in the set with what the editor sends, also when sending it fails.
    const auto listed = qScopeGuard([&] {
        if (inSet) AddPhotoItem(photo);
    });
    // The refusal stays in the status line over what the editor's calls report there.
    const QString refusal = inSet ? QString() : flickrRefusal(notAdded, failure);
    if (!inSet) setPlainText(Label11, refusal);
    sendPhotoEditor(*photo, [&] { return place; });
    if (!inSet) setPlainText(Label11, refusal);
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
    const QString refusals = Flickr1->lastError();
    // The sets are fetched again; the list shows the new fetch.
    FillSets();
    if (!refusals.isEmpty()) setPlainText(Label11, QStringLiteral("Flickr refused: ") + refusals);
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
    // Once Flickr refused something, its message stays in the status label.
    QString refusal;
    const auto refusedHere = [&](bool done, const QString& what) {
        if (!refused(done, what)) return false;
        refusal = Label11->text();
        return true;
    };
    for (const Tile& tile : chosen) {
        batch.next(tile.caption);
        const FlickrPhotoPtr photo = Flickr1->uploadPhotoToStream(tile.dataString, {}, {});
        if (refusedHere(photo != nullptr, QStringLiteral("Flickr refused the upload of ") + tile.caption))
            continue;  // nothing was made: nothing is recorded
        // Recorded at once, before the set, the title and the tags are sent: a failure or a Cancel
        // in those cannot lose the photo Flickr made. The album is the one the picture came from
        // in the picker.
        AddToPhotoHistory("U", tile.caption, tile.detailNotes, tile.dataString, {}, tile.caption, picker->CURALBUM,
                          albFrApp);
        AddStreamItem(photo);
        CMBSTREAM->setCurrentIndex(CMBSTREAM->count() - 1);
        if (!setMade) {
            setMade = true;
            set = Flickr1->createSet(picker->CURALBUM, picker->CURALBUM_DESC, photo->id);
            if (!refusedHere(set != nullptr, QStringLiteral("Flickr refused to make the set ") + picker->CURALBUM))
                AddSetItem(set);
        }
        photo->title = tile.caption;
        photo->description = tile.detailNotes;
        Flickr1->setMeta(*photo);
        photo->tags = QStringList{tile.caption};  // shown in the row, not sent
        photo->latitude = 0;
        photo->longitude = 0;
        const bool inSet = set && (set->primaryPhotoId == photo->id ||
                                   !refusedHere(Flickr1->addPhoto(*set, photo), QStringLiteral("Flickr refused to add %1 to %2")
                                                                                .arg(tile.caption, set->title)));
        if (inSet || !set) AddPhotoItem(photo);
        AddStreamItem(photo);
        if (!refusal.isEmpty()) continue;
        setPlainText(Label11, tile.caption + " Added to flickr Photos from " + picker->CURALBUM);
    }
}
