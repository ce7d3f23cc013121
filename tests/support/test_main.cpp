// Every test program starts here: headless, locale pinned to en_US, a loopback-only configuration
// in a private folder, and secrets kept in memory.
#include "support/TestSupport.h"

#include "platform/core/Settings.h"
#include "platform/secrets/SecretStore.h"
#include "support/MemorySecretStore.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>
#include <QTemporaryDir>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt Multimedia's FFmpeg back end comes with it; the GStreamer one needs plugins that may be missing.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QTemporaryDir configDir;
    qputenv("QUILLON_CONFIG", configDir.filePath("Quillon.ini").toLocal8Bit());
    qputenv("QUILLON_SECRETS", configDir.filePath("secrets").toLocal8Bit());
    QApplication app(argc, argv);
    QApplication::setApplicationName("Quillon");
    quillon::test::writeTestConfig();
    quillon::SecretStore::setInstance(std::make_unique<quillon::MemorySecretStore>());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
