#pragma once
#include <QDialog>

class QLabel;

class TSelCalndr1 : public QDialog {
    Q_OBJECT
public:
    explicit TSelCalndr1(QWidget* parent = nullptr);

    QLabel* Label1;  // status: the main window's clock writes the time here
};

extern TSelCalndr1* SelCalndr1;
