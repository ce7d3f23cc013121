#include "sharing/PrmptUTube.h"

TPrmptUTube1* PrmptUTube1 = nullptr;

TPrmptUTube1::TPrmptUTube1(QWidget* parent) : QDialog(parent) {
    setObjectName("PrmptUTube1");
    setWindowTitle(QStringLiteral("You Tube Access"));
    resize(800, 600);
}
