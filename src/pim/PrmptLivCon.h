#pragma once
#include <QDialog>

class TPrmptLiveCon1 : public QDialog {
    Q_OBJECT
public:
    explicit TPrmptLiveCon1(QWidget* parent = nullptr);
};

extern TPrmptLiveCon1* PrmptLiveCon1;
