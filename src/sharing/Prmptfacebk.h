#pragma once
#include <QDialog>
#include <QStringList>

class QPushButton;

namespace quillon {
class FacebookService;
}

class TPrmptFacebk1 : public QDialog {
    Q_OBJECT
public:
    explicit TPrmptFacebk1(QWidget* parent = nullptr);

    QPushButton* ConnectBtn;  // "Connect"
    QPushButton* btRemove;    // "DisConnect"
    quillon::FacebookService* Facebook1;
    bool Connected = false;

    void ConnectBtnClick();
    void Facebook1ReceivedAccessToken();
    void btRemoveClick();

    static const QStringList kWorkingControls;

private:
    void ToggleControls();
};

extern TPrmptFacebk1* PrmptFacebk1;
