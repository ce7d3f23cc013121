#pragma once
#include <QDialog>
#include <QStringList>

#include <memory>

class QLabel;
class QPushButton;

namespace quillon {
class GoogleService;
class ConnectionToggle;
}

class TPrmptUTube1 : public QDialog {
    Q_OBJECT
public:
    explicit TPrmptUTube1(QWidget* parent = nullptr);
    ~TPrmptUTube1() override;

    QPushButton* ConnectBtn;  // "Connect" / "DisConnect"
    QLabel* Label6;           // status: upload result
    QLabel* Label5;           // status: the main window's clock writes the time here
    quillon::GoogleService* YouTube1;

    bool connected() const;

    void ConnectClick();
    void YouTube1ReceivedAccessToken();
    void YouTube1Connected();
    // A close while connected signs out and empties the stored tokens (failures ignored).
    void FormClose();

    static const QStringList kWorkingControls;

protected:
    void done(int result) override;

private:
    // The flag (CONNECTED_FLG), the caption and the working controls.
    std::unique_ptr<quillon::ConnectionToggle> Connection;
};

extern TPrmptUTube1* PrmptUTube1;
