#include "sharing/PrmptLinkdIn.h"

TPrmptLinkdIn1* PrmptLinkdIn1 = nullptr;

TPrmptLinkdIn1::TPrmptLinkdIn1(QWidget* parent) : QDialog(parent) {
    setObjectName("PrmptLinkdIn1");
    setWindowTitle(QStringLiteral("Quillon - LinkedIn"));
    resize(702, 714);
}
