#include "pim/PrmptLivCalndr.h"

TPrmptLivCalndr1* PrmptLivCalndr1 = nullptr;

TPrmptLivCalndr1::TPrmptLivCalndr1(QWidget* parent) : QDialog(parent) {
    setObjectName("PrmptLivCalndr1");
    setWindowTitle(QStringLiteral("MS Live Calendar"));
    resize(762, 725);
}
