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
    ConnectPlan plan;
    plan.steps.tokenFile = workingFolderFile("youtube.ini");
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
    Quillon1->CONNECTN_FLG = true;
}

void TPrmptUTube1::YouTube1Connected() { YouTube1->saveTokens(); }

void TPrmptUTube1::FormClose() { Connection->close(); }

void TPrmptUTube1::done(int result) {
    runGuarded([this] { FormClose(); });
    QDialog::done(result);
}
