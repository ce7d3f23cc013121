#pragma once
#include <QDialog>

class TPrmptLivCalndr1 : public QDialog {
    Q_OBJECT
public:
    explicit TPrmptLivCalndr1(QWidget* parent = nullptr);
};

extern TPrmptLivCalndr1* PrmptLivCalndr1;
