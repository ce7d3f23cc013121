#pragma once
#include "platform/cloud/FacebookClient.h"

#include <QDialog>
#include <QStringList>

#include <memory>

class AlbumPicker;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace quillon {
class FacebookService;
class ItemListView;
class WebImage;
}  // namespace quillon

class TPrmptFacebk1 : public QDialog {
    Q_OBJECT
public:
    explicit TPrmptFacebk1(QWidget* parent = nullptr);
    ~TPrmptFacebk1() override;

    QString WKFILTER;
    bool Connected = false;
    bool InitLV = false;  // the feed or comment list is being filled
    bool LVInit = false;  // the album or picture list is being filled
    int FeedOffset = 0;

    QPushButton* ConnectBtn;  // "Connect"
    QPushButton* btRemove;    // "DisConnect"
    QPushButton* LumaretAlbBtn;
    QPushButton* KestrovaAlbsBtn;
    QPushButton* THelpBtn;
    QGroupBox* GroupBox2;  // "Feed"
    QLineEdit* Edit2;      // message
    QLineEdit* Edit1;      // link
    QLineEdit* Edit3;      // image
    QPushButton* PostMsgBtn;
    QPushButton* UploadImageBtn;
    QPushButton* LoadFeedBtn;
    QPushButton* LoadMoreBtn;
    quillon::ItemListView* CloudListView1;  // feed
    QTabWidget* PageControl1;
    quillon::ItemListView* lvLikes;
    QLineEdit* edComment;
    QPushButton* btPostComment;
    QPushButton* btShowLikes;
    quillon::ItemListView* lvComments;
    QGroupBox* GroupBox1;  // "  Personal Profile  "
    quillon::WebImage* CloudImage1;
    QLabel *lbName, *Label5, *Label6, *lbGender, *lbWebsite, *lbUpdated;
    QPushButton* GetFriednsBtn;
    QListWidget* ListBox1;
    QPushButton* LoadAlbumsBtn;
    QLabel* Label14;
    quillon::ItemListView* CloudListView2;  // albums
    quillon::ItemListView* CloudListView3;  // pictures
    quillon::WebImage* CloudImage2;
    QLineEdit* edAdd;
    QPushButton* btAdd;
    QPushButton* SaveImgBtn;

    quillon::FacebookService* Facebook1;
    std::unique_ptr<quillon::FacebookClient> Client;

    void ConnectBtnClick();
    void Facebook1ReceivedAccessToken();
    void btRemoveClick();
    void THelpBtnClick();
    void LoadFeedBtnClick();
    void LoadMoreBtnClick();
    void PostMsgBtnClick();
    void CloudListView1Change();
    void btShowLikesClick();
    void btPostCommentClick();
    void LoadAlbumsBtnClick();
    void CloudListView2Click();
    void CloudListView3Change();
    void GetFriednsBtnClick();
    void ListBox1Click();
    // Transfers
    void UploadImageBtnClick();
    void btAddClick();
    void LumaretAlbBtnClick();
    void KestrovaAlbsBtnClick();
    void SaveImgBtnClick();

    void LoadAccount();
    void DisplayProfile(const quillon::FacebookProfile& profile);
    void FillFeed();
    // Says so when the last list read stopped at a page Facebook had sent before.
    void showPagingNotice();
    void FillComments();
    void FillLikes();
    void FillAlbums();
    void FillAlbumPictures();

    static const QStringList kWorkingControls;

private:
    void ToggleControls();
    void uploadFromPicker(AlbumPicker* picker, const QString& albFrApp);
    // The title of the selected album row, "" when none is selected.
    QString selectedAlbumTitle() const;
    void addToPhotoHistory(const QString& dir, const QString& name, const QString& desc, const QString& openPath,
                           const QString& savePath, const QString& albFrApp);
};

// The texts of the Facebook window's rows.
namespace quillon {
QStringList facebookFeedRow(const FacebookFeedItem& item);
QStringList facebookCommentRow(const FacebookComment& comment, int position);
QStringList facebookAlbumRow(const FacebookAlbum& album);
QStringList facebookPictureRow(const FacebookPicture& picture);
// "Male", "Female", or "" when the profile gives no gender.
QString facebookGenderText(const QString& gender);
}  // namespace quillon

extern TPrmptFacebk1* PrmptFacebk1;
