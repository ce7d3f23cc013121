#include "platform/net/Browser.h"

#include <QDesktopServices>

#include <stdexcept>

namespace quillon {

namespace {
BrowserOpener& current() {
    static BrowserOpener opener;
    return opener;
}
}  // namespace

void openInBrowser(const QUrl& url) {
    if (current()) {
        current()(url);
        return;
    }
    if (!QDesktopServices::openUrl(url))
        throw std::runtime_error("The web browser could not be started for the sign-in.");
}

void setBrowserOpener(BrowserOpener opener) { current() = std::move(opener); }

}  // namespace quillon
