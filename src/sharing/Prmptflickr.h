#pragma once
// The Flickr window: the account's sets, photostream and photos; set and photo editing; uploads
// (a file into a set, a file to the photostream, a folder, the photos chosen in an album picker)
// and downloads, each single transfer recorded in the photo history.
#include "platform/cloud/FlickrService.h"
#include "platform/cloud/Geocoder.h"
#include "platform/ui/Dialogs.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class AlbumPicker;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QToolButton;

namespace quillon {
class ConnectionToggle;
class ItemListView;
class WebImage;
}  // namespace quillon

// The texts of a photo row: title, description, "latitude longitude" (0 0 without a location) and
// the tags joined by ";".
QStringList flickrPhotoRowTexts(const quillon::FlickrPhoto& photo);

class TPrmptflickr1 : public QDialog {
    Q_OBJECT
public:
    explicit TPrmptflickr1(QWidget* parent = nullptr);
    ~TPrmptflickr1() override;

    // --- tool bar -------------------------------------------------------------------------------
    QPushButton* ConnectBtn;       // "Connect" / "DisConnect"
    QPushButton* UpLoadFldrBtn;    // "Upload Folder"
    QPushButton* LumaretAlbBtn;    // "Lumaret Albums": upload from the photo-album picker
    QPushButton* KestrovaAlbsBtn;  // "Kestrova Albums": upload from the file-organiser picker
    QPushButton* THelpBtn;

    // --- sets and photostream (left panel) ------------------------------------------------------
    quillon::ItemListView* ListVewSets;  // rows hold their set
    QLineEdit* EdtAlbTitle;
    QLineEdit* EdtAlbDesc;
    QComboBox* CMBSTREAM;        // one entry per photostream photo; each entry holds its photo
    QToolButton* MakeStreamBtn;  // upload a file to the photostream
    QToolButton* DeletSetBtn;    // delete the selected photostream photo
    QToolButton* AddPhotSetBtn;  // add the selected photostream photo to the selected set
    QPushButton* MakeSetBtn;
    QPushButton* DeltSetBtn;
    QPushButton* GetSetBtn;

    // --- photos of the selected set (right panel) -----------------------------------------------
    QWidget* Panel4;
    quillon::ItemListView* ListVewPhots;  // rows hold their photo
    QLineEdit* Edit1;  // title
    QLineEdit* Edit2;  // description
    QLineEdit* Edit3;  // location: a place name
    QListWidget* ListBox1;  // tags, edited here and sent with "UpDate" or an upload
    QToolButton* TagsBtn;
    QToolButton* DeleteTagBtn;
    quillon::WebImage* WebImage1;  // preview of the selected photo
    QPushButton* POpenBtn;       // "Open/UpLoad"
    QPushButton* SavePhotoBtn;   // "DownLoad"
    QPushButton* DeletePhotBtn;  // "Delete"
    QPushButton* UpdPhotBtn;     // "UpDate"
    QPlainTextEdit* Memo1;       // comments of the selected photo
    QSplitter* Splitter1;

    QLabel* Label11;  // status: progress of the album-picker uploads
    QLabel* Label10;  // status: the main window's clock writes the time here

    quillon::FlickrService* Flickr1;
    std::unique_ptr<quillon::Geocoder> Geocoder1;  // place name -> latitude and longitude

    QString WKFILTER;  // file-dialog filter, set before each picture dialog
    // The file names last chosen in the open and save dialogs (recorded in the history).
    QString OpenDialog1FileName;
    QString SaveDialog1FileName;

    static const QStringList kWorkingControls;

    bool connected() const;

    // --- connection -----------------------------------------------------------------------------
    void ConnectBtnClick();
    void Flickr1ReceivedAccessToken();
    // A close while the caption reads "DisConnect" signs out and empties the stored tokens.
    void FormClose();
    void FormShow();
    void THelpBtnClick();

    // --- sets -----------------------------------------------------------------------------------
    void GetSetBtnClick();
    void ListVewSetsClick();
    void MakeSetBtnClick();
    void DeltSetBtnClick();

    // --- photostream ----------------------------------------------------------------------------
    void MakeStreamBtnClick();
    void DeletSetBtnClick();
    void AddPhotSetBtnClick();

    // --- photos ---------------------------------------------------------------------------------
    void ListVewPhotsClick();
    void TagsBtnClick();
    void DeleteTagBtnClick();
    void UpdPhotBtnClick();
    void DeletePhotBtnClick();

    // --- transfers ------------------------------------------------------------------------------
    void POpenBtnClick();
    void SavePhotoBtnClick();
    void UpLoadFldrBtnClick();
    void LumaretAlbBtnClick();
    void KestrovaAlbsBtnClick();

    // The photo of stream entry `index` (null when there is none).
    quillon::FlickrPhotoPtr streamPhoto(int index) const;

protected:
    void done(int result) override;
    void showEvent(QShowEvent* event) override;

private:
    // False when `done`; else shows "<what>: <Flickr's message>" (or "<what> (no reason given)") in
    // the status label and returns true. A list fetch that stopped early has its notice shown too.
    bool refused(bool done, const QString& what);
    void GetAccountInfo();
    void LoadSetsAndStream();
    void FillSets();
    void FillPhotoStream();
    // Rebuilds the stream entries from the photostream the client holds (no request).
    void RefillStreamEntries();
    void AddSetItem(const quillon::FlickrSetPtr& set);
    void AddStreamItem(const quillon::FlickrPhotoPtr& photo);
    void AddPhotoItem(const quillon::FlickrPhotoPtr& photo);
    QStringList tagLines() const;
    QString firstTag() const;  // empty when there is none
    // A picture dialog titled `title` with the image filter (WKFILTER), "Jpg" preselected.
    quillon::FileRequest pictureRequest(const QString& title);
    // Sends the photo editor's title, description and tags for `photo`, then its location when
    // `place` gives one.
    void sendPhotoEditor(quillon::FlickrPhoto& photo, const std::function<std::optional<quillon::GeoPoint>()>& place);
    // The place of the location edit (none when it is empty). Throws "Location not found: ..."
    // for a place the geocoder does not know.
    std::optional<quillon::GeoPoint> lookUpLocation();
    void AddToPhotoHistory(const QString& dir, const QString& photoName, const QString& photoDesc,
                           const QString& openPath, const QString& savePath, const QString& tags,
                           const QString& album, const QString& albFrApp);
    void uploadFromPicker(AlbumPicker* picker, const QString& albFrApp);

    // The flag (CONNECTED_FLG), the caption and the working controls.
    std::unique_ptr<quillon::ConnectionToggle> Connection;
};

extern TPrmptflickr1* Prmptflickr1;
