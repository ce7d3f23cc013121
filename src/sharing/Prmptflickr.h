#pragma once
#include <QDialog>

class QLabel;

class TPrmptflickr1 : public QDialog {
    Q_OBJECT
public:
    explicit TPrmptflickr1(QWidget* parent = nullptr);

    QLabel* Label10;  // status: the main window's clock writes the time here
};

extern TPrmptflickr1* Prmptflickr1;
