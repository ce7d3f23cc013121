#include "sharing/SelAlbumLM.h"

TSelAlbum1* SelAlbum1 = nullptr;

TSelAlbum1::TSelAlbum1(QWidget* parent) : QDialog(parent) {
    setObjectName("SelAlbum1");
    setWindowTitle(QStringLiteral("Select Photo Album from Lumaret"));
    resize(640, 480);
}
