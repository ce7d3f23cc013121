#include "pim/SelContct.h"

TSelContct1* SelContct1 = nullptr;

TSelContct1::TSelContct1(QWidget* parent) : QDialog(parent) {
    setObjectName("SelContct1");
    setWindowTitle(QStringLiteral("Select Contacts"));
    resize(604, 456);
}
