#pragma once
#include <QDialog>

class TEMailSet1 : public QDialog {
    Q_OBJECT
public:
    explicit TEMailSet1(QWidget* parent = nullptr);
};

extern TEMailSet1* EMailSet1;
