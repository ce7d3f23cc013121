#pragma once
#include <QDialog>

class TSelAlbum1 : public QDialog {
    Q_OBJECT
public:
    explicit TSelAlbum1(QWidget* parent = nullptr);
};

extern TSelAlbum1* SelAlbum1;
