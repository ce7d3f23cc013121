#include "sharing/PrmptGoogle.h"

#include "platform/cloud/GooglePhotosClient.h"
#include "platform/cloud/GoogleService.h"
#include "platform/ui/ItemListView.h"
#include "platform/ui/WebImage.h"
#include "platform/ui/WindowShow.h"
#include "shell/HelpWin.h"
#include "shell/HistoryAdders.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ErrorGuard.h"
#include "sharing/CloudWindow.h"
#include "sharing/SelAlbumKS.h"
#include "sharing/SelAlbumLM.h"
#include "platform/core/BlockingWait.h"
#include "shell/QuillonM.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSplitter>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <exception>

using namespace quillon;

TPrmptGoogle1* PrmptGoogle1 = nullptr;

namespace {
const QString kG = QStringLiteral("https://www.googleapis.com/auth/");
}

const QStringList TPrmptGoogle1::kWorkingControls = {
    "PGetAlbBtn", "PMakeAlbBtn",  "PDeltAlbBtn",   "UpLoadFldrBtn", "LumaretAlbBtn",
    "KestrovaAlbsBtn", "POpenBtn", "PDownLdBtn", "UpDatePhotBtn", "PhotDeltBtn",
    "EdtAlbTitle", "EdtAlbDesc", "EdtPhotDesc", "EdtPhotTags", "EdtURL"};

TPrmptGoogle1::TPrmptGoogle1(QWidget* parent) : QDialog(parent) {
    setObjectName("PrmptGoogle1");
    setWindowTitle(QStringLiteral("Google Access"));
    resize(756, 554);

    const CloudWindowFrame frame = buildCloudWindowFrame(this, "PConnectBtn", false, "Panel4", "Label11", "Label10");
    PConnectBtn = frame.connectButton;
    Label11 = frame.message;
    Label10 = frame.clock;
    setMessageLabel(this, Label11);

    // The component, as the form sets it up.
    GooglePhotos1 = new GoogleService(this);
    GooglePhotos1->setCallback(callbackPortSetting("google", "photos_callback_port", 8888), true);
    // Google retired the full-library Photos scope; the app-created-content scopes replace it.
    // Only what the window uses: the profile for the history, adding and reading its own content.
    GooglePhotos1->setScopes({kG + "userinfo.profile", kG + "photoslibrary.appendonly",
                              kG + "photoslibrary.readonly.appcreateddata"});
    GooglePhotos1->setLogging(true);
    attachClient(*GooglePhotos1, this);
    connect(GooglePhotos1, &CloudService::receivedAccessToken, this,
            guarded([this] { GooglePhotos1ReceivedAccessToken(); }));
    connect(GooglePhotos1, &CloudService::connected, this, guarded([this] { GooglePhotos1Connected(); }));
    // A "Cancelled" of an earlier wait goes when the next handler starts.
    const auto startsAfresh = [this](std::function<void()> h) {
        return handlerStartingAfresh(Label11, StatusReset::Cancelled, std::move(h));
    };
    connect(PConnectBtn, &QPushButton::clicked, this, startsAfresh([this] { PConnectBtnClick(); }));
    Photos = std::make_unique<GooglePhotosClient>(*GooglePhotos1);

    const auto button = [this](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        return b;
    };
    const auto edit = [this](const char* name, const QString& text) {
        auto* e = new QLineEdit(text, this);
        e->setObjectName(name);
        return e;
    };
    UpLoadFldrBtn = button("UpLoadFldrBtn", "Upload Folder");
    LumaretAlbBtn = button("LumaretAlbBtn", "Lumaret Albums");
    KestrovaAlbsBtn = button("KestrovaAlbsBtn", "Kestrova Albums");
    THelpBtn = button("THelpBtn", "Help");
    if (auto* tools = qobject_cast<QHBoxLayout*>(PConnectBtn->parentWidget()->layout())) {
        tools->insertWidget(1, UpLoadFldrBtn);
        tools->insertWidget(2, LumaretAlbBtn);
        tools->insertWidget(3, KestrovaAlbsBtn);
        tools->addWidget(THelpBtn);
    }
    ListVewAlbs = new ItemListView(this);
    ListVewAlbs->setObjectName("ListVewAlbs");
    ListVewAlbs->setColumns({{"Title", 130}, {"Description", 180}});
    ListVewAlbs->setAccessibleName("Albums");
    EdtAlbTitle = edit("EdtAlbTitle", "New Album Title");
    EdtAlbDesc = edit("EdtAlbDesc", {});
    PGetAlbBtn = button("PGetAlbBtn", "Get Albums");
    PMakeAlbBtn = button("PMakeAlbBtn", "Make Album");
    PDeltAlbBtn = button("PDeltAlbBtn", "Delete Album");
    ListVewPhots = new ItemListView(this);
    ListVewPhots->setObjectName("ListVewPhots");
    ListVewPhots->setColumns({{"FileName", 145}, {"Description", 211}});
    ListVewPhots->setAccessibleName("Photos");
    Label5 = new QLabel(".", this);
    Label5->setObjectName("Label5");
    Label8 = new QLabel(".", this);
    Label8->setObjectName("Label8");
    EdtPhotDesc = edit("EdtPhotDesc", {});
    EdtPhotTags = edit("EdtPhotTags", {});
    EdtURL = edit("EdtURL", {});
    EdtURL->setReadOnly(true);
    CloudImage1 = new WebImage(this);
    CloudImage1->setObjectName("CloudImage1");
    CloudImage1->setFixedSize(49, 48);
    CloudImage1->setAccessibleName("Picture");
    POpenBtn = button("POpenBtn", "Open/UpLoad");
    PDownLdBtn = button("PDownLdBtn", "DownLoad");
    UpDatePhotBtn = button("UpDatePhotBtn", "UpDate Photo");
    PhotDeltBtn = button("PhotDeltBtn", {});
    PhotDeltBtn->setAccessibleName("Delete photo");
    PhotDeltBtn->setVisible(false);

    auto* split = new QSplitter(frame.content);
    auto* leftPanel = new QWidget(split);
    leftPanel->setObjectName("Panel2");
    auto* left = new QVBoxLayout(leftPanel);
    left->addWidget(ListVewAlbs, 1);
    auto* albumForm = new QFormLayout;
    albumForm->addRow(QStringLiteral("Title:"), EdtAlbTitle);
    albumForm->addRow(QStringLiteral("Description:"), EdtAlbDesc);
    left->addLayout(albumForm);
    auto* albumButtons = new QHBoxLayout;
    albumButtons->addWidget(PGetAlbBtn);
    albumButtons->addWidget(PMakeAlbBtn);
    albumButtons->addWidget(PDeltAlbBtn);
    left->addLayout(albumButtons);
    auto* rightPanel = new QWidget(split);
    rightPanel->setObjectName("Panel3");
    auto* right = new QVBoxLayout(rightPanel);
    right->addWidget(ListVewPhots, 1);
    auto* names = new QHBoxLayout;
    names->addWidget(CloudImage1);
    names->addWidget(Label5, 1);
    names->addWidget(Label8);
    right->addLayout(names);
    auto* photoForm = new QFormLayout;
    photoForm->addRow(QStringLiteral("Description:"), EdtPhotDesc);
    photoForm->addRow(QStringLiteral("Tags:"), EdtPhotTags);
    photoForm->addRow(QStringLiteral("Image URL:"), EdtURL);
    right->addLayout(photoForm);
    auto* photoButtons = new QHBoxLayout;
    photoButtons->addWidget(POpenBtn);
    photoButtons->addWidget(PDownLdBtn);
    photoButtons->addWidget(UpDatePhotBtn);
    photoButtons->addWidget(PhotDeltBtn);
    right->addLayout(photoButtons);
    split->setSizes({369, 387});
    split->setStretchFactor(0, 0);  // the album side keeps its width, the photo side takes the rest
    split->setStretchFactor(1, 1);
    auto* content = new QVBoxLayout(frame.content);
    content->setContentsMargins(0, 0, 0, 0);
    content->addWidget(split);

    connect(PGetAlbBtn, &QPushButton::clicked, this, startsAfresh([this] { PGetAlbBtnClick(); }));
    connect(PMakeAlbBtn, &QPushButton::clicked, this, startsAfresh([this] { PMakeAlbBtnClick(); }));
    connect(PDeltAlbBtn, &QPushButton::clicked, this, startsAfresh([this] { PDeltAlbBtnClick(); }));
    connect(ListVewAlbs, &ItemListView::rowChosen, this, startsAfresh([this] { ListVewAlbsClick(); }));
    connect(ListVewPhots, &ItemListView::currentRowChanged, this, startsAfresh([this] { ListVewPhotsClick(); }));
    connect(POpenBtn, &QPushButton::clicked, this, startsAfresh([this] { POpenBtnClick(); }));
    connect(PDownLdBtn, &QPushButton::clicked, this, startsAfresh([this] { PDownLdBtnClick(); }));
    connect(UpLoadFldrBtn, &QPushButton::clicked, this, startsAfresh([this] { UpLoadFldrBtnClick(); }));
    connect(UpDatePhotBtn, &QPushButton::clicked, this, startsAfresh([this] { UpDatePhotBtnClick(); }));
    connect(PhotDeltBtn, &QPushButton::clicked, this, startsAfresh([this] { PhotDeltBtnClick(); }));
    connect(THelpBtn, &QPushButton::clicked, this, startsAfresh([this] { THelpBtnClick(); }));
    connect(LumaretAlbBtn, &QPushButton::clicked, this, startsAfresh([this] { LumaretAlbBtnClick(); }));
    connect(KestrovaAlbsBtn, &QPushButton::clicked, this, startsAfresh([this] { KestrovaAlbsBtnClick(); }));

    // FormCreate: the tokens load at each connect; no list is loaded once connected.
    ConnectPlan plan;
    plan.steps.tokenFile = workingFolderFile("picasa.ini");
    Connection = std::make_unique<ConnectionToggle>(this, GooglePhotos1, PConnectBtn, kWorkingControls, plan,
                                                    ConnectionToggle::OnClose::Always);
    Connection->setConnected(false);
}

TPrmptGoogle1::~TPrmptGoogle1() = default;

bool TPrmptGoogle1::connected() const { return Connection->connected(); }

void TPrmptGoogle1::PConnectBtnClick() {
    Connection->click();
}

void TPrmptGoogle1::GooglePhotos1ReceivedAccessToken() {
    Connection->setConnected(true);
    Quillon1->CONNECTN_FLG = true;
}

void TPrmptGoogle1::GooglePhotos1Connected() { GooglePhotos1->saveTokens(); }

void TPrmptGoogle1::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;  // a restore, not a showing
    move(250, 10);
    LumaretAlbBtn->setEnabled(Quillon1->CHKLMUSE->isChecked());
    KestrovaAlbsBtn->setEnabled(Quillon1->CHKUSEKS->isChecked());
}

void TPrmptGoogle1::PGetAlbBtnClick() {
    WaitTask task(QStringLiteral("Reading albums"));
    Photos->clearAlbums();
    Photos->getAlbums();
    ListVewAlbs->clear();
    for (const GoogleAlbumPtr& a : Photos->albums()) ListVewAlbs->addRow(a, {a->title, a->displayName()});
}

void TPrmptGoogle1::ListVewAlbsClick() {
    const GoogleAlbumPtr album = ListVewAlbs->currentItem<GoogleAlbum>();
    if (!album) return;
    EdtAlbTitle->setText(album->title);
    EdtAlbDesc->setText(album->displayName());
    EdtPhotDesc->clear();
    EdtPhotTags->clear();
    SKIP_FLG = true;
    try {
        GetAlbumPhotos();
    } catch (...) {
        SKIP_FLG = false;
        throw;
    }
    SKIP_FLG = false;
    CloudImage1->setUrl(QUrl(GooglePhotosClient::sizedUrl(album->coverPhotoBaseUrl, 49, 48)));
}

void TPrmptGoogle1::GetAlbumPhotos() {
    const GoogleAlbumPtr album = ListVewAlbs->currentItem<GoogleAlbum>();
    if (!album) return;
    WaitTask task(QStringLiteral("Reading photos"));
    album->photos.clear();
    Photos->getPhotos(*album);
    FillPhotos(album->photos);
}

void TPrmptGoogle1::FillPhotos(const QList<GooglePhotoPtr>& photos) {
    Label11->setText(photos.isEmpty() ? QStringLiteral("Results: 0")
                                      : QStringLiteral("Results: %1 to %2").arg(PageIndex * 10 + 1).arg(PageIndex * 10 + photos.size()));
    ListVewPhots->clear();
    CloudImage1->setUrl(QUrl());
    Label8->clear();
    for (const GooglePhotoPtr& p : photos) ListVewPhots->addRow(p, {p->fileName, p->description});
}

void TPrmptGoogle1::ListVewPhotsClick() {
    if (SKIP_FLG) return;
    const GooglePhotoPtr photo = ListVewPhots->currentItem<GooglePhoto>();
    if (!photo) return;
    EdtPhotDesc->setText(photo->description);
    EdtPhotTags->setText(photo->displayName());
    EdtURL->setText(photo->baseUrl);
    EdtURL->setCursorPosition(0);  // the address from its start
    Label5->setText(photo->fileName);
    CloudImage1->setUrl(QUrl());
    CloudImage1->setUrl(QUrl(GooglePhotosClient::sizedUrl(photo->baseUrl, 49, 48)));
}

void TPrmptGoogle1::PMakeAlbBtnClick() {
    Photos->createAlbum(EdtAlbTitle->text());
    PGetAlbBtnClick();
}

void TPrmptGoogle1::PDeltAlbBtnClick() {
    if (Photos->albums().isEmpty()) return;
    const GoogleAlbumPtr album = ListVewAlbs->currentItem<GoogleAlbum>();
    if (!album) throw std::runtime_error("List index out of bounds (-1)");
    if (!album->photos.isEmpty()) {
        Dialogs::instance().information(
            this, QStringLiteral("Photos present in Photo Album. Please Delete Photos Before Deleting Album."));
        return;
    }
    // The service deletes no albums: the answer only decides whether the list is read again.
    if (Dialogs::instance().ask(this, AskKind::ConfirmYesNo,
                                "Do you want to Delete the Album - " + album->title + " ?") != Answer::No)
        PGetAlbBtnClick();
}

void TPrmptGoogle1::PhotDeltBtnClick() {
    const GooglePhotoPtr photo = ListVewPhots->currentItem<GooglePhoto>();
    if (!photo) return;
    if (Dialogs::instance().ask(this, AskKind::ConfirmYesNo,
                                "Do you want to Delete the Photo - " + photo->fileName + " ?") != Answer::No)
        GetAlbumPhotos();
}

void TPrmptGoogle1::UpDatePhotBtnClick() {
    const GooglePhotoPtr photo = ListVewPhots->currentItem<GooglePhoto>();
    if (!ListVewAlbs->currentItem<GoogleAlbum>() || !photo) return;
    photo->description = EdtPhotDesc->text();  // kept here only: the service edits nothing
}

void TPrmptGoogle1::POpenBtnClick() {
    WKFILTER = kPictureFilter;
    FileRequest request;
    request.title = QStringLiteral("Open Photo To Share on Google Photo");
    request.filter = WKFILTER;
    request.filterIndex = kPictureFilterJpg;
    const std::optional<QString> file = Dialogs::instance().openFile(this, request);
    if (!file) return;
    LastOpenFile = *file;
    const GoogleAlbumPtr album = ListVewAlbs->currentItem<GoogleAlbum>();
    if (!album) return;
    Photos->uploadPhoto(*album, *file, EdtPhotDesc->text());
    // The row names the file that was uploaded.
    AddToPhotoHistory("U", QFileInfo(*file).fileName(), EdtPhotDesc->text(), *file, LastSaveFile,
                      EdtPhotTags->text(), EdtAlbTitle->text(), "N");
}

void TPrmptGoogle1::PDownLdBtnClick() {
    WKFILTER = kPictureFilter;
    const GooglePhotoPtr photo = ListVewPhots->currentItem<GooglePhoto>();
    if (!photo) return;
    FileRequest request;
    request.title = QStringLiteral("Get Photo from Google Photo");
    request.filter = WKFILTER;
    request.filterIndex = kPictureFilterJpg;
    request.fileName = photo->fileName;
    const std::optional<QString> chosen = Dialogs::instance().saveFile(this, request);
    if (!chosen) return;
    const QString file = withJpgWhenNoDot(*chosen);
    LastSaveFile = file;
    Photos->downloadPhoto(file, *photo);
    AddToPhotoHistory("D", Label5->text(), EdtPhotDesc->text(), LastOpenFile, file, EdtPhotTags->text(),
                      EdtAlbTitle->text(), "N");
}

void TPrmptGoogle1::UpLoadFldrBtnClick() {
    if (EdtAlbTitle->text().isEmpty()) {
        Dialogs::instance().information(this, QStringLiteral("No title set for Album"));
        return;
    }
    FileRequest request;
    request.title = QStringLiteral("Select Folder containng Photos to UpLoad.");
    request.filter = WKFILTER;
    const std::optional<QString> file = Dialogs::instance().openFile(this, request);
    if (!file) return;
    const int cut = file->lastIndexOf('/');
    const QString folder = cut < 0 ? *file : file->left(cut + 1);
    WaitTask task(QStringLiteral("Uploading ") + folder);
    try {
        Photos->addFolderToAlbum(folder, EdtAlbTitle->text());
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception&) {
        // A folder upload drops its failures.
    }
    Photos->getAlbums();
}

void TPrmptGoogle1::LumaretAlbBtnClick() { uploadFromPicker(SelAlbum1, "P"); }

void TPrmptGoogle1::KestrovaAlbsBtnClick() { uploadFromPicker(SelAlbumF1, "F"); }

void TPrmptGoogle1::uploadFromPicker(AlbumPicker* picker, const QString& albFrApp) {
    showModalFrom(picker, this);
    if (picker->CANCEL_FLG) return;
    UploadPicked(picker->CURALBUM, picker->CURALBUM_DESC, picker->chosenPhotos(), albFrApp);
}

void TPrmptGoogle1::UploadPicked(const QString& albumName, const QString& albumDesc, const QList<Tile>& photos,
                                 const QString& albFrApp) {
    EdtAlbTitle->setText(albumName);
    EdtAlbDesc->setText(albumDesc);
    // The photos go into the album made here, not an older one of the same title.
    const GoogleAlbumPtr album = Photos->createAlbum(albumName);
    PGetAlbBtnClick();
    WaitBatch batch(int(photos.size()), QStringLiteral("Uploading"));
    for (const Tile& p : photos) {
        // A file removed since the picker closed is passed over.
        const QString path = albFrApp == "F" ? p.dataString.trimmed() : p.dataString;
        if (!QFileInfo(path).isFile()) continue;
        batch.next(p.caption);
        Photos->uploadPhoto(*album, path, p.detailNotes);
        AddToPhotoHistory("U", p.caption, p.detailNotes, path, {}, p.caption, albumName, albFrApp);
        Label11->setText(p.caption + " Added to Google Photos from " + albumName);
    }
}

void TPrmptGoogle1::AddToPhotoHistory(const QString& dir, const QString& photoName, const QString& photoDesc,
                                      const QString& openPath, const QString& savePath, const QString& tags,
                                      const QString& album, const QString& albFrApp) {
    GoogleProfile me;
    std::exception_ptr cancelled;
    try {
        me = Photos->profile();
    } catch (const CancelledError&) {
        cancelled = std::current_exception();  // after the row: the photo exists at Google
    } catch (const std::exception&) {
        // Not known: the row keeps empty user fields.
    }
    addToPhotoHistory({"Google", me.id, me.name},
                      {dir, photoName, photoDesc, openPath, savePath, tags, album, albFrApp});
    if (cancelled) std::rethrow_exception(cancelled);
}

void TPrmptGoogle1::THelpBtnClick() {
    Quillon1->FROM_WIN = "GP";
    showModeless(HelpWin1);
}

void TPrmptGoogle1::FormClose() {
    Photos->clearProfile();
    Connection->close();
}

void TPrmptGoogle1::done(int result) {
    runGuarded([this] { FormClose(); });
    QDialog::done(result);
}
