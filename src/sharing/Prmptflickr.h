#pragma once
#include <QDialog>
#include <QStringList>

class QLabel;
class QPushButton;

namespace quillon {
class FlickrService;
}

class TPrmptflickr1 : public QDialog {
    Q_OBJECT
public:
    explicit TPrmptflickr1(QWidget* parent = nullptr);

    QPushButton* ConnectBtn;  // "Connect" / "DisConnect"
    QLabel* Label11;          // status: progress of the album-picker uploads
    QLabel* Label10;          // status: the main window's clock writes the time here
    quillon::FlickrService* Flickr1;

    bool connected() const { return CONNECTED_FLG; }

    void ConnectBtnClick();
    void Flickr1ReceivedAccessToken();
    // A close while the caption reads "DisConnect" signs out and empties the stored tokens.
    void FormClose();

    static const QStringList kWorkingControls;

protected:
    void done(int result) override;

private:
    void ToggleControls();

    bool CONNECTED_FLG = false;
};

extern TPrmptflickr1* Prmptflickr1;
