#include "pim/SelCalndr.h"

TSelCalndr1* SelCalndr1 = nullptr;

TSelCalndr1::TSelCalndr1(QWidget* parent) : QDialog(parent) {
    setObjectName("SelCalndr1");
    setWindowTitle(QStringLiteral("Select Calendar from Dunmorel"));
    resize(640, 480);
}
