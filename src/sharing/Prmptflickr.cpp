#include "sharing/Prmptflickr.h"

TPrmptflickr1* Prmptflickr1 = nullptr;

TPrmptflickr1::TPrmptflickr1(QWidget* parent) : QDialog(parent) {
    setObjectName("Prmptflickr1");
    setWindowTitle(QStringLiteral("Share Photos with flickr"));
    resize(737, 487);
}
