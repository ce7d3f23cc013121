#include "sharing/SelAlbumLM.h"

#include "platform/ui/WindowShow.h"

TSelAlbum1* SelAlbum1 = nullptr;

TSelAlbum1::TSelAlbum1(QWidget* parent) : QDialog(parent) {
    setObjectName("SelAlbum1");
    setWindowTitle(QStringLiteral("Select Photo Album from Lumaret"));
    resize(640, 480);
    Label1 = quillon::addStatusLabel(this, "Label1");
}
