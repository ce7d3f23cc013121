#include "shell/SelColor.h"

TSelColor1* SelColor1 = nullptr;

TSelColor1::TSelColor1(QWidget* parent) : QDialog(parent) {
    setObjectName("SelColor1");
    setWindowTitle(QStringLiteral("Select Color"));
    resize(445, 279);
}
