/*
 * Builds an Imgur dialog whose one working action is connecting and disconnecting. The Connect
 * button's caption holds the connection state, and each click either starts an OAuth connect with
 * the service or clears its tokens. Application credentials are read once when the dialog is
 * built, tokens are loaded from imgur.INI on every click, and each access token the service
 * reports is saved back. The upload and download handlers are empty bodies, and the image grid is
 * never filled.
 */
#include "sharing/PrmptImgur.h"

#include "platform/cloud/ImgurService.h"
#include "platform/ui/ErrorGuard.h"
#include "sharing/CloudWindow.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace quillon;

// Global pointer to the dialog, null until something assigns it.
TPrmptImgur1* PrmptImgur1 = nullptr;

TPrmptImgur1::TPrmptImgur1(QWidget* parent) : QDialog(parent) {
    setObjectName("PrmptImgur1");
    setWindowTitle(QStringLiteral("Quillon - Imgur"));
    resize(640, 480);

    auto* toolBar = new QWidget(this);
    toolBar->setObjectName("ToolBar1");
    ImgConnectBtn = new QPushButton(QStringLiteral("Connect"), toolBar);
    ImgConnectBtn->setObjectName("ImgConnectBtn");
    ImgUploadBtn = new QPushButton(QStringLiteral("Upload"), toolBar);
    ImgUploadBtn->setObjectName("ImgUploadBtn");
    // Upload becomes usable only after a connect has been started from the Connect branch of the
    // click handler.
    ImgUploadBtn->setEnabled(false);
    ImgDwnLoadBtn = new QPushButton(QStringLiteral("Download"), toolBar);
    ImgDwnLoadBtn->setObjectName("ImgDwnLoadBtn");
    ImgDwnLoadBtn->setEnabled(false);
    auto* tools = new QHBoxLayout(toolBar);
    tools->setContentsMargins(6, 6, 6, 6);
    tools->addWidget(ImgConnectBtn);
    tools->addWidget(ImgUploadBtn);
    tools->addWidget(ImgDwnLoadBtn);
    tools->addStretch();

    StringGrid1 = new QTableWidget(this);
    StringGrid1->setObjectName("StringGrid1");
    StringGrid1->setAccessibleName("Images");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(StringGrid1, 1);

    Imgur1 = new ImgurService(this);
    Imgur1->setCallback(callbackPortSetting("imgur", "callback_port", 8885), false);
    attachClient(*Imgur1, this);
    // Acts only while the caption reads Disconnect. The click handler then takes its disconnect
    // branch, which clears the tokens, restores the Connect caption and disables Upload.
    whenSignInNeeded(*Imgur1, this, [this] {
        if (ImgConnectBtn->text() != QLatin1String("Connect")) ImgConnectBtnClick();
    });
    connect(Imgur1, &CloudService::receivedAccessToken, this, guarded([this] { Imgur1ReceivedAccessToken(); }));
    connect(ImgConnectBtn, &QPushButton::clicked, this, guarded([this] { ImgConnectBtnClick(); }));
    connect(ImgUploadBtn, &QPushButton::clicked, this, [this] { ImgUploadBtnClick(); });
    connect(ImgDwnLoadBtn, &QPushButton::clicked, this, [this] { ImgDwnLoadBtnClick(); });

    // FormCreate
    readWhileBuilding([this] { Imgur1->loadApplicationCredentials(); });
}

// The caption alone picks the branch, so it must read exactly Connect or Disconnect. Tokens are
// reloaded from the file before the branch, even when disconnecting.
void TPrmptImgur1::ImgConnectBtnClick() {
    loadTokensFrom(*Imgur1, workingFolderFile("imgur.INI"));
    if (ImgConnectBtn->text() == "Connect") {
        // The key was read when the window was created; without one the error is "Missing
        // application key". The tokens were loaded just above.
        ConnectPlan plan;
        plan.steps.loadTokens = false;
        plan.emptyKeyMessage = false;
        plan.readKeyEachTime = false;
        startConnect(*Imgur1, plan, this);
        ImgConnectBtn->setText(QStringLiteral("Disconnect"));
        ImgUploadBtn->setEnabled(true);
    } else {
        ImgConnectBtn->setText(QStringLiteral("Connect"));
        Imgur1->clearTokens();
        ImgUploadBtn->setEnabled(false);
    }
}

// Persists each access token the service reports, so a later click can load it again.
void TPrmptImgur1::Imgur1ReceivedAccessToken() { Imgur1->saveTokens(); }
