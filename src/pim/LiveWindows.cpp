#include "pim/LiveWindows.h"

#include "platform/cloud/CloudService.h"
#include "sharing/CloudWindow.h"

#include <QPainter>

namespace quillon {

void setUpLiveClient(CloudService& client, QWidget* window) {
    client.setCallback(callbackPortSetting("microsoft", "callback_port", 8889), false);
    attachClient(client, window);
}

QPixmap liveLogo() {
    QPixmap logo(24, 24);
    logo.fill(Qt::transparent);
    QPainter p(&logo);
    const QColor colours[4] = {QColor(0xf2, 0x50, 0x22), QColor(0x7f, 0xba, 0x00), QColor(0x00, 0xa4, 0xef),
                               QColor(0xff, 0xb9, 0x00)};
    for (int i = 0; i < 4; ++i) p.fillRect(1 + (i % 2) * 12, 1 + (i / 2) * 12, 10, 10, colours[i]);
    return logo;
}

}  // namespace quillon
