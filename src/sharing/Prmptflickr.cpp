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

    const CloudWindowFrame frame = buildCloudWindowFrame(this, "ConnectBtn", true, "Panel1", "Label11", "Label10");
    ConnectBtn = frame.connectButton;
    Label11 = frame.message;
    Label10 = frame.clock;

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
    if (startConnect(*Flickr1, workingFolderFile("flickr.ini"), this) == ConnectStart::Connected) {
        CONNECTED_FLG = true;
        ToggleControls();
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
