// Exchange of the preview picture with other copies of Quillon on the local network.
#include "shell/QuillonM.h"

#include "platform/tether/TetherManager.h"
#include "platform/tether/TetherWire.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ErrorGuard.h"
#include "platform/ui/ImageView.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QThreadPool>

#include <stdexcept>
#include <utility>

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

namespace {
// Takes bytes up to a limit and refuses the write that would pass it, so an encoder stops there.
class CappedBuffer : public QIODevice {
public:
    explicit CappedBuffer(qint64 limit) : limit_(limit) { open(QIODevice::WriteOnly); }
    QByteArray take() { return std::exchange(bytes_, {}); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override {
        if (bytes_.size() + length > limit_) return -1;
        bytes_.append(data, length);
        return length;
    }

private:
    QByteArray bytes_;
    qint64 limit_;
};
}  // namespace

QByteArray TQuillon1::encodePictureForSending(const QImage& picture) {
    if (picture.isNull()) return {};
    CappedBuffer buffer(tether::kMaxStreamBytes);
    // Quality 80 is zlib's fastest level for PNG: a photo compresses little more at the slow ones.
    if (!picture.save(&buffer, "PNG", 80)) return {};
    return buffer.take();
}

// One click of Send: what it sends, fixed at the click.
struct TQuillon1::PendingSend {
    QString entry;
    RemoteProfileInfo remote;
    std::function<QImage()> picture;  // decodes the whole photo, on the worker that encodes it
    QString description;
};

void TQuillon1::connectTethering() {
    connect(TConnectBtn, &QPushButton::clicked, this, guarded([this] { TConnectBtnClick(); }));
    connect(PSendBtn, &QPushButton::clicked, this, guarded([this] { PSendBtnClick(); }));
    connect(TethMangr1, &TetherManager::endManagersDiscovery, this,
            guarded([this](const QList<RemoteManagerInfo>& managers) {
                TethMangr1EndManagersDiscovery(managers);
            }));
    connect(TethMangr1, &TetherManager::endProfilesDiscovery, this,
            guarded([this](const RemoteManagerInfo& manager) {
                // A pairing succeeded: a failure it makes out of date leaves the status bar (one
                // of an earlier search, of this copy, or of no copy in particular); one about
                // another copy in this search still tells the user something.
                const TetherFailure& f = tetherFailure_;
                if (!f.text.isEmpty() && Label2->text() == f.text &&
                    (f.round < tetherRound_ || f.managerId.isEmpty() || f.managerId == manager.id)) {
                    Label2->clear();
                    tetherFailure_ = {};
                }
                TethMangr1EndProfilesDiscovery();
            }));
    connect(TethMangr1, &TetherManager::remoteManagerShutdown, this,
            guarded([this] { TethMangr1RemoteManagerShutdown(); }));
    connect(TethMangr1, &TetherManager::passwordRequested, this,
            [this](const RemoteManagerInfo&, QString* password) {
                TethMangr1RequestManagerPassword(password);
            });
    // What the user should know about (no password, a refused or refusing copy) goes to the
    // status bar.
    connect(TethMangr1, &TetherManager::errorOccurred, this,
            [this](const QString& text) { showTetherFailure(text); });
    // A copy that failed to pair or was unpaired leaves the user list at once.
    connect(TethMangr1, &TetherManager::pairingFailed, this,
            guarded([this](const RemoteManagerInfo& remote, const QString& reason) {
                showTetherFailure(reason, remote.id);
                FillRemoteUsers();
            }));
    connect(TethMangr1, &TetherManager::managerUnpaired, this,
            guarded([this] { FillRemoteUsers(); }));
    connect(TetheringAppProfile1, &TetherProfile::connectFinished, this,
            guarded([this](const RemoteProfileInfo& remote, bool ok) {
                TetheringAppProfile1ConnectFinished(remote, ok);
            }));
    connect(TetheringAppProfile1, &TetherProfile::sendFinished, this,
            guarded([this](const RemoteProfileInfo& remote, bool received) {
                TetheringAppProfile1SendFinished(remote, received);
            }));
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
        Label2->setText("No tethering password is set: add password= to [tethering] in Quillon.ini, "
                        "then start Quillon again.");
        return;
    }
    RediscoverManagers();
}

void TQuillon1::RediscoverManagers() {
    ++tetherRound_;
    const QList<RemoteManagerInfo> paired = TethMangr1->pairedManagers();
    for (qsizetype i = paired.size() - 1; i >= 0; --i) TethMangr1->unpairManager(paired[i]);
    if (!paired.isEmpty()) FillRemoteUsers();  // the unpaired users are gone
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
    // Nothing here waits, so nothing can call it again while it runs; the guard keeps it so.
    if (fillingUsers_) return;
    fillingUsers_ = true;
    const auto done = qScopeGuard([this] { fillingUsers_ = false; });
    CMBUSERS->clear();
    QList<RemoteProfileInfo> users;
    for (const RemoteProfileInfo& profile : TethMangr1->remoteProfiles()) {
        if (!isTetherUserProfile(profile.text)) continue;
        CMBUSERS->addItem(profile.text, QVariant::fromValue(profile));
        users << profile;
    }
    if (users.isEmpty()) return;
    CMBUSERS->setCurrentIndex(0);
    // The answers arrive later; their results are not kept here.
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
    auto send = std::make_shared<PendingSend>();
    send->entry = CMBUSERS->itemText(index);
    send->remote = CMBUSERS->itemData(index).value<RemoteProfileInfo>();
    // The photo itself from where the preview got it, not the smaller decode the preview paints.
    send->picture = Image1->wholePicture();
    send->description = pictureDescription(send->entry, PICTFILENAME);
    if (WKCONNECTED_FLG) {
        sendPicture(send);
        return;
    }
    // The first sends connect; the answer decides WKCONNECTED_FLG and lets them go on.
    if (sendsAwaitingConnect_.isEmpty() && !TetheringAppProfile1->connectTo(send->remote)) {
        WKCONNECTED_FLG = false;
        reportUnsent(send->entry);
        return;
    }
    sendsAwaitingConnect_.append(send);
}

void TQuillon1::TetheringAppProfile1ConnectFinished(const RemoteProfileInfo& remote, bool ok) {
    if (sendsAwaitingConnect_.isEmpty() || sendsAwaitingConnect_.first()->remote.id != remote.id)
        return;  // an answer to the connections of the user list
    WKCONNECTED_FLG = ok;
    const auto waiting = std::exchange(sendsAwaitingConnect_, {});
    for (const auto& send : waiting) sendPicture(send);
}

void TQuillon1::sendPicture(std::shared_ptr<PendingSend> send) {
    // Decoding and encoding a large photo take a while: they run on a worker thread and the send
    // follows.
    QPointer<TQuillon1> window(this);
    QThreadPool::globalInstance()->start([window, send] {
        // Empty when the photo cannot be decoded whole or its PNG passes what a copy takes.
        QByteArray png = encodePictureForSending(send->picture());
        QMetaObject::invokeMethod(
            qApp,
            [window, send, png = std::move(png)] {
                if (!window) return;
                if (png.isEmpty()) {
                    window->Label2->setText("The photo is too large to send");
                    return;
                }
                runGuarded([&] {
                    if (!window->TetheringAppProfile1->sendStream(send->remote, send->description,
                                                                  png))
                        window->reportUnsent(send->entry);
                });
            },
            Qt::QueuedConnection);
    });
}

void TQuillon1::reportUnsent(const QString& entry) {
    Label2->setText(QString("The photo was not sent: %1 cannot be reached. Click Connect to look "
                            "for the other users again.")
                        .arg(entry));
}

void TQuillon1::showTetherFailure(const QString& text, const QString& managerId) {
    Label2->setText(text);
    tetherFailure_ = {text, managerId, tetherRound_};
}

void TQuillon1::TetheringAppProfile1SendFinished(const RemoteProfileInfo& remote, bool received) {
    if (!received) Label2->setText(QString("%1 did not receive the photo").arg(remote.text));
}

void TQuillon1::TetheringAppProfile1ResourceReceived(const QString& description,
                                                     const QByteArray& bytes) {
    // Only the first seven characters count; a picture that cannot be decoded is ignored. A
    // large photo takes a while to decode: that runs on a worker thread, and the preview changes
    // when it is done.
    if (isPictureDescription(description)) Image1->loadFromDataInBackground(bytes);
}
