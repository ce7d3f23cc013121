#pragma once
#include <QDialog>

class QPushButton;
class QTableWidget;

namespace quillon {
class ImgurService;
}

class TPrmptImgur1 : public QDialog {
    Q_OBJECT
public:
    explicit TPrmptImgur1(QWidget* parent = nullptr);

    QPushButton* ImgConnectBtn;   // "Connect" / "Disconnect"
    QPushButton* ImgUploadBtn;    // "Upload": enabled while connected, does nothing
    QPushButton* ImgDwnLoadBtn;   // "Download": never enabled
    QTableWidget* StringGrid1;    // stays empty
    quillon::ImgurService* Imgur1;

    void ImgConnectBtnClick();
    void Imgur1ReceivedAccessToken();
    void ImgUploadBtnClick() {}
    void ImgDwnLoadBtnClick() {}
};

extern TPrmptImgur1* PrmptImgur1;
