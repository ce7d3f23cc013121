#include "pim/PrmptGCont.h"

TPrmptGCont1* PrmptGCont1 = nullptr;

TPrmptGCont1::TPrmptGCont1(QWidget* parent) : QDialog(parent) {
    setObjectName("PrmptGCont1");
    setWindowTitle(QStringLiteral("Google Contacts"));
    resize(896, 658);
}
