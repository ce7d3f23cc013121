#include "sharing/Prmptfacebk.h"

TPrmptFacebk1* PrmptFacebk1 = nullptr;

TPrmptFacebk1::TPrmptFacebk1(QWidget* parent) : QDialog(parent) {
    setObjectName("PrmptFacebk1");
    setWindowTitle(QStringLiteral("Access Facebook Photos and Photo Albums"));
    resize(869, 721);
}
