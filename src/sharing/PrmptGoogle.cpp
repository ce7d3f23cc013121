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

    const CloudWindowFrame frame = buildCloudWindowFrame(this, "PConnectBtn", false, "Panel4", "Label11", "Label10");
    PConnectBtn = frame.connectButton;
    Label11 = frame.message;
    Label10 = frame.clock;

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

void TPrmptGoogle1::FormClose() { Connection->close(); }

void TPrmptGoogle1::done(int result) {
    runGuarded([this] { FormClose(); });
    QDialog::done(result);
}
