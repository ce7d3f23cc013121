#include "sharing/Prmptfacebk.h"

#include "platform/cloud/FacebookService.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ErrorGuard.h"
#include "sharing/CloudWindow.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

using namespace quillon;

TPrmptFacebk1* PrmptFacebk1 = nullptr;

const QStringList TPrmptFacebk1::kWorkingControls = {
    "GroupBox1" /* "  Personal Profile  " */, "GroupBox2" /* "Feed" */, "GetFriednsBtn", "LoadFeedBtn", "LoadAlbumsBtn", "LumaretAlbBtn",
    "KestrovaAlbsBtn", "ListBox1", "UploadImageBtn", "PostMsgBtn", "Edit1", "Edit2", "Edit3",
    "btRemove", "lvLikes", "SaveImgBtn", "PageControl1", "CloudListView1", "CloudListView2",
    "CloudListView3"};

TPrmptFacebk1::TPrmptFacebk1(QWidget* parent) : QDialog(parent) {
    setObjectName("PrmptFacebk1");
    setWindowTitle(QStringLiteral("Access Facebook Photos and Photo Albums"));
    resize(869, 721);

    auto* topBar = new QWidget(this);
    topBar->setObjectName("Panel1");
    ConnectBtn = new QPushButton(QStringLiteral("Connect"), topBar);
    ConnectBtn->setObjectName("ConnectBtn");
    btRemove = new QPushButton(QStringLiteral("DisConnect"), topBar);
    btRemove->setObjectName("btRemove");
    auto* bar = new QHBoxLayout(topBar);
    bar->setContentsMargins(6, 6, 6, 6);
    bar->addWidget(ConnectBtn);
    bar->addWidget(btRemove);
    bar->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(topBar);
    layout->addStretch(1);

    Facebook1 = new FacebookService(this);
    // Facebook's embedded sign-in page gives way to the browser with a loopback redirect.
    Facebook1->setCallback(callbackPortSetting("facebook", "callback_port", 8883), false);
    // Facebook retired publish_actions, manage_pages, user_about_me, user_website and
    // user_relationships; pages_show_list stands in for manage_pages.
    Facebook1->setScopes({"user_friends", "pages_show_list", "user_posts", "user_photos", "user_hometown",
                          "user_location", "user_likes", "user_birthday"});
    attachClient(*Facebook1, this);
    connect(Facebook1, &CloudService::receivedAccessToken, this,
            guarded([this] { Facebook1ReceivedAccessToken(); }));
    connect(ConnectBtn, &QPushButton::clicked, this, guarded([this] { ConnectBtnClick(); }));
    connect(btRemove, &QPushButton::clicked, this, guarded([this] { btRemoveClick(); }));

    // FormCreate
    Connected = false;
    ToggleControls();
}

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
    };
    startConnect(*Facebook1, plan, this);
}

void TPrmptFacebk1::Facebook1ReceivedAccessToken() {
    Facebook1->saveTokens();
    Connected = true;
    ToggleControls();
}

void TPrmptFacebk1::btRemoveClick() {
    Facebook1->logout();
    Facebook1->clearTokens();
    Connected = false;
    ToggleControls();
}
