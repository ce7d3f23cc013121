#include "pim/PrmptLivCon.h"

TPrmptLiveCon1* PrmptLiveCon1 = nullptr;

TPrmptLiveCon1::TPrmptLiveCon1(QWidget* parent) : QDialog(parent) {
    setObjectName("PrmptLiveCon1");
    setWindowTitle(QStringLiteral("MS Live Contacts"));
    resize(836, 249);
}
