#pragma once
// Opens a sign-in page in the user's web browser. Tests replace the opener with a function that
// plays the user's part against a fake service.
#include <QUrl>

#include <functional>

namespace quillon {

using BrowserOpener = std::function<void(const QUrl&)>;

// Opens `url` with the current opener; throws when the system browser cannot be started.
void openInBrowser(const QUrl& url);
// Replaces the opener; an empty function restores the system browser.
void setBrowserOpener(BrowserOpener opener);

}  // namespace quillon
