// Exchange of the preview picture with other copies of Quillon on the local network.
#include "shell/QuillonM.h"

#include "platform/tether/TetherManager.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ErrorGuard.h"
#include "platform/ui/ImageView.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>

#include <stdexcept>

using namespace quillon;

namespace {
const QString kManagerName = QStringLiteral("Vireland");
const QString kProfilePrefix = QStringLiteral("VirelandApp1");
const QString kPictureTag = QStringLiteral("Picture");
}  // namespace

std::function<int()> TQuillon1::tetherNumberSource = [] {
    return int(QRandomGenerator::global()->bounded(150));
};

QString TQuillon1::tetherProfileName(const QString& localUser, int number) {
    // The name goes in as stored; only the test for blankness trims it.
    const QString user = localUser.trimmed().isEmpty() ? QString() : localUser + " ";
    return kProfilePrefix + ":" + user + QString::number(number);
}

bool TQuillon1::isTetherManagerName(const QString& text) { return text == kManagerName; }

bool TQuillon1::isTetherUserProfile(const QString& text) {
    return text.startsWith(kProfilePrefix, Qt::CaseSensitive);
}

QString TQuillon1::pictureDescription(const QString& userEntry, const QString& pictFileName) {
    return kPictureTag + userEntry + "|" + pictFileName;
}

bool TQuillon1::isPictureDescription(const QString& description) {
    return description.left(kPictureTag.size()) == kPictureTag;
}

void TQuillon1::connectTethering() {
    connect(TConnectBtn, &QPushButton::clicked, this, guarded([this] { TConnectBtnClick(); }));
    connect(PSendBtn, &QPushButton::clicked, this, guarded([this] { PSendBtnClick(); }));
    connect(TethMangr1, &TetherManager::endManagersDiscovery, this,
            guarded([this](const QList<RemoteManagerInfo>& managers) {
                TethMangr1EndManagersDiscovery(managers);
            }));
    connect(TethMangr1, &TetherManager::endProfilesDiscovery, this,
            guarded([this] { TethMangr1EndProfilesDiscovery(); }));
    connect(TethMangr1, &TetherManager::remoteManagerShutdown, this,
            guarded([this] { TethMangr1RemoteManagerShutdown(); }));
    connect(TethMangr1, &TetherManager::passwordRequested, this,
            [this](const RemoteManagerInfo&, QString* password) {
                TethMangr1RequestManagerPassword(password);
            });
    // What the user should know about (no password, a refused or refusing copy) goes to the
    // status bar.
    connect(TethMangr1, &TetherManager::errorOccurred, this,
            [this](const QString& text) { Label2->setText(text); });
    connect(TethMangr1, &TetherManager::pairingFailed, this,
            [this](const RemoteManagerInfo&, const QString& reason) { Label2->setText(reason); });
    connect(TetheringAppProfile1, &TetherProfile::resourceReceived, this,
            guarded([this](const QString& description, const QByteArray& bytes) {
                TetheringAppProfile1ResourceReceived(description, bytes);
            }));
}

void TQuillon1::StartTethering() {
    TetheringAppProfile1->setText(tetherProfileName(LOCAL_USER, tetherNumberSource()));
    if (!runGuarded([this] { TethMangr1->setEnabled(true); })) return;
    TetheringAppProfile1->setEnabled(true);
    // Without a password no other copy could pair with this one: say so instead of searching.
    if (TethMangr1->passwordMissing()) {
        Label2->setText(
            "A tethering password must be set to exchange photos with other users: write "
            "password= under [tethering] in Quillon.ini and start Quillon again.");
        return;
    }
    RediscoverManagers();
}

void TQuillon1::RediscoverManagers() {
    const QList<RemoteManagerInfo> paired = TethMangr1->pairedManagers();
    for (qsizetype i = paired.size() - 1; i >= 0; --i) TethMangr1->unpairManager(paired[i]);
    TethMangr1->discoverManagers();
}

void TQuillon1::TConnectBtnClick() { RediscoverManagers(); }

void TQuillon1::PSendBtnClick() { SendPhotoToUser(); }

void TQuillon1::TethMangr1EndManagersDiscovery(const QList<RemoteManagerInfo>& managers) {
    for (const RemoteManagerInfo& manager : managers)
        if (isTetherManagerName(manager.text)) TethMangr1->pairManager(manager);
}

void TQuillon1::TethMangr1EndProfilesDiscovery() { FillRemoteUsers(); }

void TQuillon1::TethMangr1RemoteManagerShutdown() { FillRemoteUsers(); }

void TQuillon1::TethMangr1RequestManagerPassword(QString* password) {
    try {
        *password = TetherManager::storedPassword();
    } catch (const std::exception&) {
        password->clear();  // an unreadable store counts as no password
    }
}

void TQuillon1::FillRemoteUsers() {
    CMBUSERS->clear();
    QList<RemoteProfileInfo> users;
    for (const RemoteProfileInfo& profile : TethMangr1->remoteProfiles()) {
        if (!isTetherUserProfile(profile.text)) continue;
        CMBUSERS->addItem(profile.text, QVariant::fromValue(profile));
        users << profile;
    }
    if (users.isEmpty()) return;
    CMBUSERS->setCurrentIndex(0);
    // Connecting waits for each answer; the list walked is this call's own copy, so a rebuild
    // that happens meanwhile does not disturb it.
    for (const RemoteProfileInfo& profile : users) TetheringAppProfile1->connectTo(profile);
}

void TQuillon1::SendPhotoToUser() {
    if (Image1->isEmpty()) {
        Dialogs::instance().information(this, "Please, Select a Photo before Sending");
        return;
    }
    const int index = CMBUSERS->currentIndex();
    if (index < 0)
        throw std::runtime_error(
            "No user is selected to send the photo to. Click Connect on the Options tab to find "
            "the other users.");
    const QString entry = CMBUSERS->itemText(index);
    const RemoteProfileInfo remote = CMBUSERS->itemData(index).value<RemoteProfileInfo>();
    if (!WKCONNECTED_FLG) WKCONNECTED_FLG = TetheringAppProfile1->connectTo(remote);
    const QByteArray png = Image1->toPng();
    TetheringAppProfile1->sendStream(remote, pictureDescription(entry, PICTFILENAME), png);
}

void TQuillon1::TetheringAppProfile1ResourceReceived(const QString& description,
                                                     const QByteArray& bytes) {
    // Only the first seven characters count; a picture that cannot be decoded is ignored.
    if (isPictureDescription(description)) Image1->loadFromData(bytes);
}
