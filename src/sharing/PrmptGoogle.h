#pragma once
#include <QDialog>

class QLabel;

class TPrmptGoogle1 : public QDialog {
    Q_OBJECT
public:
    explicit TPrmptGoogle1(QWidget* parent = nullptr);

    QLabel* Label10;  // status: the main window's clock writes the time here
};

extern TPrmptGoogle1* PrmptGoogle1;
