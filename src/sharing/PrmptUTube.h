#pragma once
#include <QDialog>

class QLabel;

class TPrmptUTube1 : public QDialog {
    Q_OBJECT
public:
    explicit TPrmptUTube1(QWidget* parent = nullptr);

    QLabel* Label5;  // status: the main window's clock writes the time here
};

extern TPrmptUTube1* PrmptUTube1;
