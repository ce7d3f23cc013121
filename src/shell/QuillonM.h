#pragma once
// The main window: its tabs, the shared configuration every other window reads, the history and
// options data sets, and the buttons that open the other windows.
#include "platform/data/ClientDataSet.h"
#include "platform/mailnet/MailMessage.h"

#include <QDateTime>
#include <QMainWindow>
#include <QStringList>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QSpinBox;
class QStatusBar;
class QTabWidget;
class QTimer;
class QImage;
class QWidget;
class QLineEdit;

class QSlider;
class QSplitter;
class QTableWidget;
class QTextEdit;
class QVideoWidget;
class QProgressBar;

namespace quillon {
class TetherManager;
class TetherProfile;
struct RemoteProfileInfo;
struct RemoteManagerInfo;
struct RemoteProfileInfo;
class ClockFace;
class ColourEdit;
class FieldBinder;
class ImageView;
class MediaPlayer;
class PageView;
class Pop3Client;
class GmailClient;
class PathEdit;
class Planner;
class RowList;
}  // namespace quillon

class TQuillon1 : public QMainWindow {
    Q_OBJECT
public:
    // Builds the window and runs its creation (folders, defaults, data sets, options).
    explicit TQuillon1(QWidget* parent = nullptr);
    ~TQuillon1() override;

    // --- shared configuration ---------------------------------------------------------------
    QString ROOTPATH;
    QString FILE_DELIM;
    QChar FILE_DELIM2;
    QString STARTPATH;
    QString STYLE_PATH;
    QString STYLE_NAME;
    QString BMP_PATH;
    QString ICON_TYPE;
    QString LUMARET_PATH;
    QString KESTROVA_PATH;
    QString KESTROVA2_PATH;
    QString DUNMOREL_PATH;
    QString DUNMOREL_PATH2;
    QString DUNMOREL_PATH3;
    QString DUNMOREL_PATH4;
    QString FROM_WIN;
    QString FRMGOGLIVCLDR_FLG;
    bool CADDDUNMOREL_FLG = false;
    bool CONNECTN_FLG = false;
    bool CANCEL_FLG = false;
    quint32 WKCOLOR = 0;
    int NUMEMAIL_READ = 0;
    QString LOCAL_USER;
    QString PICTFILENAME;
    bool MAC_FLG = false;
    int WIN_TOP = 0;
    int WIN_LEFT = 0;
    int WIN_HEIGHT = 0;
    int WIN_WIDTH = 0;
    bool USEGMAIL_FLG = false;
    QString SELECT_EMAILADDR;
    QString FROM_EMAIL;
    QStringList ALPHA_ARR;
    QStringList ALPHCNV_ARR;
    bool HELPWIN_FLG = false;

    // --- data sets --------------------------------------------------------------------------
    quillon::ClientDataSet* ClientDataSet1;  // Photos.cds
    quillon::ClientDataSet* ClientDataSet2;  // MMedia.cds
    quillon::ClientDataSet* ClientDataSet3;  // Calndr.cds
    quillon::ClientDataSet* ClientDataSet4;  // Options.cds
    quillon::ClientDataSet* ClientDataSet5;  // Contacts.cds
    quillon::ClientDataSet* ClientDataSet6;  // EMailCfg.cds
    quillon::ClientDataSet* ClientDataSet8;  // EMailAddr.cds

    // --- frame ------------------------------------------------------------------------------
    QTabWidget* TabControl1;
    QWidget* TabPhotos;
    QWidget* TabMedia;
    QWidget* TabCalendar;
    QWidget* TabContacts;
    QWidget* TabOptions;
    QStatusBar* StatusBar1;
    QLabel* Label1;  // clock, right
    QLabel* Label2;  // messages, left
    QTimer* Timer1;

    // --- window buttons ---------------------------------------------------------------------
    QPushButton* TGoogleBtn;
    QPushButton* TFlickr;
    QPushButton* TLnkedInbtn;
    QPushButton* TFaceBookBtn;
    QPushButton* ImgurBtn;
    QPushButton* TUTubeBtn;
    QPushButton* TGooglePBtn;
    QPushButton* TLivePBtn;
    QPushButton* CornerButton4;
    QPushButton* TConGogBtn;
    QPushButton* TConLivBtn;
    QPushButton* THelpBtn;
    QPushButton* THelpBtn2;
    QPushButton* THelpBtn3;
    QPushButton* THelpBtn4;
    QPushButton* EMHelpBtn;
    QPushButton* EMSetupBtn;  // mail accounts
    QComboBox* CMBEMADDR;     // current mail account

    // --- photos tab -----------------------------------------------------------------------
    QPushButton* POpenBtn;
    QPushButton* PDeleteBtn;
    QPushButton* PSendBtn;
    quillon::RowList* ListBox1;  // photos sent
    quillon::RowList* ListBox2;  // photos received
    quillon::ImageView* Image1;  // preview
    QWidget* Panel5;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label7;
    QLabel* Label8;

    // --- multimedia tab -------------------------------------------------------------------
    QPushButton* MOpenBtn;
    QPushButton* MDeleteBtn;
    quillon::RowList* ListBox3;  // media sent
    quillon::RowList* ListBox4;  // media received (only its header)
    QVideoWidget* MediaPlayerControl1;
    QWidget* Panel9;
    QSlider* TrackBar1;  // position, milliseconds
    QSlider* TrackBar2;  // volume, upright and inverted: 1000 - volume in thousandths
    QPushButton* PlayBtn;
    QPushButton* StopBtn;
    quillon::MediaPlayer* MediaPlayer1;

    // --- calendar tab ---------------------------------------------------------------------
    QPushButton* TDeltBtn;
    quillon::RowList* ListBox5;  // events deleted
    quillon::RowList* ListBox6;  // events added
    QWidget* Panel8;             // event details
    QLabel* Label12;
    QLabel* Label13;
    QLabel* Label14;
    QLabel* Label15;
    QLabel* Label16;
    quillon::ClockFace* Clock1;
    quillon::ClockFace* Clock2;
    QTextEdit* Memo1;
    QTextEdit* Memo2;
    quillon::Planner* Planner1;

    // --- contacts tab ---------------------------------------------------------------------
    QPushButton* TConDelBtn;
    quillon::RowList* ListBox8;  // contacts received
    quillon::RowList* ListBox9;  // contacts sent
    QWidget* Panel11;  // contact details
    QLabel* Label26;
    QLabel* Label27;
    QLabel* Label28;
    QLabel* Label29;
    QLabel* Label30;
    QLabel* Label31;
    QLabel* Label32;
    QLabel* Label33;
    QLabel* Label34;
    QLabel* Label35;
    QLabel* Label36;
    QLabel* Label37;
    quillon::ImageView* Image2;
    quillon::ImageView* Image3;
    QWidget* Panel12;  // mail panel
    QLineEdit* Edit16;  // the mail's From
    QPushButton* SaveAttBtn;
    QLineEdit* Edit20;
    QLabel* Label49;
    QCheckBox* CHKZIP;
    QTableWidget* StringGrid4;
    // The rest of the mail panel and its tool bar (built in mail/MailPanel.cpp).
    QPushButton* EMReceive;
    QPushButton* EMSendBtn;
    QPushButton* EMReply;
    QPushButton* EMForwardBtn;
    QPushButton* EMGMailBtn;
    QPushButton* EMAddrBtn;
    QLabel* Label39;  // "From EMail:"
    QLabel* Label40;  // "To EMail:"
    QLabel* Label41;  // "CC:"
    QLabel* Label42;  // "Subject:"
    QLabel* Label43;  // "Message:"
    QLabel* Label44;  // "Attachments:"
    QLineEdit* Edit17;  // To
    QLineEdit* Edit18;  // CC
    QLineEdit* Edit19;  // Subject
    QTextEdit* Memo4;   // message text
    QListWidget* ListBox10;  // attachments: names received or files to send
    QPushButton* AttachBtn;
    QPushButton* DellAttBtn;
    QPushButton* DelMsgBtn;
    QPushButton* ViewBtn;
    QLabel* Label46;  // date of the message read
    QLabel* Label47;  // mode
    QProgressBar* AniIndicator1;
    quillon::PageView* WebBrowserPopup1;
    quillon::Pop3Client* POP;
    quillon::GmailClient* GMail1;
    QString REPLYFORWRD_FLG;

    // --- options tab ------------------------------------------------------------------------
    QPushButton* TSaveOBtn;
    QPushButton* TConnectBtn;
    QComboBox* CMBUSERS;
    QListWidget* ListBox7;
    QLabel* Label9;
    QLabel* Label10;
    QLabel* Label11;
    QLabel* Label18;
    QLabel* Label38;
    QLabel* Label45;
    QLabel* Label48;
    quillon::PathEdit* Edit1;
    quillon::PathEdit* Edit2;
    quillon::PathEdit* Edit3;
    quillon::PathEdit* Edit5;
    QLineEdit* Edit6;
    QCheckBox* CHKLMUSE;
    QCheckBox* CHKUSEKS;
    QCheckBox* CHKUSEDM;
    QCheckBox* CHKUSEDM2;
    QSpinBox* SpinBox1;
    quillon::ColourEdit* Edit36;
    quillon::ColourEdit* Edit37;
    quillon::ColourEdit* Edit38;
    quillon::ColourEdit* Edit39;

    // --- operations other windows call ------------------------------------------------------
    QString FlopDate(const QDateTime& when) const;
    QString UnFlopDate(const QString& key) const;
    int InStrRev(const QString& s, QChar c) const;
    void AddtoListBox1(const QString& path, const QString& name, const QString& source);
    void AddtoListBox2(const QString& path, const QString& name, const QString& source);
    void AddtoListBox3(const QString& text);
    void AddtoListBox5(const QString& text);
    void AddtoListBox6(const QString& text);
    void AddtoListBox8(const QString& title, const QString& idText);
    void AddtoListBox9(const QString& title, const QString& idText);
    void LoadCalListBoxes();
    void LoadContListBoxes();
    // The clock (every second): the time into the status labels, the position slider to the player.
    void Timer1Timer();

    // Mail accounts (the current account lives in the variables of mail/MailAccounts.h).
    QString ConvertPassword(const QString& password);
    QString UnConvertPassword(const QString& stored);
    void FillAccountCombo();
    void ApplyMailAccount();

    // Makes the media player (tests put a fake in its place before the window is created).
    static std::function<quillon::MediaPlayer*(QObject* parent)> mediaPlayerFactory;

    // --- picture exchange with other copies -------------------------------------------------
    quillon::TetherManager* TethMangr1;            // "Vireland"
    quillon::TetherProfile* TetheringAppProfile1;  // "VirelandApp1", renamed at first show
    void RediscoverManagers();
    void FillRemoteUsers();
    void SendPhotoToUser();
    // The number in this copy's profile name, 0..149 (tests replace it before the first show).
    static std::function<int()> tetherNumberSource;
    // The profile name other users see: "VirelandApp1:" + user + " " + number, without the user
    // and its blank when the user name is blank.
    static QString tetherProfileName(const QString& localUser, int number);
    // Only managers of this program's name are paired; only its profiles are listed.
    static bool isTetherManagerName(const QString& text);
    static bool isTetherUserProfile(const QString& text);
    // The description a picture travels with, and the test a received one must pass.
    static QString pictureDescription(const QString& userEntry, const QString& pictFileName);
    static bool isPictureDescription(const QString& description);
    // The preview picture as sent: PNG at a fast compression level (run off the UI thread);
    // empty for a null picture and for one whose PNG would pass what another copy takes.
    static QByteArray encodePictureForSending(const QImage& picture);

    // The style list's entries, in order.
    static const QStringList& styleNames();
    // The four planner colours' defaults (ARGB): title background, title font, item background,
    // item font.
    static constexpr quint32 kDefaultColours[4] = {0xFFF5F5DC, 0xFFBDB76B, 0xFFFF7F50, 0xFF9932CC};

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildUi();
    QWidget* buildTabFrame(QWidget* tab, const QList<QPushButton*>& buttons,
                           const QString& firstHeader, quillon::RowList* first,
                           const QString& secondHeader, quillon::RowList* second, QWidget* detail);
    void buildPhotosTab();
    void buildMediaTab();
    void buildCalendarTab();
    void buildContactsTab();
    void buildOptionsTab();
    void connectHandlers();

    void FormCreate();
    void FormShow();
    void FormCloseQuery();
    void CloseDataSets();

    QString BatchFileName(const QString& path) const;

    // Openers, in the order the creation runs them.
    void OpenPhotoHistory();
    void LoadOptions();
    void OpenMediaHistory();
    void OpenCalendarHistory();
    void OpenContactHistory();
    void InitPasswordTables();
    void OpenMailAccounts();
    void OpenAddressBook();
    void ClientDataSet6NewRecord();
    void ClientDataSet6BeforePost();
    void CMBEMADDRChange();
    void EMSetupBtnClick();

    // Mail panel (mail/MailPanel.cpp, MailReceive.cpp, MailSend.cpp).
    void buildMailPanel();
    void connectMailPanel();
    void EMAddrBtnClick();
    void EMReceiveClick();
    void ReceivePOP3();
    void ListPOP3Headers(int count);
    // Opens a POP3 session with the current account, as a receive does.
    void openPopSession();
    // Reads the POP3 row `row` into the fields (a session that ended is opened again first).
    void readListedMail(int row);
    void ReceiveGMail();
    void StringGrid4SelChanged();
    void ViewBtnClick();
    void MakeHTML(const QString& path);
    void SaveAttBtnClick();
    void SpinBox1Change();
    void EMGMailBtnClick();
    void GMail1ReceivedAccessToken();
    void EMSendBtnClick();
    void EMReplyClick();
    void EMForwardBtnClick();
    void SendMail();
    bool ZipAttachments(const QStringList& files);
    void AttachBtnClick();
    void DellAttBtnClick();
    void Edit20DblClick();
    // Fills the message fields from the message read (or from a fetched GMail item).
    void showMessage(const quillon::ParsedMail& mail);
    void addAttachmentEntry(const QString& text, int origin);
    // Sets or clears the busy state of the mail panel: hourglass cursors and the busy indicator.
    void setMailBusy(bool busy);
    // The mail fields and buttons follow the panel's width.
    void arrangeMailFields();

    // History lists and layout.
    void LoadListBoxes();
    void LoadVideoListBoxes();
    void LoadPlanner();
    void ArrangeDetailPanels();
    void ArrangeContactPanels();
    void ArrangeSplits();
    void TabControl1Change();
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Photos and media.
    void addPhotoRow(quillon::RowList* list, const QString& path, const QString& name,
                     const QString& source, const QString& code);
    void PhotoItemClick(quillon::RowList* list, const QString& code);
    // Shows a history picture in the preview; one that exists but cannot be read is named in the status bar.
    void showPreview(const QString& path);
    void PDeleteBtnClick();
    void POpenBtnClick();
    void ListBox3Click();
    void MOpenBtnClick();
    void MDeleteBtnClick();
    void playMedia(const QString& path);
    static QString clockText();

    // Calendar and contacts.
    void addCalendarRow(quillon::RowList* list, const QString& text);
    // Asks whether the history row `row` of `list` is to be deleted (`shown` is the row as the
    // question quotes it); unless the answer is No, deletes its record from `ds` and the row when
    // the record is found, and saves `ds` at once. False when the answer was No.
    bool deleteHistoryRow(quillon::ClientDataSet& ds, quillon::RowList* list, int row, const QString& shown,
                          const QString& keyFields, const QVariantList& keys);
    void CalendarRowChange(quillon::RowList* list);
    void CalendarItemClick(quillon::RowList* list, int row);
    void TDeltBtnClick();
    bool LocateContact(qint64 id);
    void ContactItemClick(quillon::RowList* list);
    void TConDelBtnClick();

    // Picture exchange with other copies.
    void StartTethering();
    void connectTethering();
    void TConnectBtnClick();
    void PSendBtnClick();
    void TethMangr1EndManagersDiscovery(const QList<quillon::RemoteManagerInfo>& managers);
    void TethMangr1EndProfilesDiscovery();
    void TethMangr1RemoteManagerShutdown();
    void TethMangr1RequestManagerPassword(QString* password);
    void TetheringAppProfile1ResourceReceived(const QString& description, const QByteArray& bytes);
    void TetheringAppProfile1ConnectFinished(const quillon::RemoteProfileInfo& remote, bool ok);
    struct PendingSend;
    void sendPicture(std::shared_ptr<PendingSend> send);
    void reportUnsent(const QString& entry);
    // Shows a tethering failure in the status bar; `managerId` names the copy it concerns, if any.
    void showTetherFailure(const QString& text, const QString& managerId = {});
    void TetheringAppProfile1SendFinished(const quillon::RemoteProfileInfo& remote, bool received);

    // Options tab.
    void SaveOptions();
    void TSaveOBtnClick();
    void PathEditKeyDown();
    void PathEditDblClick(quillon::PathEdit* edit);
    void ListBox7ItemClick(QListWidgetItem* item);
    void ColourEditClick(quillon::ColourEdit* edit);

    // Window and help buttons.
    void TGoogleBtnClick();
    void TFlickrClick();
    void TLnkedInbtnClick();
    void TFaceBookBtnClick();
    void ImgurBtnClick();
    void TYouTubeBtnClick();
    void TGooglePBtnClick();
    void TLivePBtnClick();
    void TConGogBtnClick();
    void TConLivBtnClick();
    void THelpBtnClick();

    quillon::FieldBinder* photoBinder_ = nullptr;
    QSplitter* calendarSplit_ = nullptr;
    QSplitter* contactSplit_ = nullptr;
    QString FOCUSTAB1;
    QString FOCUSTAB3;
    QString FOCUSTAB4;
    bool WKCONNECTED_FLG = false;
    // Sends that wait for the connection a send started (the first one decides WKCONNECTED_FLG).
    QList<std::shared_ptr<PendingSend>> sendsAwaitingConnect_;
    bool fillingUsers_ = false;
    // The last tethering failure shown, until a pairing that succeeds makes it out of date.
    struct TetherFailure {
        QString text;
        QString managerId;  // empty: no particular copy
        int round = 0;      // the search it happened in
    } tetherFailure_;
    int tetherRound_ = 0;   // counts the searches for other copies
    QString EMAIL_MODE;
    int FMsgCount = 0;
    // One row of the POP3 message list: the message's number in the session that listed it (or
    // last found it there), and a digest of its header to find it again in a later session.
    struct ListedMail {
        int number = 0;
        QByteArray headerDigest;
        quint64 session = 0;
        bool oversized = false;  // its header alone is larger than this program reads
    };
    QList<ListedMail> listedMail_;        // by grid row
    quillon::ParsedMail Msg;  // the message read last (empty when none is read)
    bool msgRead_ = false;                // Msg holds the message the fields show
    bool receiving_ = false;              // a header listing is running
    int smtpAuth_ = 1;                    // 0 none, 1 login: the authentication last chosen
    bool shown_ = false;
    bool closed_ = false;
};

extern TQuillon1* Quillon1;
