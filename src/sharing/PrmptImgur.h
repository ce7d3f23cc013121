#pragma once
#include <QDialog>

class TPrmptImgur1 : public QDialog {
    Q_OBJECT
public:
    explicit TPrmptImgur1(QWidget* parent = nullptr);
};

extern TPrmptImgur1* PrmptImgur1;
