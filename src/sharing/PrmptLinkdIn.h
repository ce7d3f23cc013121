#pragma once
#include <QDialog>
#include <QStringList>

class QPushButton;

namespace quillon {
class LinkedInService;
}

class TPrmptLinkdIn1 : public QDialog {
    Q_OBJECT
public:
    explicit TPrmptLinkdIn1(QWidget* parent = nullptr);

    QPushButton* btConnect;  // "Connect"
    QPushButton* btRemove;   // "Remove access"
    quillon::LinkedInService* LinkedIn1;
    bool Connected = false;

    void btConnectClick();
    void LinkedIn1ReceivedAccessToken();
    void btRemoveClick();

    static const QStringList kWorkingControls;

private:
    void ToggleControls();
};

extern TPrmptLinkdIn1* PrmptLinkdIn1;
