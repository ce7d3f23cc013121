#pragma once
#include <QDialog>

class TPrmptflickr1 : public QDialog {
    Q_OBJECT
public:
    explicit TPrmptflickr1(QWidget* parent = nullptr);
};

extern TPrmptflickr1* Prmptflickr1;
