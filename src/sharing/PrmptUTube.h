#pragma once
#include <QDialog>

class TPrmptUTube1 : public QDialog {
    Q_OBJECT
public:
    explicit TPrmptUTube1(QWidget* parent = nullptr);
};

extern TPrmptUTube1* PrmptUTube1;
