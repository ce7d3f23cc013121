#pragma once
#include <QDialog>

class TPrmptGCont1 : public QDialog {
    Q_OBJECT
public:
    explicit TPrmptGCont1(QWidget* parent = nullptr);
};

extern TPrmptGCont1* PrmptGCont1;
