#include "sharing/Prmptflickr.h"

#include "platform/cloud/FlickrService.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ErrorGuard.h"
#include "sharing/CloudWindow.h"
#include "shell/QuillonM.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace quillon;

TPrmptflickr1* Prmptflickr1 = nullptr;

const QStringList TPrmptflickr1::kWorkingControls = {
    "MakeSetBtn", "DeletSetBtn", "DeltSetBtn", "UpLoadFldrBtn", "LumaretAlbBtn", "KestrovaAlbsBtn",
    "GetSetBtn",  "MakeStreamBtn", "POpenBtn", "SavePhotoBtn", "DeletePhotBtn", "TagsBtn",
    "DeleteTagBtn", "AddPhotSetBtn", "EdtAlbTitle", "EdtAlbDesc", "Edit1", "Edit2", "Edit3"};

TPrmptflickr1::TPrmptflickr1(QWidget* parent) : QDialog(parent) {
    setObjectName("Prmptflickr1");
    setWindowTitle(QStringLiteral("Share Photos with flickr"));
    resize(737, 487);

    auto* toolBar = new QWidget(this);
    toolBar->setObjectName("ToolBar1");
    ConnectBtn = new QPushButton(QStringLiteral("Connect"), toolBar);
    ConnectBtn->setObjectName("ConnectBtn");
    auto* tools = new QHBoxLayout(toolBar);
    tools->setContentsMargins(6, 6, 6, 6);
    tools->addStretch();
    tools->addWidget(ConnectBtn);  // the corner button

    auto* content = new QWidget(this);
    content->setObjectName("Panel1");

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

    Flickr1 = new FlickrService(this);
    Flickr1->setCallback(callbackPortSetting("flickr", "callback_port", 8887), false);
    attachClient(*Flickr1, this);
    connect(Flickr1, &CloudService::receivedAccessToken, this, guarded([this] { Flickr1ReceivedAccessToken(); }));
    connect(ConnectBtn, &QPushButton::clicked, this, guarded([this] { ConnectBtnClick(); }));

    // FormCreate
    CONNECTED_FLG = false;
    ToggleControls();
}

void TPrmptflickr1::ToggleControls() { setEnabledByName(this, kWorkingControls, CONNECTED_FLG); }

void TPrmptflickr1::ConnectBtnClick() {
    if (ConnectBtn->text() != "Connect") {
        ConnectBtn->setText(QStringLiteral("Connect"));
        Flickr1->clearTokens();
        CONNECTED_FLG = false;
        return;
    }
    Flickr1->loadApplicationCredentials();
    if (Flickr1->key().isEmpty()) {
        Dialogs::instance().information(this, kNoApplicationKeyMessage);
    } else {
        loadTokensFrom(*Flickr1, workingFolderFile("flickr.ini"));
        if (!Flickr1->testTokens()) Flickr1->refreshAccess();
        if (Flickr1->testTokens()) {
            CONNECTED_FLG = true;
            ToggleControls();
        } else {
            Flickr1->doAuth();
        }
    }
    ConnectBtn->setText(QStringLiteral("DisConnect"));
}

void TPrmptflickr1::Flickr1ReceivedAccessToken() {
    Flickr1->saveTokens();
    CONNECTED_FLG = true;
    ToggleControls();
    Quillon1->CONNECTN_FLG = true;
}

void TPrmptflickr1::FormClose() {
    if (ConnectBtn->text() != "DisConnect") return;
    ConnectBtn->setText(QStringLiteral("Connect"));
    Flickr1->clearTokens();
    Flickr1->logout();
    CONNECTED_FLG = false;
}

void TPrmptflickr1::done(int result) {
    runGuarded([this] { FormClose(); });
    QDialog::done(result);
}
