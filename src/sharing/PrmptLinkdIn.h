#pragma once
#include <QDialog>

class TPrmptLinkdIn1 : public QDialog {
    Q_OBJECT
public:
    explicit TPrmptLinkdIn1(QWidget* parent = nullptr);
};

extern TPrmptLinkdIn1* PrmptLinkdIn1;
