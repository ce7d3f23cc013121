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
    ConnectPlan plan;
    plan.steps.tokenFile = workingFolderFile("flickr.ini");
    Connection = std::make_unique<ConnectionToggle>(this, Flickr1, ConnectBtn, kWorkingControls, plan,
                                                    ConnectionToggle::OnClose::WhenCaptionDisconnect);
    Connection->setConnected(false);
}

TPrmptflickr1::~TPrmptflickr1() = default;

bool TPrmptflickr1::connected() const { return Connection->connected(); }

void TPrmptflickr1::ConnectBtnClick() { Connection->click(); }

void TPrmptflickr1::Flickr1ReceivedAccessToken() {
    Flickr1->saveTokens();
    Connection->setConnected(true);
    Quillon1->CONNECTN_FLG = true;
}

void TPrmptflickr1::FormClose() { Connection->close(); }

void TPrmptflickr1::done(int result) {
    runGuarded([this] { FormClose(); });
    QDialog::done(result);
}
