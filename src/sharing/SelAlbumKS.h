#pragma once
#include <QDialog>

class QLabel;

class TSelAlbumF1 : public QDialog {
    Q_OBJECT
public:
    explicit TSelAlbumF1(QWidget* parent = nullptr);

    QLabel* Label1;  // status: the main window's clock writes the time here
};

extern TSelAlbumF1* SelAlbumF1;
