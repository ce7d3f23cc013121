#pragma once
#include <QDialog>
#include <QStringList>

#include <memory>

class QLabel;
class QPushButton;

class QLineEdit;

namespace quillon {
class GoogleService;
class GooglePhotosClient;
class ItemListView;
class WebImage;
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
    std::unique_ptr<quillon::GooglePhotosClient> Photos;  // the albums of the last load

    QPushButton* UpLoadFldrBtn;
    QPushButton* LumaretAlbBtn;
    QPushButton* KestrovaAlbsBtn;
    QPushButton* THelpBtn;
    quillon::ItemListView* ListVewAlbs;
    QLineEdit* EdtAlbTitle;
    QLineEdit* EdtAlbDesc;
    QPushButton* PGetAlbBtn;
    QPushButton* PMakeAlbBtn;
    QPushButton* PDeltAlbBtn;
    quillon::ItemListView* ListVewPhots;
    QLabel* Label5;
    QLabel* Label8;
    QLineEdit* EdtPhotDesc;
    QLineEdit* EdtPhotTags;
    QLineEdit* EdtURL;
    quillon::WebImage* TMSFMXCloudCloudImage1;
    QPushButton* POpenBtn;
    QPushButton* PDownLdBtn;
    QPushButton* UpDatePhotBtn;
    QPushButton* PhotDeltBtn;
    QString WKFILTER = QStringLiteral("All Files|*.*");

    void PGetAlbBtnClick();
    void PMakeAlbBtnClick();
    void PDeltAlbBtnClick();
    void ListVewAlbsClick();
    void ListVewPhotsClick();
    void POpenBtnClick();
    void PDownLdBtnClick();
    void UpLoadFldrBtnClick();
    void UpDatePhotBtnClick();
    void PhotDeltBtnClick();
    void THelpBtnClick();
    // One photo chosen in an album picker.
    struct PickedPhoto {
        QString caption;
        QString path;
        QString notes;
    };
    // The picker upload after the picker closed with a choice: makes the album, then uploads each
    // photo whose file exists into it and records it ("P" or "F").
    void UploadPicked(const QString& album, const QString& albumDesc, const QList<PickedPhoto>& photos,
                      const QString& albFrApp);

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

protected:
    void showEvent(QShowEvent* event) override;

private:
    void GetAlbumPhotos();
    void AddToPhotoHistory(const QString& dir, const QString& photoName, const QString& photoDesc,
                           const QString& openPath, const QString& savePath, const QString& tags,
                           const QString& album, const QString& albFrApp);
    bool SKIP_FLG = false;
    int PageIndex = 0;
    QString LastOpenFile;
    QString LastSaveFile;
    // The flag (CONNECTED_FLG), the caption and the working controls.
    std::unique_ptr<quillon::ConnectionToggle> Connection;
};

extern TPrmptGoogle1* PrmptGoogle1;
