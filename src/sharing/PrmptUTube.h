#pragma once
#include <QDialog>
#include <QStringList>

class QLabel;
class QPushButton;

namespace quillon {
class GoogleService;
}

class TPrmptUTube1 : public QDialog {
    Q_OBJECT
public:
    explicit TPrmptUTube1(QWidget* parent = nullptr);

    QPushButton* ConnectBtn;  // "Connect" / "DisConnect"
    QLabel* Label6;           // status: upload result
    QLabel* Label5;           // status: the main window's clock writes the time here
    quillon::GoogleService* YouTube1;

    bool connected() const { return CONNECTED_FLG; }

    void ConnectClick();
    void YouTube1ReceivedAccessToken();
    void YouTube1Connected();
    // A close while connected signs out and empties the stored tokens (failures ignored).
    void FormClose();

    static const QStringList kWorkingControls;

protected:
    void done(int result) override;

private:
    void ToggleControls();

    bool CONNECTED_FLG = false;
};

extern TPrmptUTube1* PrmptUTube1;
