#include "sharing/SelAlbumKS.h"

#include <QLabel>

TSelAlbumF1* SelAlbumF1 = nullptr;

TSelAlbumF1::TSelAlbumF1(QWidget* parent) : QDialog(parent) {
    setObjectName("SelAlbumF1");
    setWindowTitle(QStringLiteral("Select Photo Album from Kestrova"));
    resize(640, 480);
    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    Label1->setAccessibleName("Label1");
    Label1->setGeometry(8, height() - 24, width() - 16, 20);
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}
