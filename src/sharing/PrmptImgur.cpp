#include "sharing/PrmptImgur.h"

TPrmptImgur1* PrmptImgur1 = nullptr;

TPrmptImgur1::TPrmptImgur1(QWidget* parent) : QDialog(parent) {
    setObjectName("PrmptImgur1");
    setWindowTitle(QStringLiteral("Quillon - Imgur"));
    resize(640, 480);
}
