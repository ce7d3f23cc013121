#pragma once
#include <QDialog>

class TSelColor1 : public QDialog {
    Q_OBJECT
public:
    explicit TSelColor1(QWidget* parent = nullptr);
};

extern TSelColor1* SelColor1;
