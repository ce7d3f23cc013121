#pragma once
#include <QDialog>

class TSelContct1 : public QDialog {
    Q_OBJECT
public:
    explicit TSelContct1(QWidget* parent = nullptr);
};

extern TSelContct1* SelContct1;
