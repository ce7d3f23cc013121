#include "pim/SelCalndr.h"

#include <QLabel>

TSelCalndr1* SelCalndr1 = nullptr;

TSelCalndr1::TSelCalndr1(QWidget* parent) : QDialog(parent) {
    setObjectName("SelCalndr1");
    setWindowTitle(QStringLiteral("Select Calendar from Dunmorel"));
    resize(640, 480);
    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    Label1->setAccessibleName("Label1");
    Label1->setGeometry(8, height() - 24, width() - 16, 20);
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}
