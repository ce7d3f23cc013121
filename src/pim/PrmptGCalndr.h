#pragma once
#include <QDialog>

class TPrmptGCalndr1 : public QDialog {
    Q_OBJECT
public:
    explicit TPrmptGCalndr1(QWidget* parent = nullptr);
};

extern TPrmptGCalndr1* PrmptGCalndr1;
