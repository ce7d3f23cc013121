#include "sharing/PrmptGoogle.h"

TPrmptGoogle1* PrmptGoogle1 = nullptr;

TPrmptGoogle1::TPrmptGoogle1(QWidget* parent) : QDialog(parent) {
    setObjectName("PrmptGoogle1");
    setWindowTitle(QStringLiteral("Google Access"));
    resize(800, 600);
}
