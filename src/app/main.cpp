#include "app/AppWindows.h"
#include "platform/core/Settings.h"
#include "platform/net/TokenStore.h"
#include "platform/secrets/SecretStore.h"
#include "platform/ui/ErrorGuard.h"
#include "platform/ui/MediaPlayer.h"
#include "shell/QuillonM.h"

int main(int argc, char** argv) {
    quillon::chooseMediaBackend();  // before any multimedia object exists
    quillon::GuardedApplication app(argc, argv);
    QApplication::setApplicationName("Quillon");
    // Secrets written into Quillon.ini by the user move into the secret store.
    quillon::runGuarded([] { quillon::Settings::instance().moveSecretsInto(quillon::SecretStore::instance()); });
    createAppWindows();
    // The main window deleted google.ini: what the secret store kept for it goes too.
    quillon::runGuarded([] {
        quillon::TokenStore::removeFile(Quillon1->ROOTPATH + Quillon1->FILE_DELIM + "google.ini");
    });
    Quillon1->show();
    return app.exec();
}
