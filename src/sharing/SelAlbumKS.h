#pragma once
#include <QDialog>

class TSelAlbumF1 : public QDialog {
    Q_OBJECT
public:
    explicit TSelAlbumF1(QWidget* parent = nullptr);
};

extern TSelAlbumF1* SelAlbumF1;
