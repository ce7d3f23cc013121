#pragma once
#include <QDialog>

class THelpWin1 : public QDialog {
    Q_OBJECT
public:
    explicit THelpWin1(QWidget* parent = nullptr);
};

extern THelpWin1* HelpWin1;
