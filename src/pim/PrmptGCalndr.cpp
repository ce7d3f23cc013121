#include "pim/PrmptGCalndr.h"

TPrmptGCalndr1* PrmptGCalndr1 = nullptr;

TPrmptGCalndr1::TPrmptGCalndr1(QWidget* parent) : QDialog(parent) {
    setObjectName("PrmptGCalndr1");
    setWindowTitle(QStringLiteral("Share Calendar Events with Google Plus Canendar"));
    resize(863, 675);
}
