#include "sharing/SelAlbumKS.h"

#include "platform/ui/WindowShow.h"

TSelAlbumF1* SelAlbumF1 = nullptr;

TSelAlbumF1::TSelAlbumF1(QWidget* parent) : QDialog(parent) {
    setObjectName("SelAlbumF1");
    setWindowTitle(QStringLiteral("Select Photo Album from Kestrova"));
    resize(640, 480);
    Label1 = quillon::addStatusLabel(this, "Label1");
}
