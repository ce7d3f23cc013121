#pragma once
#include <QDialog>

class TEMailAddr1 : public QDialog {
    Q_OBJECT
public:
    explicit TEMailAddr1(QWidget* parent = nullptr);
};

extern TEMailAddr1* EMailAddr1;
