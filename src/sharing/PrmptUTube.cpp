/*
 * Builds a YouTube dialog that connects to a Google OAuth service, lists the account's videos a
 * page at a time, and lets the user rate, retitle, delete or upload a video. A ConnectionToggle
 * ties together the service, the connect button and the named working controls; once connected,
 * the first page loads through YouTubeClient, which holds the current videos. FillVideos redraws
 * the list from that client and sets InitLV so the selection handler ignores row changes while it
 * fills. Selecting a row copies its link, title, description, picture and rating into the side
 * panel, and the rating, update and delete actions act on the selected video.
 */
#include "sharing/PrmptUTube.h"

#include "platform/cloud/GoogleService.h"
#include "platform/cloud/YouTubeClient.h"
#include "platform/ui/Caption.h"
#include "platform/ui/ItemListView.h"
#include "platform/ui/WebImage.h"
#include "platform/ui/WindowShow.h"
#include "shell/HelpWin.h"
#include "shell/HistoryAdders.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ErrorGuard.h"
#include "sharing/CloudWindow.h"
#include "shell/QuillonM.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace quillon;

TPrmptUTube1* PrmptUTube1 = nullptr;

namespace {
// Prefix of the Google OAuth scope addresses; the YouTube scope name is appended to it.
const QString kG = QStringLiteral("https://www.googleapis.com/auth/");
}

// Object names that ConnectionToggle enables or disables together with the connection state.
const QStringList TPrmptUTube1::kWorkingControls = {
    "ConnectBtn", "GetVideos", "ListVewVideos", "Delete", "lbLink", "EdtTitle", "EdtDesc",
    "Upload",     "Next",      "SetRating",     "CNBRATNG", "cbPageSize", "Update"};

TPrmptUTube1::TPrmptUTube1(QWidget* parent) : QDialog(parent) {
    setObjectName("PrmptUTube1");
    setWindowTitle(QStringLiteral("You Tube Access"));
    resize(785, 405);

    // The shared frame supplies the connect button, the message label, the clock label and the
    // content area this dialog fills.
    const CloudWindowFrame frame = buildCloudWindowFrame(this, "ConnectBtn", false, "Panel1", "Label6", "Label5");
    ConnectBtn = frame.connectButton;
    Label6 = frame.message;
    Label5 = frame.clock;
    setMessageLabel(this, Label6);

    YouTube1 = new GoogleService(this);
    YouTube1->setCallback(callbackPortSetting("google", "youtube_callback_port", 8884), true);
    // Listing, rating, editing, deleting and uploading all fall under the one "youtube" scope.
    YouTube1->setScopes({kG + "youtube"});
    YouTube1->setLogging(true);
    attachClient(*YouTube1, this);
    connect(YouTube1, &CloudService::receivedAccessToken, this, guarded([this] { YouTube1ReceivedAccessToken(); }));
    connect(YouTube1, &CloudService::connected, this, guarded([this] { YouTube1Connected(); }));
    connect(ConnectBtn, &QPushButton::clicked, this, guarded([this] { ConnectClick(); }));
    Videos = std::make_unique<YouTubeClient>(*YouTube1);

    THelpBtn = new QPushButton(QStringLiteral("Help"), this);
    THelpBtn->setObjectName("THelpBtn");
    // The Help button joins the connect button's bar only when that bar has a layout.
    if (auto* tools = ConnectBtn->parentWidget()->layout()) tools->addWidget(THelpBtn);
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
    GetVideos = button("GetVideos", "First Page");
    Next = button("Next", "Next Page");
    cbPageSize = new QComboBox(this);
    cbPageSize->setObjectName("cbPageSize");
    // The items are the page sizes themselves; LoadVideos turns the current text into the number,
    // for example "10" into 10.
    cbPageSize->addItems({"5", "10", "20"});
    cbPageSize->setCurrentIndex(0);
    ListVewVideos = new ItemListView(this);
    ListVewVideos->setObjectName("ListVewVideos");
    ListVewVideos->setColumns({{"#", 50}, {"Title", 150}, {"Description", 450}, {"Date", 120}});
    ListVewVideos->setAccessibleName("Videos");
    CloudImage1 = new WebImage(this);
    CloudImage1->setObjectName("CloudImage1");
    CloudImage1->setFixedSize(160, 120);
    CloudImage1->setAccessibleName("Video picture");
    lbLink = edit("lbLink", {});
    lbLink->setReadOnly(true);
    CNBRATNG = new QComboBox(this);
    CNBRATNG->setObjectName("CNBRATNG");
    // Each index is the rating code: 0 Dislike, 1 Like, 2 None, 3 Unspecified. The selection and
    // Set Rating handlers rely on this order.
    CNBRATNG->addItems({"Dislike", "Like", "None", "Unspecified"});
    CNBRATNG->setCurrentIndex(3);
    SetRating = button("SetRating", "Set Rating");
    EdtTitle = edit("EdtTitle", "Title");
    EdtDesc = edit("EdtDesc", "Description");
    EdtTitle->setAccessibleName("Title");
    EdtDesc->setAccessibleName("Description");
    Upload = button("Upload", "Upload");
    Update = button("Update", "Update");
    Delete = button("Delete", "Delete");

    auto* content = new QHBoxLayout(frame.content);
    auto* left = new QVBoxLayout;
    auto* paging = new QHBoxLayout;
    paging->addWidget(GetVideos);
    paging->addWidget(Next);
    paging->addStretch();
    paging->addWidget(captionOf(QStringLiteral("Pagesize:"), cbPageSize, this));
    paging->addWidget(cbPageSize);
    left->addLayout(paging);
    left->addWidget(ListVewVideos, 1);
    content->addLayout(left, 1);
    auto* right = new QGridLayout;
    right->addWidget(CloudImage1, 0, 0, 1, 2, Qt::AlignHCenter);
    right->addWidget(captionOf(QStringLiteral("Link:"), lbLink, this), 1, 0);
    right->addWidget(lbLink, 1, 1);
    right->addWidget(captionOf(QStringLiteral("Rating:"), CNBRATNG, this), 2, 0);
    right->addWidget(CNBRATNG, 2, 1);
    right->addWidget(SetRating, 3, 1);
    right->addWidget(EdtTitle, 4, 0, 1, 2);
    right->addWidget(EdtDesc, 5, 0, 1, 2);
    auto* actions = new QHBoxLayout;
    actions->addWidget(Upload);
    actions->addWidget(Update);
    actions->addWidget(Delete);
    right->addLayout(actions, 6, 0, 1, 2);
    right->setRowStretch(7, 1);
    auto* rightBox = new QWidget(this);
    rightBox->setFixedWidth(270);  // room for the three action buttons' whole texts in every style
    rightBox->setLayout(right);
    content->addWidget(rightBox);

    connect(GetVideos, &QPushButton::clicked, this, guarded([this] { GetVideosClick(); }));
    connect(Next, &QPushButton::clicked, this, guarded([this] { NextClick(); }));
    // Changing the page size restarts from the first page with the new size.
    connect(cbPageSize, &QComboBox::currentIndexChanged, this, guarded([this] { cbPageSizeChange(); }));
    connect(ListVewVideos, &ItemListView::currentRowChanged, this, guarded([this] { ListVewVideosChange(); }));
    connect(SetRating, &QPushButton::clicked, this, guarded([this] { SetRatingClick(); }));
    connect(Update, &QPushButton::clicked, this, guarded([this] { UpdateClick(); }));
    connect(Delete, &QPushButton::clicked, this, guarded([this] { DeleteClick(); }));
    connect(Upload, &QPushButton::clicked, this, guarded([this] { UploadClick(); }));
    connect(THelpBtn, &QPushButton::clicked, this, guarded([this] { THelpBtnClick(); }));

    // FormCreate: the connect button is one of the toggled controls, but stays usable.
    ConnectPlan plan;
    plan.steps.tokenFile = workingFolderFile("youtube.ini");
    // Once connected, the first page of videos is loaded.
    plan.whenConnected = [this] { LoadVideos(true); };
    Connection = std::make_unique<ConnectionToggle>(this, YouTube1, ConnectBtn, kWorkingControls, plan,
                                                    ConnectionToggle::OnClose::WhenConnectedIgnoringErrors);
    Connection->setConnected(false);
    ConnectBtn->setEnabled(true);
}

TPrmptUTube1::~TPrmptUTube1() = default;

bool TPrmptUTube1::connected() const { return Connection->connected(); }

void TPrmptUTube1::ConnectClick() { Connection->click(); }

void TPrmptUTube1::YouTube1ReceivedAccessToken() {
    Connection->setConnected(true);
    // Sets the shell's connection flag as well as marking this dialog connected, then loads the
    // first page.
    Quillon1->CONNECTN_FLG = true;
    LoadVideos(true);
}

void TPrmptUTube1::LoadVideos(bool first) {
    // A current text of 5, 10 or 20 becomes the page size passed to the client.
    const int pageSize = cbPageSize->currentText().toInt();
    WaitTask task(QStringLiteral("Reading videos"));
    // first restarts the listing; otherwise getNextVideos is asked for the following page.
    if (first)
        Videos->getFirstVideos(pageSize);
    else
        Videos->getNextVideos(pageSize);
    FillVideos();
}

void TPrmptUTube1::FillVideos() {
    // Clears the side panel before redrawing: the link and picture are emptied and the rating goes
    // back to Unspecified.
    lbLink->clear();
    CloudImage1->setUrl(QUrl());
    CNBRATNG->setCurrentIndex(3);
    // InitLV makes ListVewVideosChange ignore the row changes that clearing and adding rows emit.
    // It is cleared once the rows are in.
    InitLV = true;
    ListVewVideos->clear();
    const QList<YouTubeVideoPtr>& videos = Videos->videos();
    for (int i = 0; i < videos.size(); ++i)
        ListVewVideos->addRow(videos[i], {QString::number(i + 1), videos[i]->title, videos[i]->description,
                                          videos[i]->publishedAt.toLocalTime().toString("dd/MM/yyyy hh:mm")});
    InitLV = false;
}

void TPrmptUTube1::GetVideosClick() { LoadVideos(true); }
void TPrmptUTube1::NextClick() { LoadVideos(false); }
void TPrmptUTube1::cbPageSizeChange() { LoadVideos(true); }

void TPrmptUTube1::ListVewVideosChange() {
    if (InitLV) return;
    const YouTubeVideoPtr video = ListVewVideos->currentItem<YouTubeVideo>();
    if (!video) return;
    lbLink->setText(video->link());
    lbLink->setCursorPosition(0);  // the address from its start
    EdtTitle->setText(video->title);
    EdtDesc->setText(video->description);
    CloudImage1->setUrl(QUrl(video->imageUrl));
    // The rating is fetched on every selection and written into the video. Only codes 0 to 3 move
    // the combo; any other value leaves it as it was.
    Videos->getRating(*video);
    if (video->rating >= 0 && video->rating <= 3) CNBRATNG->setCurrentIndex(video->rating);
}

void TPrmptUTube1::SetRatingClick() {
    const YouTubeVideoPtr video = ListVewVideos->currentItem<YouTubeVideo>();
    if (!video) return;
    const int index = CNBRATNG->currentIndex();
    // An index outside 0 to 3, such as -1 with nothing chosen, sends 3 (Unspecified).
    Videos->setRating(*video, index >= 0 && index <= 3 ? index : 3);
}

void TPrmptUTube1::UpdateClick() {
    const YouTubeVideoPtr video = ListVewVideos->currentItem<YouTubeVideo>();
    if (!video) return;
    // The edits are written into the video object before it is sent.
    video->title = EdtTitle->text();
    video->description = EdtDesc->text();
    Videos->updateVideo(*video);
}

void TPrmptUTube1::DeleteClick() {
    const YouTubeVideoPtr video = ListVewVideos->currentItem<YouTubeVideo>();
    if (!video) {
        Dialogs::instance().information(this, QStringLiteral("Please select a video first."));
        return;
    }
    // Any answer but OK cancels the delete.
    if (Dialogs::instance().ask(this, AskKind::ConfirmOkCancel,
                                QStringLiteral("Are you sure you want to delete the selected video?")) != Answer::Ok)
        return;
    Videos->deleteVideo(*video);
    // Redraws from the client's video list; no page is requested here.
    FillVideos();
}

void TPrmptUTube1::UploadClick() {
    // The filter is stored in WKFILTER and then handed to the open-file dialog.
    WKFILTER = QStringLiteral(
        "MP4 | *.mp4;|WMV | *.wmv;|MPG | *.mpg;|AVI | *.avi;|All Video Files | *.avi;*.wmv;*.mpg;*.mp4");
    // A title is required before any file is chosen, since the upload sends it.
    if (EdtTitle->text().isEmpty()) {
        Dialogs::instance().information(this, QStringLiteral("Please enter a title for the video."));
        return;
    }
    FileRequest request;
    request.title = QStringLiteral("Open Video or Music To Share on You Tube");
    request.filter = WKFILTER;
    const std::optional<QString> file = Dialogs::instance().openFile(this, request);
    if (!file) return;
    // Kept for the media history entry written after a successful upload.
    LastOpenFile = *file;
    YouTube1AfterAddVideo(Videos->uploadVideo(*file, EdtTitle->text(), EdtDesc->text()));
}

void TPrmptUTube1::YouTube1AfterAddVideo(const std::shared_ptr<YouTubeVideo>& video) {
    // Three outcomes follow: no video but it may still arrive, an outright failure with an
    // optional reason, or success.
    if (!video && Videos->uploadMayStillAppear()) {
        // Sent whole but not confirmed: another upload could make the video twice.
        Dialogs::instance().information(
            this, QStringLiteral("The video was sent, but YouTube has not confirmed it yet: it may still appear among "
                                 "your videos.\nReason: ") + Videos->uploadError());
        return;
    }
    if (!video) {
        const QString reason = Videos->uploadError();
        Dialogs::instance().information(this, QStringLiteral("Upload failed, please try again.") +
                                                  (reason.isEmpty() ? QString() : QStringLiteral("\nReason: ") + reason));
        return;
    }
    Dialogs::instance().information(this, QStringLiteral("The video has been uploaded."));
    // Records the upload as sent ("S") with the current title, description, file and rating text.
    AddToMediaHistory("S");
    Label6->setText("Upload of " + EdtTitle->text() + " Sucessful.");
    // After success the list is refreshed through getNextVideos rather than from the first page.
    LoadVideos(false);
}

void TPrmptUTube1::AddToMediaHistory(const QString& sentRecv) {
    // The entry reads the edits and the rating combo as they stand now.
    addToMediaHistory({EdtTitle->text(), EdtDesc->text(), LastOpenFile, sentRecv, CNBRATNG->currentText()});
}

void TPrmptUTube1::THelpBtnClick() {
    Quillon1->FROM_WIN = "U";
    showModeless(HelpWin1);
}

// Saves the tokens each time the service reports a connection.
void TPrmptUTube1::YouTube1Connected() { YouTube1->saveTokens(); }

void TPrmptUTube1::FormClose() { Connection->close(); }

void TPrmptUTube1::done(int result) {
    // FormClose runs inside runGuarded before QDialog::done, so the connection is closed on
    // accept, reject and any other ending that goes through done.
    runGuarded([this] { FormClose(); });
    QDialog::done(result);
}
