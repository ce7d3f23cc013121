#pragma once
// What the two Live windows (contacts and calendar) share: the Microsoft sign-in settings of
// their client and the service's logo.
#include <QPixmap>

namespace quillon {

class CloudService;

// The loopback return of the sign-in ([microsoft] callback_port, 8889, no trailing "/") and the
// "Authorize" window over `window`.
void setUpLiveClient(CloudService& client, QWidget* window);

// The service's logo, 24 by 24.
QPixmap liveLogo();

}  // namespace quillon
