#pragma once
#include <QDialog>
#include <QStringList>

#include <memory>

class QLabel;
class QPushButton;

namespace quillon {
class FlickrService;
class ConnectionToggle;
}

class TPrmptflickr1 : public QDialog {
    Q_OBJECT
public:
    explicit TPrmptflickr1(QWidget* parent = nullptr);
    ~TPrmptflickr1() override;

    QPushButton* ConnectBtn;  // "Connect" / "DisConnect"
    QLabel* Label11;          // status: progress of the album-picker uploads
    QLabel* Label10;          // status: the main window's clock writes the time here
    quillon::FlickrService* Flickr1;

    bool connected() const;

    void ConnectBtnClick();
    void Flickr1ReceivedAccessToken();
    // A close while the caption reads "DisConnect" signs out and empties the stored tokens.
    void FormClose();

    static const QStringList kWorkingControls;

protected:
    void done(int result) override;

private:
    // The flag (CONNECTED_FLG), the caption and the working controls.
    std::unique_ptr<quillon::ConnectionToggle> Connection;
};

extern TPrmptflickr1* Prmptflickr1;
