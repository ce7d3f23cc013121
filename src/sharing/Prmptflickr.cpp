#include "sharing/Prmptflickr.h"

#include <QLabel>

TPrmptflickr1* Prmptflickr1 = nullptr;

TPrmptflickr1::TPrmptflickr1(QWidget* parent) : QDialog(parent) {
    setObjectName("Prmptflickr1");
    setWindowTitle(QStringLiteral("Share Photos with flickr"));
    resize(737, 487);
    Label10 = new QLabel(this);
    Label10->setObjectName("Label10");
    Label10->setAccessibleName("Label10");
    Label10->setGeometry(8, height() - 24, width() - 16, 20);
    Label10->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}
