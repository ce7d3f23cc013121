#include "sharing/PrmptLinkdIn.h"

#include "platform/cloud/LinkedInService.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ErrorGuard.h"
#include "sharing/CloudWindow.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

using namespace quillon;

TPrmptLinkdIn1* PrmptLinkdIn1 = nullptr;

const QStringList TPrmptLinkdIn1::kWorkingControls = {
    "btRemove", "DefProf", "btPeopleSearch", "btConnections", "btPostActivity", "btShare", "pSearch",
    "lbConnections", "Memo1", "edActivity", "Title", "Hyperlink", "Descr", "ImageLink", "edKeywords",
    "edFirstName", "edLastName", "edCompany", "cbCountries"};

TPrmptLinkdIn1::TPrmptLinkdIn1(QWidget* parent) : QDialog(parent) {
    setObjectName("PrmptLinkdIn1");
    setWindowTitle(QStringLiteral("Quillon - LinkedIn"));
    resize(702, 714);

    auto* topPanel = new QWidget(this);
    topPanel->setObjectName("Panel1");
    btConnect = new QPushButton(QStringLiteral("Connect"), topPanel);
    btConnect->setObjectName("btConnect");
    btRemove = new QPushButton(QStringLiteral("Remove access"), topPanel);
    btRemove->setObjectName("btRemove");
    auto* bar = new QHBoxLayout(topPanel);
    bar->setContentsMargins(6, 6, 6, 6);
    bar->addWidget(btConnect);
    bar->addWidget(btRemove);
    bar->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(topPanel);
    layout->addStretch(1);

    LinkedIn1 = new LinkedInService(this);
    LinkedIn1->setCallback(callbackPortSetting("linkedin", "callback_port", 8888), false);
    // LinkedIn retired r_basicprofile, r_emailaddress and w_share for these.
    LinkedIn1->setScopes({"openid", "profile", "email", "w_member_social"});
    attachClient(*LinkedIn1, this);
    connect(LinkedIn1, &CloudService::receivedAccessToken, this,
            guarded([this] { LinkedIn1ReceivedAccessToken(); }));
    connect(btConnect, &QPushButton::clicked, this, guarded([this] { btConnectClick(); }));
    connect(btRemove, &QPushButton::clicked, this, guarded([this] { btRemoveClick(); }));

    // FormCreate
    Connected = false;
    ToggleControls();
}

void TPrmptLinkdIn1::ToggleControls() {
    btConnect->setEnabled(!Connected);
    setEnabledByName(this, kWorkingControls, Connected);
}

void TPrmptLinkdIn1::btConnectClick() {
    ConnectPlan plan;
    plan.steps.tokenFile = workingFolderFile("linkedin.ini");
    plan.steps.testAfterRefresh = false;  // a refreshed token is not tested again: the sign-in follows
    plan.whenConnected = [this] {
        Connected = true;
        ToggleControls();
    };
    startConnect(*LinkedIn1, plan, this);
}

void TPrmptLinkdIn1::LinkedIn1ReceivedAccessToken() {
    LinkedIn1->saveTokens();
    Connected = true;
    ToggleControls();
}

void TPrmptLinkdIn1::btRemoveClick() {
    LinkedIn1->clearTokens();
    Connected = false;
    ToggleControls();
}
