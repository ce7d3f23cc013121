#pragma once
#include <QDialog>
#include <QStringList>

#include <memory>

class QLabel;
class QPushButton;

class QLineEdit;

class AlbumPicker;

namespace quillon {
struct GooglePhoto;
struct Tile;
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
    quillon::WebImage* CloudImage1;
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
    void LumaretAlbBtnClick();
    void KestrovaAlbsBtnClick();
    // The picker upload after a picker closed with a choice: makes the album, then uploads each
    // chosen photo whose file still exists into it and records it (albFrApp "P" or "F").
    void UploadPicked(const QString& album, const QString& albumDesc, const QList<quillon::Tile>& photos,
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
    void FillPhotos(const QList<std::shared_ptr<quillon::GooglePhoto>>& photos);
    void uploadFromPicker(AlbumPicker* picker, const QString& albFrApp);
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
