#include "sharing/PrmptUTube.h"

#include <QLabel>

TPrmptUTube1* PrmptUTube1 = nullptr;

TPrmptUTube1::TPrmptUTube1(QWidget* parent) : QDialog(parent) {
    setObjectName("PrmptUTube1");
    setWindowTitle(QStringLiteral("You Tube Access"));
    resize(800, 600);
    Label5 = new QLabel(this);
    Label5->setObjectName("Label5");
    Label5->setAccessibleName("Label5");
    Label5->setGeometry(8, height() - 24, width() - 16, 20);
    Label5->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}
