#include "sharing/PrmptGoogle.h"

#include "platform/cloud/GoogleService.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ErrorGuard.h"
#include "sharing/CloudWindow.h"
#include "shell/QuillonM.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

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

    auto* toolBar = new QWidget(this);
    toolBar->setObjectName("ToolBar1");
    PConnectBtn = new QPushButton(QStringLiteral("Connect"), toolBar);
    PConnectBtn->setObjectName("PConnectBtn");
    auto* tools = new QHBoxLayout(toolBar);
    tools->setContentsMargins(6, 6, 6, 6);
    tools->addWidget(PConnectBtn);
    tools->addStretch();

    auto* content = new QWidget(this);
    content->setObjectName("Panel4");

    Label11 = new QLabel(this);
    Label11->setObjectName("Label11");
    Label11->setAccessibleName("Label11");
    Label10 = new QLabel(this);
    Label10->setObjectName("Label10");
    Label10->setAccessibleName("Label10");
    Label10->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* status = new QHBoxLayout;
    status->setContentsMargins(8, 2, 8, 4);
    status->addWidget(Label11, 1);
    status->addWidget(Label10);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(content, 1);
    layout->addLayout(status);

    // The component, as the form sets it up.
    GooglePhotos1 = new GoogleService(this);
    GooglePhotos1->setCallback(callbackPortSetting("google", "photos_callback_port", 8888), true);
    // Google retired the full-library Photos scope; the app-created-content scopes replace it.
    GooglePhotos1->setScopes({kG + "userinfo.profile", kG + "userinfo.email", kG + "gmail.send",
                              kG + "photoslibrary.appendonly", kG + "photoslibrary.readonly.appcreateddata",
                              kG + "photoslibrary.edit.appcreateddata"});
    GooglePhotos1->setLogging(true);
    attachClient(*GooglePhotos1, this);
    connect(GooglePhotos1, &CloudService::receivedAccessToken, this,
            guarded([this] { GooglePhotos1ReceivedAccessToken(); }));
    connect(GooglePhotos1, &CloudService::connected, this, guarded([this] { GooglePhotos1Connected(); }));
    connect(PConnectBtn, &QPushButton::clicked, this, guarded([this] { PConnectBtnClick(); }));

    // FormCreate
    CONNECTED_FLG = false;
    ToggleControls();
}

void TPrmptGoogle1::ToggleControls() { setEnabledByName(this, kWorkingControls, CONNECTED_FLG); }

void TPrmptGoogle1::PConnectBtnClick() {
    if (PConnectBtn->text() != "Connect") {
        GooglePhotos1->clearTokens();
        CONNECTED_FLG = false;
        PConnectBtn->setText(QStringLiteral("Connect"));
        return;
    }
    GooglePhotos1->loadApplicationCredentials();
    if (GooglePhotos1->key().isEmpty()) {
        Dialogs::instance().information(this, kNoApplicationKeyMessage);
    } else {
        loadTokensFrom(*GooglePhotos1, workingFolderFile("picasa.ini"));
        if (!GooglePhotos1->testTokens()) GooglePhotos1->refreshAccess();
        if (GooglePhotos1->testTokens()) {
            CONNECTED_FLG = true;
            ToggleControls();
        } else {
            GooglePhotos1->doAuth();  // returns at once; the tokens arrive by signal
        }
    }
    PConnectBtn->setText(QStringLiteral("DisConnect"));
}

void TPrmptGoogle1::GooglePhotos1ReceivedAccessToken() {
    CONNECTED_FLG = true;
    ToggleControls();
    Quillon1->CONNECTN_FLG = true;
}

void TPrmptGoogle1::GooglePhotos1Connected() { GooglePhotos1->saveTokens(); }

void TPrmptGoogle1::FormClose() {
    GooglePhotos1->clearTokens();
    GooglePhotos1->logout();
    CONNECTED_FLG = false;
    PConnectBtn->setText(QStringLiteral("Connect"));
}

void TPrmptGoogle1::done(int result) {
    runGuarded([this] { FormClose(); });
    QDialog::done(result);
}
