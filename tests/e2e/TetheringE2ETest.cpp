// Copies of Quillon in their own processes, on this machine only: this test's own main window is
// one copy, the real program runs the others on a virtual display and is driven from outside
// through accessibility (a private session bus with the accessibility bus on it), as a user would.
#include "platform/core/BlockingWait.h"
#include "platform/data/ClientDataSet.h"
#include "platform/secrets/SecretStore.h"
#include "platform/tether/TetherManager.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ImageView.h"
#include "shell/HistoryData.h"
#include "shell/QuillonM.h"
#include "shell/TextFunctions.h"
#include "support/TestSupport.h"
#include "E2ESupport.h"
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

using namespace quillon;
using namespace quillon::test;

namespace {

constexpr quint16 kDiscoveryPort = 30600;  // no other test uses this range

// A copy's tethering settings: the test's discovery port, the password entered as a user does (in
// the file, moved to the secret store at start).
QString tetheringSettings(const QString& password) {
    return QString("discovery_port=%1\npassword=%2\n").arg(kDiscoveryPort).arg(password);
}

void writeDataSet(const QString& path, const QList<FieldDef>& defs,
                  const std::function<void(ClientDataSet&)>& fill) {
    ClientDataSet ds;
    ds.setFileName(path);
    ds.setFieldDefs(defs);
    ds.createDataSet();
    ds.append();
    fill(ds);
    ds.post();
    ds.saveToFile();
    ds.close();
}

// A picture whose pixels all differ from their neighbours'.
QImage pattern() {
    QImage image(64, 48, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(x * 4, y * 5, (x * y) % 256, 255));
    return image;
}

}  // namespace

TEST(TetheringEndToEnd, CopiesPairListEachOtherExchangeAPictureRefuseAStrangerAndLeave) {
    Desktop desktop;
    QString why;
    if (!desktop.start(&why)) GTEST_SKIP() << why.toStdString();

    TempFolder folder;
    ScopedWorkingFolder cwd{folder.path()};
    ScopedScriptedDialogs dialogs;

    // Bea's copy shows a picture of her history at start.
    const QString beaFolder = folder.file("bea");
    QDir().mkpath(beaFolder);
    const QString picture = beaFolder + "/pattern.png";
    ASSERT_TRUE(pattern().save(picture));
    writeDataSet(beaFolder + "/Options.cds", optionsFields(),
                 [](ClientDataSet& ds) { ds.fields(14).setAsString("Bea"); });
    writeDataSet(beaFolder + "/Photos.cds", photoHistoryFields(), [&](ClientDataSet& ds) {
        ds.fields(1).setAsString("pattern.png");
        ds.fields(3).setAsString(picture);
        ds.fields(4).setAsString("S");
        ds.fields(5).setAsString("Google");
        ds.fields(6).setAsString(flopDate(QDateTime::currentDateTime()));
    });
    const QString cydFolder = folder.file("cyd");
    QDir().mkpath(cydFolder);
    writeDataSet(cydFolder + "/Options.cds", optionsFields(),
                 [](ClientDataSet& ds) { ds.fields(14).setAsString("Cyd"); });

    // Ann's copy is this test's own window.
    SecretStore::instance().write("tethering/password", "4821");
    const auto previousNumber = TQuillon1::tetherNumberSource;
    TQuillon1::tetherNumberSource = [] { return 37; };
    auto ann = std::make_unique<TQuillon1>();
    ann->TethMangr1->setDiscoveryPort(kDiscoveryPort);
    ann->TethMangr1->setDiscoveryDurationMs(1000);
    ann->LOCAL_USER = "Ann";
    ann->show();
    ASSERT_EQ(ann->TetheringAppProfile1->text(), "VirelandApp1:Ann 37");

    // Bea starts: her first show finds Ann and pairs; each lists the other.
    Copy bea(desktop, beaFolder, tetheringSettings("4821"));
    bea.start();
    ASSERT_TRUE(waitUntil([&] { return ann->CMBUSERS->count() == 1; }, 30'000))
        << ann->Label2->text().toStdString();
    const QString beaEntry = ann->CMBUSERS->itemText(0);
    EXPECT_TRUE(QRegularExpression("^VirelandApp1:Bea ([0-9]|[1-9][0-9]|1[0-4][0-9])$")
                    .match(beaEntry)
                    .hasMatch())
        << beaEntry.toStdString();
    EXPECT_EQ(bea.usersOnce({"VirelandApp1:Ann 37"}), QStringList{"VirelandApp1:Ann 37"});
    // The password left Bea's settings file for her secret store.
    EXPECT_FALSE(readFile(beaFolder + "/Quillon.ini").contains("4821"));

    // Cyd holds another password: neither side lets him in, and Ann's status bar says why.
    Copy cyd(desktop, cydFolder, tetheringSettings("1111"));
    cyd.start();
    ASSERT_TRUE(waitUntil([&] { return ann->Label2->text().contains("password"); }, 30'000));
    ann->Label2->clear();
    ann->TConnectBtn->click();  // Ann searches herself now: Bea is paired again, Cyd refused
    ASSERT_TRUE(waitUntil(
        [&] {
            return ann->Label2->text().contains("different tethering password") &&
                   ann->CMBUSERS->count() == 1;
        },
        15'000))
        << ann->Label2->text().toStdString();
    EXPECT_EQ(test::itemTexts(*ann->CMBUSERS), QStringList{beaEntry});
    EXPECT_EQ(bea.usersOnce({"VirelandApp1:Ann 37"}), QStringList{"VirelandApp1:Ann 37"});
    EXPECT_TRUE(cyd.running());

    // Bea clicks Send: her preview's picture arrives in Ann's preview, pixel for pixel.
    ASSERT_TRUE(ann->Image1->isEmpty());
    ASSERT_TRUE(bea.drive({"click", "Send"}));
    ASSERT_TRUE(waitUntil([&] { return !ann->Image1->isEmpty(); }, 15'000));
    EXPECT_EQ(ann->Image1->image().convertToFormat(QImage::Format_ARGB32),
              QImage(picture).convertToFormat(QImage::Format_ARGB32));

    // Bea's copy ends without a goodbye: she leaves Ann's list.
    bea.kill();
    ASSERT_TRUE(waitUntil([&] { return ann->CMBUSERS->count() == 0; }, 10'000));
    EXPECT_TRUE(ann->TethMangr1->remoteProfiles().isEmpty());
    EXPECT_TRUE(dialogs->shown().empty());

    ann.reset();
    TQuillon1::tetherNumberSource = previousNumber;
    SecretStore::instance().remove("tethering/password");
}
