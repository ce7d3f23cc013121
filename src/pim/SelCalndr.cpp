#include "pim/SelCalndr.h"

#include "platform/ui/WindowShow.h"

TSelCalndr1* SelCalndr1 = nullptr;

TSelCalndr1::TSelCalndr1(QWidget* parent) : QDialog(parent) {
    setObjectName("SelCalndr1");
    setWindowTitle(QStringLiteral("Select Calendar from Dunmorel"));
    resize(640, 480);
    Label1 = quillon::addStatusLabel(this, "Label1");
}
