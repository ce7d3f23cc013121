#include "sharing/PrmptGoogle.h"

#include <QLabel>

TPrmptGoogle1* PrmptGoogle1 = nullptr;

TPrmptGoogle1::TPrmptGoogle1(QWidget* parent) : QDialog(parent) {
    setObjectName("PrmptGoogle1");
    setWindowTitle(QStringLiteral("Google Access"));
    resize(800, 600);
    Label10 = new QLabel(this);
    Label10->setObjectName("Label10");
    Label10->setAccessibleName("Label10");
    Label10->setGeometry(8, height() - 24, width() - 16, 20);
    Label10->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}
