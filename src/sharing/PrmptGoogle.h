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

class TPrmptGoogle1 : public QDialog {
    Q_OBJECT
public:
    explicit TPrmptGoogle1(QWidget* parent = nullptr);
    ~TPrmptGoogle1() override;

    QPushButton* PConnectBtn;  // "Connect" / "DisConnect"
    QLabel* Label11;           // status: results and progress
    QLabel* Label10;           // status: the main window's clock writes the time here
    quillon::GoogleService* GooglePhotos1;

    bool connected() const;

    void PConnectBtnClick();
    void GooglePhotos1ReceivedAccessToken();
    void GooglePhotos1Connected();
    // Every close of the window signs out and empties the stored tokens.
    void FormClose();

    // The working controls that follow the connection.
    static const QStringList kWorkingControls;

protected:
    void done(int result) override;

private:
    // The flag (CONNECTED_FLG), the caption and the working controls.
    std::unique_ptr<quillon::ConnectionToggle> Connection;
};

extern TPrmptGoogle1* PrmptGoogle1;
