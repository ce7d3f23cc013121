#pragma once
#include <QDialog>

class TSelCalndr1 : public QDialog {
    Q_OBJECT
public:
    explicit TSelCalndr1(QWidget* parent = nullptr);
};

extern TSelCalndr1* SelCalndr1;
