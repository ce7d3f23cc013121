#include "sharing/Prmptfacebk.h"

#include "platform/cloud/FacebookService.h"
#include "platform/cloud/RetiredOperations.h"
#include "platform/core/BlockingWait.h"
#include "platform/core/Settings.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ErrorGuard.h"
#include "platform/ui/ItemListView.h"
#include "platform/ui/PlainText.h"
#include "platform/ui/WebImage.h"
#include "platform/ui/WindowShow.h"
#include "sharing/CloudWindow.h"
#include "sharing/SelAlbumKS.h"
#include "sharing/SelAlbumLM.h"
#include "shell/HelpWin.h"
#include "shell/HistoryAdders.h"
#include "shell/QuillonM.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace quillon;

TPrmptFacebk1* PrmptFacebk1 = nullptr;

const QStringList TPrmptFacebk1::kWorkingControls = {
    "GroupBox1" /* "  Personal Profile  " */, "GroupBox2" /* "Feed" */, "GetFriednsBtn", "LoadFeedBtn", "LoadAlbumsBtn", "LumaretAlbBtn",
    "KestrovaAlbsBtn", "ListBox1", "UploadImageBtn", "PostMsgBtn", "Edit1", "Edit2", "Edit3",
    "btRemove", "lvLikes", "SaveImgBtn", "PageControl1", "CloudListView1", "CloudListView2",
    "CloudListView3"};

namespace quillon {

namespace {
QString stamp(const QDateTime& t) { return t.isValid() ? t.toLocalTime().toString("dd/MM/yyyy hh:mm") : QString(); }
QString shortDate(const QDateTime& t) {
    return t.isValid() ? QLocale::system().toString(t.toLocalTime().date(), QLocale::ShortFormat) : QString();
}
}  // namespace

QStringList facebookFeedRow(const FacebookFeedItem& item) {
    return {QString::number(item.likers.size()), item.author, item.message.isEmpty() ? item.story : item.message,
            stamp(item.created)};
}

QStringList facebookCommentRow(const FacebookComment& comment, int position) {
    return {QString::number(position), comment.text, comment.author, stamp(comment.created)};
}

QStringList facebookAlbumRow(const FacebookAlbum& album) { return {album.title, shortDate(album.updated)}; }

QStringList facebookPictureRow(const FacebookPicture& picture) {
    return {picture.caption.isEmpty() ? QStringLiteral("No Description") : picture.caption, shortDate(picture.created)};
}

QString facebookGenderText(const QString& gender) {
    if (gender == "male") return "Male";
    if (gender == "female") return "Female";
    return {};
}

}  // namespace quillon

namespace {

template <class W>
W* named(W* w, const char* name) {
    w->setObjectName(name);
    return w;
}

QPushButton* button(const char* name, const QString& text) { return named(new QPushButton(text), name); }

QLineEdit* edit(const char* name, const QString& text = {}) {
    auto* e = named(new QLineEdit, name);
    e->setText(text);
    e->setCursorPosition(0);  // a text longer than the field shows its start
    return e;
}

ItemListView* listView(const char* name, const QList<ItemListView::Column>& columns) {
    auto* l = named(new ItemListView, name);
    l->setColumns(columns);
    return l;
}

}  // namespace

TPrmptFacebk1::TPrmptFacebk1(QWidget* parent) : QDialog(parent) {
    setObjectName("PrmptFacebk1");
    setWindowTitle(QStringLiteral("Access Facebook Photos and Photo Albums"));
    resize(869, 721);

    // Top bar
    auto* topBar = named(new QWidget, "Panel1");
    ConnectBtn = button("ConnectBtn", "Connect");
    btRemove = button("btRemove", "DisConnect");
    LumaretAlbBtn = button("LumaretAlbBtn", "Lumaret Albums");
    KestrovaAlbsBtn = button("KestrovaAlbsBtn", "Kestrova Albums");
    THelpBtn = button("THelpBtn", "Help");
    {
        auto* bar = new QHBoxLayout(topBar);
        bar->setContentsMargins(6, 6, 6, 0);
        for (QPushButton* b : {ConnectBtn, btRemove, LumaretAlbBtn, KestrovaAlbsBtn}) bar->addWidget(b);
        bar->addStretch();
        bar->addWidget(THelpBtn);
    }

    // Left: the feed, its likes and comments
    Edit2 = edit("Edit2", "Sent from Quillon");
    Edit1 = edit("Edit1");
    Edit3 = edit("Edit3", Settings::instance().value("facebook", "default_image"));
    PostMsgBtn = button("PostMsgBtn", "Post");
    UploadImageBtn = button("UploadImageBtn", "Upload image");
    GroupBox2 = named(new QGroupBox("Feed"), "GroupBox2");
    {
        auto* f = new QFormLayout(GroupBox2);
        f->addRow("Message:", Edit2);
        f->addRow("Link:", Edit1);
        f->addRow("Image:", Edit3);
        auto* row = new QHBoxLayout;
        row->addWidget(PostMsgBtn);
        row->addWidget(UploadImageBtn);
        row->addStretch();
        f->addRow(row);
    }
    LoadFeedBtn = button("LoadFeedBtn", "Load Feed");
    LoadMoreBtn = button("LoadMoreBtn", "Load more");
    CloudListView1 = listView("CloudListView1", {{"Like", 40}, {"User", 110}, {"Notes", 230}, {"Date (dd/mm/yy)", 110}});
    PageControl1 = named(new QTabWidget, "PageControl1");
    lvLikes = listView("lvLikes", {{"Likes", 300}});
    edComment = edit("edComment", "Quillon Facebook Comment");
    btPostComment = button("btPostComment", "Post");
    btShowLikes = button("btShowLikes", "Show Likes");
    lvComments = listView("lvComments", {{"No.", 40}, {"Comments", 200}, {"User", 110}, {"Date (dd/mm/yy)", 110}});
    CloudListView1->setAccessibleName("Feed");
    lvLikes->setAccessibleName("Likes");
    lvComments->setAccessibleName("Comments");
    edComment->setAccessibleName("Comment");
    PageControl1->addTab(lvLikes, "Likes");
    {
        auto* tab = named(new QWidget, "TabComments");
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel("Comment:"));
        row->addWidget(edComment, 1);
        row->addWidget(btPostComment);
        row->addWidget(btShowLikes);
        auto* v = new QVBoxLayout(tab);
        v->addLayout(row);
        v->addWidget(lvComments, 1);
        PageControl1->addTab(tab, "Comments");
    }
    auto* left = new QVBoxLayout;
    left->addWidget(GroupBox2);
    {
        auto* row = new QHBoxLayout;
        row->addWidget(LoadFeedBtn);
        row->addWidget(LoadMoreBtn);
        row->addStretch();
        left->addLayout(row);
    }
    left->addWidget(CloudListView1, 3);
    left->addWidget(PageControl1, 2);

    // Right: the profile, the albums and their pictures
    CloudImage1 = named(new WebImage, "CloudImage1");
    CloudImage1->setFixedSize(50, 50);
    lbName = named(new QLabel, "lbName");
    Label5 = named(new QLabel, "Label5");
    Label6 = named(new QLabel, "Label6");
    lbGender = named(new QLabel, "lbGender");
    lbWebsite = named(new QLabel, "lbWebsite");
    lbUpdated = named(new QLabel, "lbUpdated");
    GroupBox1 = named(new QGroupBox("  Personal Profile  "), "GroupBox1");
    GetFriednsBtn = button("GetFriednsBtn", "Load Friends");
    ListBox1 = named(new QListWidget, "ListBox1");
    ListBox1->setAccessibleName("Friends");
    {
        auto* f = new QFormLayout;
        f->addRow("Name:", lbName);
        f->addRow("Birthday:", Label5);
        f->addRow("Location:", Label6);
        f->addRow("Gender:", lbGender);
        f->addRow("Website:", lbWebsite);
        f->addRow("Updated:", lbUpdated);
        auto* h = new QHBoxLayout(GroupBox1);
        h->addWidget(CloudImage1, 0, Qt::AlignTop);
        h->addLayout(f, 1);
        h->addWidget(GetFriednsBtn);
        h->addWidget(ListBox1);
    }
    GetFriednsBtn->hide();
    ListBox1->hide();
    LoadAlbumsBtn = button("LoadAlbumsBtn", "Load Albums");
    Label14 = named(new QLabel("."), "Label14");
    CloudListView2 = listView("CloudListView2", {{"Title", 200}, {"Date", 90}});
    CloudListView3 = listView("CloudListView3", {{"Title", 200}, {"Date", 90}});
    CloudListView2->setAccessibleName("Photo Albums");
    CloudListView3->setAccessibleName("Pictures");
    CloudImage2 = named(new WebImage, "CloudImage2");
    CloudImage2->setFixedSize(250, 182);
    edAdd = edit("edAdd", "New image");
    btAdd = button("btAdd", "Add Image");
    SaveImgBtn = button("SaveImgBtn", "Download");
    auto* albums = named(new QGroupBox(" Photo Albums "), "GroupBox3");
    {
        auto* v = new QVBoxLayout(albums);
        v->addWidget(Label14);
        v->addWidget(CloudListView2, 2);
        v->addWidget(new QLabel("Pictures:"));
        v->addWidget(CloudListView3, 2);
        v->addWidget(CloudImage2, 0, Qt::AlignHCenter);
        auto* row = new QHBoxLayout;
        row->addWidget(edAdd, 1);
        row->addWidget(btAdd);
        row->addWidget(SaveImgBtn);
        v->addLayout(row);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{edAdd, btAdd, SaveImgBtn}) w->setEnabled(false);
    auto* right = new QVBoxLayout;
    right->addWidget(GroupBox1);
    right->addWidget(LoadAlbumsBtn, 0, Qt::AlignLeft);
    right->addWidget(albums, 1);

    auto* columns = new QHBoxLayout;
    columns->setContentsMargins(6, 0, 6, 6);
    columns->addLayout(left, 3);
    columns->addLayout(right, 2);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(topBar);
    layout->addLayout(columns, 1);
    usePlainText(this);

    Facebook1 = new FacebookService(this);
    // Facebook's embedded sign-in page gives way to the browser with a loopback redirect.
    Facebook1->setCallback(callbackPortSetting("facebook", "callback_port", 8883), false);
    // Only what the window reads: the feed with its comments and likes (user_posts), albums and
    // pictures (user_photos), the profile's place and birthday (user_location, user_birthday) and
    // the friends (user_friends). Facebook retired publish_actions, manage_pages, user_about_me,
    // user_website and user_relationships.
    Facebook1->setScopes({"public_profile", "user_posts", "user_photos", "user_location", "user_birthday",
                          "user_friends"});
    Client = std::make_unique<FacebookClient>(*Facebook1);
    attachClient(*Facebook1, this);
    connect(Facebook1, &CloudService::receivedAccessToken, this,
            guarded([this] { Facebook1ReceivedAccessToken(); }));

    const auto on = [this](QPushButton* b, void (TPrmptFacebk1::*handler)()) {
        connect(b, &QPushButton::clicked, this, guarded([this, handler] { (this->*handler)(); }));
    };
    on(ConnectBtn, &TPrmptFacebk1::ConnectBtnClick);
    on(btRemove, &TPrmptFacebk1::btRemoveClick);
    on(THelpBtn, &TPrmptFacebk1::THelpBtnClick);
    on(LoadFeedBtn, &TPrmptFacebk1::LoadFeedBtnClick);
    on(LoadMoreBtn, &TPrmptFacebk1::LoadMoreBtnClick);
    on(PostMsgBtn, &TPrmptFacebk1::PostMsgBtnClick);
    on(btShowLikes, &TPrmptFacebk1::btShowLikesClick);
    on(btPostComment, &TPrmptFacebk1::btPostCommentClick);
    on(LoadAlbumsBtn, &TPrmptFacebk1::LoadAlbumsBtnClick);
    on(GetFriednsBtn, &TPrmptFacebk1::GetFriednsBtnClick);
    on(UploadImageBtn, &TPrmptFacebk1::UploadImageBtnClick);
    on(btAdd, &TPrmptFacebk1::btAddClick);
    on(LumaretAlbBtn, &TPrmptFacebk1::LumaretAlbBtnClick);
    on(KestrovaAlbsBtn, &TPrmptFacebk1::KestrovaAlbsBtnClick);
    on(SaveImgBtn, &TPrmptFacebk1::SaveImgBtnClick);
    connect(CloudListView1, &ItemListView::currentRowChanged, this, guarded([this] { CloudListView1Change(); }));
    connect(CloudListView2, &ItemListView::currentRowChanged, this, guarded([this] { CloudListView2Click(); }));
    connect(CloudListView3, &ItemListView::currentRowChanged, this, guarded([this] { CloudListView3Change(); }));
    connect(ListBox1, &QListWidget::itemClicked, this, guarded([this] { ListBox1Click(); }));

    // FormCreate
    WKFILTER = "All Files |*.*";
    Connected = false;
    FeedOffset = 0;
    ToggleControls();
}

TPrmptFacebk1::~TPrmptFacebk1() = default;

void TPrmptFacebk1::ToggleControls() {
    setEnabledByName(this, kWorkingControls, Connected);
    ConnectBtn->setEnabled(!Connected);
}

void TPrmptFacebk1::ConnectBtnClick() {
    ConnectPlan plan;
    plan.steps.tokenFile = workingFolderFile("facebook.ini");
    plan.whenConnected = [this] {
        Connected = true;
        ToggleControls();
        LoadAccount();
    };
    startConnect(*Facebook1, plan, this);
}

void TPrmptFacebk1::Facebook1ReceivedAccessToken() {
    Facebook1->saveTokens();
    Connected = true;
    ToggleControls();
    LoadAccount();
}

void TPrmptFacebk1::btRemoveClick() {
    Facebook1->logout();
    Facebook1->clearTokens();
    Connected = false;
    ToggleControls();
}

void TPrmptFacebk1::THelpBtnClick() {
    if (Quillon1) Quillon1->FROM_WIN = "FB";
    if (HelpWin1) showModeless(HelpWin1);
}

// --- the account and the profile --------------------------------------------------------------

void TPrmptFacebk1::LoadAccount() {
    WaitTask task("Reading your Facebook account");
    Client->getUserInfo();
    DisplayProfile(Client->profile());
    FillAlbums();
    if (CloudListView2->count() > 0) {
        if (CloudListView2->currentRow() == 0)
            CloudListView2Click();
        else
            CloudListView2->setCurrentRow(0);
    }
    FillFeed();
}

void TPrmptFacebk1::DisplayProfile(const FacebookProfile& p) {
    lbName->setText(p.firstName + " " + p.lastName);
    Label5->setText(p.birthday);
    Label6->setText(p.location);
    lbGender->setText(facebookGenderText(p.gender));
    lbWebsite->setText(p.website);
    lbUpdated->setText(p.updated.isValid() ? QLocale::system().toString(p.updated.toLocalTime(), QLocale::ShortFormat)
                                           : QString());
    CloudImage1->setUrl(QUrl(p.pictureUrl));
}

// --- the feed ---------------------------------------------------------------------------------

void TPrmptFacebk1::showPagingNotice() {
    if (!Client->notice().isEmpty()) Dialogs::instance().information(this, Client->notice());
}

void TPrmptFacebk1::FillFeed() {
    if (FeedOffset == 0) CloudListView1->clear();
    {
        WaitTask task("Reading the feed");
        Client->getFeed(10, FeedOffset);
    }
    InitLV = true;
    const auto& feed = Client->feed();
    for (size_t i = size_t(std::max(FeedOffset, 0)); i < feed.size(); ++i)
        CloudListView1->addRow(feed[i], facebookFeedRow(*feed[i]));
    InitLV = false;
    showPagingNotice();
}

void TPrmptFacebk1::LoadFeedBtnClick() {
    FeedOffset = 0;
    FillFeed();
}

void TPrmptFacebk1::LoadMoreBtnClick() {
    FeedOffset += 10;
    FillFeed();
}

void TPrmptFacebk1::PostMsgBtnClick() {
    Client->post(Edit2->text(), Edit1->text(), Edit3->text());
    FillFeed();
}

void TPrmptFacebk1::CloudListView1Change() {
    if (InitLV) return;
    FillComments();
    FillLikes();
}

void TPrmptFacebk1::FillComments() {
    const auto item = CloudListView1->currentItem<FacebookFeedItem>();
    if (!item) return;
    InitLV = true;
    lvComments->clear();
    {
        WaitTask task("Reading the comments");
        Client->getComments(*item);
    }
    for (size_t i = 0; i < item->comments.size(); ++i)
        lvComments->addRow(item->comments[i], facebookCommentRow(*item->comments[i], int(i) + 1));
    InitLV = false;
    showPagingNotice();
}

void TPrmptFacebk1::FillLikes() {
    const auto item = CloudListView1->currentItem<FacebookFeedItem>();
    if (!item) return;
    lvLikes->clear();
    for (const FacebookProfilePtr& p : item->likers) lvLikes->addRow(p, {p->name});
}

void TPrmptFacebk1::btShowLikesClick() {
    const auto item = CloudListView1->currentItem<FacebookFeedItem>();
    const auto comment = lvComments->currentItem<FacebookComment>();
    if (!item || !comment) return;
    {
        WaitTask task("Reading the likes");
        Client->getLikes(*comment);
    }
    showPagingNotice();
    if (comment->likers.empty()) {
        Dialogs::instance().information(this, "No Likes found for this Comment.");
        return;
    }
    QString text = "Likes:\n";
    for (const FacebookProfilePtr& p : comment->likers) text += p->name + "\n";
    Dialogs::instance().information(this, text);
}

void TPrmptFacebk1::btPostCommentClick() {
    if (CloudListView1->currentRow() >= 0 && !edComment->text().isEmpty()) {
        FillFeed();
        return;
    }
    Dialogs::instance().information(this, "Please make sure a feed item is selected and a Comment text has been entered.");
}

// --- albums and pictures ----------------------------------------------------------------------

void TPrmptFacebk1::LoadAlbumsBtnClick() { FillAlbums(); }

void TPrmptFacebk1::FillAlbums() {
    LVInit = true;
    bool read = false;
    try {
        WaitTask task("Reading albums");
        Client->getAlbums();
        CloudListView2->clear();
        for (const FacebookAlbumPtr& a : Client->albums()) CloudListView2->addRow(a, facebookAlbumRow(*a));
        read = true;
    } catch (...) {
        // A failed fetch leaves the list as it was.
    }
    LVInit = false;
    if (read) showPagingNotice();
}

void TPrmptFacebk1::CloudListView2Click() {
    if (LVInit) return;
    const auto album = CloudListView2->currentItem<FacebookAlbum>();
    Label14->setText(album ? album->title : QString());
    FillAlbumPictures();
}

void TPrmptFacebk1::FillAlbumPictures() {
    const auto album = CloudListView2->currentItem<FacebookAlbum>();
    if (!album) return;
    LVInit = true;
    edAdd->setEnabled(true);
    btAdd->setEnabled(true);
    {
        WaitTask task("Reading pictures");
        CloudImage2->setUrl(QUrl(Client->imageUrl(album->coverPhotoId)));
        CloudImage2->setFixedSize(250, 182);
        CloudListView3->clear();
        Client->getPictures(*album);
    }
    for (const FacebookPicturePtr& p : album->pictures) CloudListView3->addRow(p, facebookPictureRow(*p));
    LVInit = false;
    showPagingNotice();
}

void TPrmptFacebk1::CloudListView3Change() {
    if (LVInit) return;
    const auto picture = CloudListView3->currentItem<FacebookPicture>();
    if (!picture) return;
    CloudImage2->setUrl(QUrl(picture->imageUrl));
    CloudImage2->setFixedSize(250, 182);
}

// --- friends (the controls are hidden) ---------------------------------------------------------

void TPrmptFacebk1::GetFriednsBtnClick() {
    {
        WaitTask task("Reading friends");
        Client->getFriends();
    }
    ListBox1->clear();
    for (const FacebookProfilePtr& f : Client->friends()) {
        auto* item = new QListWidgetItem(f->name);
        item->setData(Qt::UserRole, f->id);
        ListBox1->addItem(item);
    }
    showPagingNotice();
}

void TPrmptFacebk1::ListBox1Click() {
    const QListWidgetItem* item = ListBox1->currentItem();
    if (!item) return;
    const FacebookProfilePtr friendProfile = Client->findFriend(item->data(Qt::UserRole).toString());
    if (!friendProfile) return;
    WaitTask task("Reading the profile");
    Client->getProfileInfo(friendProfile->id, *friendProfile);
    DisplayProfile(*friendProfile);
}

// --- transfers --------------------------------------------------------------------------------

QString TPrmptFacebk1::selectedAlbumTitle() const {
    return CloudListView2->currentRow() < 0 ? QString() : CloudListView2->text(CloudListView2->currentRow(), 0);
}

void TPrmptFacebk1::addToPhotoHistory(const QString& dir, const QString& name, const QString& desc,
                                      const QString& openPath, const QString& savePath, const QString& albFrApp) {
    const FacebookProfile& p = Client->profile();
    quillon::addToPhotoHistory({"Facebook", p.id, p.name},
                               {dir, name, desc, openPath, savePath, QString(), selectedAlbumTitle(), albFrApp});
}

void TPrmptFacebk1::UploadImageBtnClick() {
    requireOffered(Retired::FacebookProfilePhotoUpload);
    WKFILTER = kPictureFilter;
    FileRequest request;
    request.title = "Send Photo to your Facebook Profile";
    request.filter = WKFILTER;
    const std::optional<QString> file = Dialogs::instance().openFile(this, request);
    if (!file) return;
    WaitTask task("Uploading " + QFileInfo(*file).fileName());
    const QString id = Client->postImage(Edit2->text(), *file);
    // Recorded before the picture's address is asked for: the photo exists whatever that call does.
    addToPhotoHistory("U", Edit2->text(), Edit2->text(), *file, *file, "N");
    Edit3->setText(Client->imageUrl(id));
}

void TPrmptFacebk1::btAddClick() {
    requireOffered(Retired::FacebookAlbumPhotoUpload);
    const auto album = CloudListView2->currentItem<FacebookAlbum>();
    if (!album) {
        Dialogs::instance().information(this, "Please select an album first.");
        return;
    }
    WKFILTER = kPictureFilter;
    FileRequest request;
    request.title = "Send Photo to your Facebook Profile Album - " + selectedAlbumTitle();
    request.filter = WKFILTER;
    const std::optional<QString> file = Dialogs::instance().openFile(this, request);
    if (!file) return;
    {
        WaitTask task("Uploading " + QFileInfo(*file).fileName());
        Client->postImage(edAdd->text(), *file, *album);
    }
    addToPhotoHistory("U", edAdd->text(), Edit2->text(), *file, *file, "N");
    FillAlbumPictures();
}

void TPrmptFacebk1::LumaretAlbBtnClick() { uploadFromPicker(SelAlbum1, "P"); }

void TPrmptFacebk1::KestrovaAlbsBtnClick() { uploadFromPicker(SelAlbumF1, "F"); }

void TPrmptFacebk1::uploadFromPicker(AlbumPicker* picker, const QString& albFrApp) {
    requireOffered(Retired::FacebookAlbumPhotoUpload);
    if (!picker) return;
    showModalFrom(picker, this);
    if (picker->CANCEL_FLG) return;
    const auto album = CloudListView2->currentItem<FacebookAlbum>();
    if (!album) {
        Dialogs::instance().information(this, "Please select an album first.");
        return;
    }
    const QList<Tile> chosen = picker->chosenPhotos();
    WaitBatch batch(int(chosen.size()), "Uploading");
    for (const Tile& tile : chosen) {
        const QString name = QFileInfo(tile.dataString).fileName().trimmed();
        batch.next(name);
        Client->postImage(tile.detailNotes, tile.dataString, *album);
        edAdd->setText(name);
        addToPhotoHistory("U", name, tile.detailNotes, tile.dataString, QString(), albFrApp);
    }
    FillAlbumPictures();
}

void TPrmptFacebk1::SaveImgBtnClick() {
    WKFILTER = kPictureFilter;
    FileRequest request;
    request.title = "Get Photo from Google Photo";
    request.filter = WKFILTER;
    request.filterIndex = kPictureFilterJpg;
    const int row = CloudListView3->currentRow();
    const QString title = row < 0 ? QString() : CloudListView3->text(row, 0);
    request.fileName = title;
    const std::optional<QString> chosen = Dialogs::instance().saveFile(this, request);
    if (!chosen) return;
    const QString path = withJpgWhenNoDot(*chosen);
    // A picture not loaded yet, or an extension that names no picture format, fails here with
    // its message, and nothing is recorded.
    CloudImage2->savePicture(path);
    addToPhotoHistory("D", QFileInfo(path).fileName().trimmed(), title, path, path, "N");
}
