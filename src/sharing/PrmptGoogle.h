#pragma once
#include <QDialog>

class TPrmptGoogle1 : public QDialog {
    Q_OBJECT
public:
    explicit TPrmptGoogle1(QWidget* parent = nullptr);
};

extern TPrmptGoogle1* PrmptGoogle1;
