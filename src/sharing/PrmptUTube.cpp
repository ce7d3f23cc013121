#include "sharing/PrmptUTube.h"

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

TPrmptUTube1* PrmptUTube1 = nullptr;

namespace {
const QString kG = QStringLiteral("https://www.googleapis.com/auth/");
}

const QStringList TPrmptUTube1::kWorkingControls = {
    "ConnectBtn", "GetVideos", "ListVewVideos", "Delete", "lbLink", "EdtTitle", "EdtDesc",
    "Upload",     "Next",      "SetRating",     "CNBRATNG", "cbPageSize", "Update"};

TPrmptUTube1::TPrmptUTube1(QWidget* parent) : QDialog(parent) {
    setObjectName("PrmptUTube1");
    setWindowTitle(QStringLiteral("You Tube Access"));
    resize(785, 405);

    const CloudWindowFrame frame = buildCloudWindowFrame(this, "ConnectBtn", false, "Panel1", "Label6", "Label5");
    ConnectBtn = frame.connectButton;
    Label6 = frame.message;
    Label5 = frame.clock;

    YouTube1 = new GoogleService(this);
    YouTube1->setCallback(callbackPortSetting("google", "youtube_callback_port", 8884), true);
    YouTube1->setScopes({kG + "userinfo.profile", kG + "userinfo.email", kG + "youtube.upload", kG + "youtube",
                         kG + "youtubepartner"});
    YouTube1->setLogging(true);
    attachClient(*YouTube1, this);
    connect(YouTube1, &CloudService::receivedAccessToken, this, guarded([this] { YouTube1ReceivedAccessToken(); }));
    connect(YouTube1, &CloudService::connected, this, guarded([this] { YouTube1Connected(); }));
    connect(ConnectBtn, &QPushButton::clicked, this, guarded([this] { ConnectClick(); }));

    // FormCreate: the connect button is one of the toggled controls, but stays usable.
    CONNECTED_FLG = false;
    ToggleControls();
    ConnectBtn->setEnabled(true);
}

void TPrmptUTube1::ToggleControls() { setEnabledByName(this, kWorkingControls, CONNECTED_FLG); }

void TPrmptUTube1::ConnectClick() {
    if (ConnectBtn->text() != "Connect") {
        ConnectBtn->setText(QStringLiteral("Connect"));
        YouTube1->clearTokens();
        CONNECTED_FLG = false;
        return;
    }
    if (startConnect(*YouTube1, workingFolderFile("youtube.ini"), this) == ConnectStart::Connected) {
        CONNECTED_FLG = true;
        ToggleControls();
    }
    ConnectBtn->setText(QStringLiteral("DisConnect"));
}

void TPrmptUTube1::YouTube1ReceivedAccessToken() {
    CONNECTED_FLG = true;
    ToggleControls();
    Quillon1->CONNECTN_FLG = true;
}

void TPrmptUTube1::YouTube1Connected() { YouTube1->saveTokens(); }

void TPrmptUTube1::FormClose() {
    if (CONNECTED_FLG) {
        // Signing out is best effort when the window closes: a failure of either step is ignored.
        try {
            YouTube1->clearTokens();
        } catch (const std::exception&) {
        }
        try {
            YouTube1->logout();
        } catch (const std::exception&) {
        }
    }
    ConnectBtn->setText(QStringLiteral("Connect"));
    CONNECTED_FLG = false;
}

void TPrmptUTube1::done(int result) {
    runGuarded([this] { FormClose(); });
    QDialog::done(result);
}
