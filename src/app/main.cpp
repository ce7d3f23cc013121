#include "app/AppWindows.h"
#include "app/StartSecrets.h"
#include "platform/ui/ErrorGuard.h"
#include "platform/ui/MediaPlayer.h"
#include "platform/ui/ProgressWindow.h"
#include "shell/QuillonM.h"

int main(int argc, char** argv) {
    quillon::chooseMediaBackend();  // before any multimedia object exists
    quillon::GuardedApplication app(argc, argv);
    QApplication::setApplicationName("Quillon");
    // Waits on services show a busy cursor and, when they last, a progress window with Cancel.
    quillon::ProgressDisplay::installDefault();
    // Secrets written into Quillon.ini by the user move into the secret store.
    startSecretStore(quillon::SecretStore::makeDefault());
    createAppWindows();
    endWithMainWindow();
    Quillon1->show();
    const int result = app.exec();
    destroyAppWindows();
    return result;
}
