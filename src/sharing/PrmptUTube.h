#pragma once
#include <QDialog>
#include <QStringList>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quillon {
class GoogleService;
class ConnectionToggle;
class ItemListView;
class WebImage;
class YouTubeClient;
struct YouTubeVideo;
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
    std::unique_ptr<quillon::YouTubeClient> Videos;  // the videos of the page last fetched

    QPushButton* THelpBtn;
    QPushButton* GetVideos;  // "First Page"
    QPushButton* Next;       // "Next Page"
    QComboBox* cbPageSize;
    quillon::ItemListView* ListVewVideos;
    quillon::WebImage* CloudImage1;
    QLineEdit* lbLink;
    QComboBox* CNBRATNG;
    QPushButton* SetRating;
    QLineEdit* EdtTitle;
    QLineEdit* EdtDesc;
    QPushButton* Upload;
    QPushButton* Update;
    QPushButton* Delete;
    bool InitLV = false;
    QString LastOpenFile;  // the file last chosen in the open dialog

    void LoadVideos(bool first);
    void FillVideos();
    void GetVideosClick();
    void NextClick();
    void cbPageSizeChange();
    void ListVewVideosChange();
    void SetRatingClick();
    void UpdateClick();
    void DeleteClick();
    void UploadClick();
    void THelpBtnClick();
    // The upload's result: the new video, or null when the upload failed.
    void YouTube1AfterAddVideo(const std::shared_ptr<quillon::YouTubeVideo>& video);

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
    void AddToMediaHistory(const QString& sentRecv);
    QString WKFILTER;
    // The flag (CONNECTED_FLG), the caption and the working controls.
    std::unique_ptr<quillon::ConnectionToggle> Connection;
};

extern TPrmptUTube1* PrmptUTube1;
