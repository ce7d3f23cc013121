#pragma once
#include <QDialog>

class TPrmptGCalndr1 : public QDialog {
    Q_OBJECT
public:
    explicit TPrmptGCalndr1(QWidget* parent = nullptr);

    // The schedule picker is shown in append mode (a hand-over).
    bool ADDDUNMOREL_FLG = false;
};

extern TPrmptGCalndr1* PrmptGCalndr1;
