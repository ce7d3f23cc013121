#pragma once
#include <QDialog>

class TPrmGCalPln1 : public QDialog {
    Q_OBJECT
public:
    explicit TPrmGCalPln1(QWidget* parent = nullptr);
};

extern TPrmGCalPln1* PrmGCalPln1;
