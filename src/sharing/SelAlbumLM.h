#pragma once
#include <QDialog>

class QLabel;

class TSelAlbum1 : public QDialog {
    Q_OBJECT
public:
    explicit TSelAlbum1(QWidget* parent = nullptr);

    QLabel* Label1;  // status: the main window's clock writes the time here
};

extern TSelAlbum1* SelAlbum1;
