#pragma once
#include <QDialog>

class TPrmptFacebk1 : public QDialog {
    Q_OBJECT
public:
    explicit TPrmptFacebk1(QWidget* parent = nullptr);
};

extern TPrmptFacebk1* PrmptFacebk1;
