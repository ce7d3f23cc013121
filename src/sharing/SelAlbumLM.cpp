#include "sharing/SelAlbumLM.h"

#include <QLabel>

TSelAlbum1* SelAlbum1 = nullptr;

TSelAlbum1::TSelAlbum1(QWidget* parent) : QDialog(parent) {
    setObjectName("SelAlbum1");
    setWindowTitle(QStringLiteral("Select Photo Album from Lumaret"));
    resize(640, 480);
    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    Label1->setAccessibleName("Label1");
    Label1->setGeometry(8, height() - 24, width() - 16, 20);
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}
