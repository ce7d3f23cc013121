// The Photos and MultiMedia tabs: looking at a photo, playing media, deleting history rows, the clock.
#include "shell/QuillonM.h"

#include "pim/SelCalndr.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/MediaPlayer.h"
#include "platform/ui/RowList.h"
#include "sharing/PrmptGoogle.h"
#include "shell/HistoryRows.h"
#include "sharing/PrmptUTube.h"
#include "sharing/Prmptflickr.h"
#include "sharing/SelAlbumKS.h"
#include "sharing/SelAlbumLM.h"

#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QSlider>
#include <QTabWidget>

#include <stdexcept>

using namespace quillon;

namespace {
const char* kPictureFilter =
    "Bitmap | *.bmp;|Icon | *.ico;|Jpg | *.jpg;|Jpeg | *.jpeg;|Png | *.png;|Gif | *.gif;|Tif | "
    "*.tif;|Wmf | *.wmf;|All Files | *.bmp;*.ico;*.jpg;*.jpeg;*.png;*.gif;*.tif;*.wmf";
const char* kVideoFilter =
    "MP4 | *.mp4;|WMV | *.wmv;|MPG | *.mpg;|AVI | *.avi;|All Video Files | *.avi;*.wmv;*.mpg;*.mp4";
}  // namespace

void TQuillon1::PhotoItemClick(RowList* list, const QString& code) {
    const int row = list->selectedRow();
    if (list->count() == 0 || row < 0) return;
    const RowItem& item = list->item(row);
    const QString path = item.tag;
    showPreview(path);
    ClientDataSet& ds = *ClientDataSet1;
    locateRowRecord(ds, item, "SentRecv;PhotoPath", {code, path});
    Label8->setText(UnFlopDate(ds.fields(6).asString()));
    PICTFILENAME = path;
}

void TQuillon1::showPreview(const QString& path) {
    // A missing picture leaves the preview as it is; one that cannot be read does too, and says so.
    if (QFileInfo::exists(path) && !Image1->loadFromFile(path))
        Label2->setText("The picture " + path + " cannot be read.");
}

void TQuillon1::PDeleteBtnClick() {
    if (ListBox1->count() == 0 && ListBox2->count() == 0) return;
    RowList* list = nullptr;
    QString code;
    if (FOCUSTAB1 == "ListBox1") {
        list = ListBox1;
        code = "S";
    } else if (FOCUSTAB1 == "ListBox2") {
        list = ListBox2;
        code = "R";
    }
    const int row = list ? list->selectedRow() : -1;
    if (row >= 0) {
        const RowItem item = list->item(row);
        if (!deleteHistoryRow(*ClientDataSet1, list, row, item.styleName, "SentRecv;PhotoPath", {code, item.tag}))
            return;
    }
    FOCUSTAB1.clear();
}

void TQuillon1::POpenBtnClick() {
    FileRequest request;
    request.filter = kPictureFilter;
    request.filterIndex = 3;
    request.title = "Open Photo View";
    const auto chosen = Dialogs::instance().openFile(this, request);
    if (!chosen) return;
    if (!Image1->loadFromFile(*chosen))
        throw std::runtime_error(("The picture " + *chosen + " cannot be opened.").toStdString());
}

void TQuillon1::playMedia(const QString& path) {
    MediaPlayer1->stop();
    MediaPlayer1->setSource(path);
    // The duration arrives once the file is loaded; the slider's range follows it then.
    TrackBar1->setRange(0, int(qMin<qint64>(MediaPlayer1->duration(), INT_MAX)));
    TrackBar2->setValue(int((1.0 - MediaPlayer1->volume()) * 1000));
    MediaPlayer1->play();
    if (!MediaPlayer1->hasAudioOutput()) Label2->setText("No sound output was found: playing without sound.");
}

void TQuillon1::ListBox3Click() {
    const int row = ListBox3->selectedRow();
    if (row < 0) return;
    const RowItem& item = ListBox3->item(row);
    QString path = rowPieces(item.text, 4).at(2);
    ClientDataSet& ds = *ClientDataSet2;
    if (item.recordId > 0 && ds.locate("ID", item.recordId)) path = ds.fields(3).asString();
    playMedia(path);
}

void TQuillon1::MOpenBtnClick() {
    FileRequest request;
    request.filter = kVideoFilter;
    request.filterIndex = 5;
    request.title = "Open Video or Music To Play";
    if (const auto chosen = Dialogs::instance().openFile(this, request)) playMedia(*chosen);
}

void TQuillon1::MDeleteBtnClick() {
    const int row = ListBox3->selectedRow();
    if (ListBox3->count() == 0 || row < 0) return;
    const QString text = ListBox3->item(row).text;
    deleteHistoryRow(*ClientDataSet2, ListBox3, row, text, "SentRecv;MediaName",
                     {QString("S"), text.left(text.indexOf(" - "))});
}

QString TQuillon1::clockText() {
    const QLocale loc = QLocale::system();
    const QDateTime now = QDateTime::currentDateTime();
    return loc.toString(now.date(), QLocale::ShortFormat) + " " +
           loc.toString(now.time(), loc.timeFormat(QLocale::LongFormat).remove('t').trimmed());
}

void TQuillon1::Timer1Timer() {
    Label1->setText(clockText());
    QLabel* others[] = {Prmptflickr1 ? Prmptflickr1->Label10 : nullptr,
                        PrmptGoogle1 ? PrmptGoogle1->Label10 : nullptr,
                        PrmptUTube1 ? PrmptUTube1->Label5 : nullptr,
                        SelAlbum1 ? SelAlbum1->Label1 : nullptr,
                        SelAlbumF1 ? SelAlbumF1->Label1 : nullptr,
                        SelCalndr1 ? SelCalndr1->Label1 : nullptr};
    for (QLabel* l : others)
        if (l) l->setText(clockText());
    // The position slider follows playback; only a move by the user seeks.
    if (TabControl1->currentWidget() == TabMedia && !TrackBar1->isSliderDown())
        TrackBar1->setValue(int(qMin<qint64>(MediaPlayer1->position(), INT_MAX)));
}
