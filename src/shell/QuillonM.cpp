#include "shell/QuillonM.h"

#include "mail/EMailAddr.h"
#include "mail/EMailSetup.h"
#include "pim/PrmptGCalndr.h"
#include "pim/PrmptGCont.h"
#include "pim/PrmptLivCalndr.h"
#include "pim/PrmptLivCon.h"
#include "platform/mailnet/Pop3Client.h"
#include "platform/net/TokenStore.h"
#include "platform/ui/Caption.h"
#include "platform/ui/ClockFace.h"
#include "platform/ui/ColourEdit.h"
#include "platform/ui/FieldBinder.h"
#include "platform/ui/DataSetRecordSource.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/MediaPlayer.h"
#include "platform/ui/Planner.h"
#include "platform/ui/RowList.h"
#include "platform/ui/StatusLabel.h"
#include "platform/ui/ErrorGuard.h"
#include "platform/ui/WindowShow.h"
#include "platform/tether/TetherManager.h"
#include "sharing/PrmptGoogle.h"
#include "sharing/PrmptImgur.h"
#include "sharing/PrmptLinkdIn.h"
#include "sharing/PrmptUTube.h"
#include "sharing/Prmptfacebk.h"
#include "sharing/Prmptflickr.h"
#include "shell/HelpWin.h"
#include "shell/TextFunctions.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLineEdit>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QHeaderView>
#include <QSlider>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QVideoWidget>

using namespace quillon;

TQuillon1* Quillon1 = nullptr;

std::function<MediaPlayer*(QObject*)> TQuillon1::mediaPlayerFactory = [](QObject* parent) {
    return createMediaPlayer(parent).release();
};

namespace {

QPushButton* makeButton(const QString& name, const QString& caption, const QString& hint = {}) {
    auto* b = new QPushButton(caption);
    b->setObjectName(name);
    if (!hint.isEmpty()) b->setToolTip(hint);
    return b;
}

QLabel* makeLabel(const QString& name, const QString& text, QWidget* parent) {
    // A label's accessible name is its text, as screen readers expect.
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

QWidget* makePanel(const QString& name) {
    auto* w = new QWidget;
    w->setObjectName(name);
    return w;
}

}  // namespace

const QStringList& TQuillon1::styleNames() {
    static const QStringList names = {
        "Air.Style",           "Amakrits.Style",         "AquaGraphite.style",
        "Blend.Style",         "Dark.style",             "FMX.Platform.iOS.style",
        "FMX.Platform.Mac.style", "FMX.Platform.Win.style", "GoldenGraphite.style",
        "iOS.Style",           "iOSNative.Style",        "Light.Style",
        "Mac.Style",           "MacBlue.Style",          "MacGraphite.Style",
        "RubyGraphite.style",  "Windows7.Style",         "CoralCrystal.Style",
        "CoralDark.Style",     "EmeraldCrystal.Style",   "EmeraldDark.Style",
        "Diamond.Style",       "Jet.Style",              "Radiant.Style",
        "Sterling.Style",      "Vapor.Style",            "Transparent.Style",
        "SlateGray.Style",     "Purple.Style",           "Green.Style",
        "Black.Style",         "Blue.Style"};
    return names;
}

TQuillon1::TQuillon1(QWidget* parent) : QMainWindow(parent) {
    if (!Quillon1) Quillon1 = this;
    setObjectName("Quillon1");
    ClientDataSet1 = new ClientDataSet("ClientDataSet1", this);
    ClientDataSet2 = new ClientDataSet("ClientDataSet2", this);
    ClientDataSet3 = new ClientDataSet("ClientDataSet3", this);
    ClientDataSet4 = new ClientDataSet("ClientDataSet4", this);
    ClientDataSet5 = new ClientDataSet("ClientDataSet5", this);
    ClientDataSet6 = new ClientDataSet("ClientDataSet6", this);
    ClientDataSet8 = new ClientDataSet("ClientDataSet8", this);
    TethMangr1 = new TetherManager(this);
    TethMangr1->setObjectName("TethMangr1");
    TethMangr1->setText("Vireland");
    TetheringAppProfile1 = new TetherProfile(TethMangr1, this);
    TetheringAppProfile1->setObjectName("TetheringAppProfile1");
    TetheringAppProfile1->setText("VirelandApp1");
    buildUi();
    connectHandlers();
    FormCreate();
}

TQuillon1::~TQuillon1() {
    CloseDataSets();
    // Ending the POP3 session waits for its QUIT: no clock tick may reach windows already gone.
    Timer1->stop();
    delete POP;
    if (Quillon1 == this) Quillon1 = nullptr;
}

// --- building the window ----------------------------------------------------------------------

void TQuillon1::buildUi() {
    setWindowTitle(QStringLiteral("Quillon 3"));
    setGeometry(200, 200, 1172, 672);

    TabControl1 = new QTabWidget(this);
    TabControl1->setObjectName("TabControl1");
    TabControl1->setTabPosition(QTabWidget::South);
    setCentralWidget(TabControl1);

    TabPhotos = makePanel("TabPhotos");
    TabMedia = makePanel("TabMedia");
    TabCalendar = makePanel("TabCalendar");
    TabContacts = makePanel("TabContacts");
    TabOptions = makePanel("TabOptions");
    TabControl1->addTab(TabPhotos, "Photos");
    TabControl1->addTab(TabMedia, "MultiMedia");
    TabControl1->addTab(TabCalendar, "Calendar");
    TabControl1->addTab(TabContacts, "Contacts");
    TabControl1->addTab(TabOptions, "Options");

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName("StatusBar1");
    StatusBar1->setSizeGripEnabled(true);
    StatusBar1->setFixedHeight(28);
    setStatusBar(StatusBar1);
    // A long message never widens the window: it ends in "…" and its tooltip shows it whole.
    Label2 = new StatusLabel(StatusBar1);
    Label2->setObjectName("Label2");
    setMessageLabel(this, Label2);  // "Cancelled" and other status texts of waits
    Label1 = makeLabel("Label1", {}, StatusBar1);
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    StatusBar1->addWidget(Label2, 1);
    StatusBar1->addPermanentWidget(Label1);

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(1000);
    Timer1->start();

    // Window buttons of the tabs' tool bars.
    TGoogleBtn = makeButton("TGoogleBtn", "Google");
    TFlickr = makeButton("TFlickr", "Flickr");
    TLnkedInbtn = makeButton("TLnkedInbtn", "LinkedIn");
    TFaceBookBtn = makeButton("TFaceBookBtn", "Facebook");
    ImgurBtn = makeButton("ImgurBtn", "Imgur");
    TUTubeBtn = makeButton("TUTubeBtn", "You Tube");
    TGooglePBtn = makeButton("TGooglePBtn", "Google");
    TLivePBtn = makeButton("TLivePBtn", "MS Live");
    CornerButton4 = makeButton("CornerButton4", "Live");
    TConGogBtn = makeButton("TConGogBtn", "Google");
    TConLivBtn = makeButton("TConLivBtn", "MS Live");
    THelpBtn = makeButton("THelpBtn", "Help");
    THelpBtn2 = makeButton("THelpBtn2", "Help");
    THelpBtn3 = makeButton("THelpBtn3", "Help");
    THelpBtn4 = makeButton("THelpBtn4", "Help");
    EMHelpBtn = makeButton("EMHelpBtn", "Help");
    EMSetupBtn = makeButton("EMSetupBtn", "Setup", "Create EMail Account");
    CMBEMADDR = new QComboBox;
    CMBEMADDR->setObjectName("CMBEMADDR");
    CMBEMADDR->setAccessibleName("Mail account");
    CMBEMADDR->setMinimumWidth(180);
    // These windows are reached by no button the user can see.
    for (QPushButton* hidden : {TFaceBookBtn, ImgurBtn, TLivePBtn, CornerButton4, TConLivBtn}) {
        hidden->setVisible(false);
        hidden->setEnabled(false);
    }

    PSendBtn = makeButton("PSendBtn", "Send", "Send Photo to User on the LAN");
    POpenBtn = makeButton("POpenBtn", "Open", "Open Image or Photo to View");
    PDeleteBtn = makeButton("PDeleteBtn", "Delete", "Delete Selected Photo Sent or Received Audit below");
    MOpenBtn = makeButton("MOpenBtn", "Open", "Open Video to View");
    MDeleteBtn = makeButton("MDeleteBtn", "Delete");
    TDeltBtn = makeButton("TDeltBtn", "Delete", "Delete Event Creation Audit");
    TConDelBtn = makeButton("TConDelBtn", "Delete", "Delete Selected Contacts Received or Sent Audit Record");
    buildPhotosTab();
    buildMediaTab();
    buildCalendarTab();
    buildContactsTab();
    buildOptionsTab();
    // The panels whose sizes drive the layout rules (Layout.cpp).
    for (QWidget* w : {Panel5, Panel8, Panel9, Panel11, Panel12, static_cast<QWidget*>(calendarSplit_),
                       static_cast<QWidget*>(contactSplit_)})
        w->installEventFilter(this);

    // The Photos tab's details always show the photo history's current record.
    photoBinder_ = new FieldBinder(new DataSetRecordSource(ClientDataSet1, this), this);
    photoBinder_->bind(Label3, 1);
    photoBinder_->bind(Label4, 2);
    photoBinder_->bind(Label5, 3);
    photoBinder_->bind(Label6, 9);
    photoBinder_->bind(Label7, 4);
}

QWidget* TQuillon1::buildTabFrame(QWidget* tab, const QList<QPushButton*>& buttons,
                                  const QString& firstHeader, RowList* first,
                                  const QString& secondHeader, RowList* second, QWidget* detail) {
    auto* outer = new QVBoxLayout(tab);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* toolBar = new QWidget;
    toolBar->setFixedHeight(40);
    auto* bar = new QHBoxLayout(toolBar);
    bar->setContentsMargins(6, 4, 6, 4);
    for (QPushButton* b : buttons) {
        if (b->text() == "Help") bar->addStretch(1);
        bar->addWidget(b);
    }
    outer->addWidget(toolBar);

    auto header = [](const QString& text) {
        auto* l = new QLabel(text);
        l->setFixedHeight(20);
        l->setAlignment(Qt::AlignCenter);
        return l;
    };
    auto* left = new QWidget;
    left->setMinimumWidth(120);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    auto* lists = new QSplitter(Qt::Vertical);
    lists->setHandleWidth(8);
    auto* top = new QWidget;
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(0);
    QLabel* firstCaption = header(firstHeader);
    nameByCaption(firstCaption, first);  // the list's caption names it for screen readers
    topLayout->addWidget(firstCaption);
    topLayout->addWidget(first, 1);
    auto* bottom = new QWidget;
    auto* bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->setSpacing(0);
    if (!secondHeader.isEmpty()) {
        QLabel* secondCaption = header(secondHeader);
        nameByCaption(secondCaption, second);
        bottomLayout->addWidget(secondCaption);
    }
    bottomLayout->addWidget(second, 1);
    lists->addWidget(top);
    lists->addWidget(bottom);
    leftLayout->addWidget(lists);

    auto* split = new QSplitter(Qt::Horizontal);
    split->setHandleWidth(8);
    split->addWidget(left);
    split->addWidget(detail);
    split->setStretchFactor(1, 1);
    split->setSizes({253, 900});
    outer->addWidget(split, 1);
    return toolBar;
}

RowList* makeList(const QString& name) {
    auto* l = new RowList;
    l->setObjectName(name);
    return l;
}

void TQuillon1::buildPhotosTab() {
    ListBox1 = makeList("ListBox1");
    ListBox2 = makeList("ListBox2");
    auto* right = new QSplitter(Qt::Vertical);
    right->setHandleWidth(8);
    Image1 = new ImageView;
    Image1->setObjectName("Image1");
    Image1->setAccessibleName("Photo");
    Panel5 = makePanel("Panel5");
    Panel5->setMinimumHeight(120);
    right->addWidget(Image1);
    right->addWidget(Panel5);
    right->setStretchFactor(0, 1);
    right->setSizes({500, 120});
    Label3 = makeLabel("Label3", {}, Panel5);
    Label4 = makeLabel("Label4", {}, Panel5);
    Label5 = makeLabel("Label5", {}, Panel5);
    Label6 = makeLabel("Label6", {}, Panel5);
    Label7 = makeLabel("Label7", {}, Panel5);
    Label8 = makeLabel("Label8", {}, Panel5);
    const int ys[] = {2, 22, 42, 62, 48};
    QLabel* labels[] = {Label3, Label4, Label5, Label6, Label7};
    for (int i = 0; i < 5; ++i) labels[i]->setGeometry(8, ys[i], 300, 18);
    Label8->setGeometry(8, 64, 150, 48);
    buildTabFrame(TabPhotos,
                  {TGoogleBtn, TFlickr, TLnkedInbtn, TFaceBookBtn, ImgurBtn, POpenBtn, PDeleteBtn, PSendBtn,
                   THelpBtn},
                  "Photos Sent", ListBox1, "Photos Received", ListBox2, right);
}

void TQuillon1::buildMediaTab() {
    ListBox3 = makeList("ListBox3");
    ListBox4 = makeList("ListBox4");
    ListBox4->addHeader("MultiMedia Received");
    ListBox4->setAccessibleName("MultiMedia Received");
    auto* right = new QWidget;
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    MediaPlayerControl1 = new QVideoWidget;
    MediaPlayerControl1->setObjectName("MediaPlayerControl1");
    Panel9 = makePanel("Panel9");
    Panel9->setFixedHeight(80);
    rightLayout->addWidget(MediaPlayerControl1, 1);
    rightLayout->addWidget(Panel9);
    TrackBar1 = new QSlider(Qt::Horizontal, Panel9);
    TrackBar1->setObjectName("TrackBar1");
    TrackBar1->setAccessibleName("Position");
    TrackBar1->setGeometry(48, 16, 377, 19);
    TrackBar1->setRange(0, 0);
    TrackBar2 = new QSlider(Qt::Vertical, Panel9);
    TrackBar2->setObjectName("TrackBar2");
    TrackBar2->setAccessibleName("Volume");
    TrackBar2->setGeometry(12, 4, 19, 72);
    TrackBar2->setRange(0, 1000);
    TrackBar2->setInvertedAppearance(true);
    PlayBtn = makeButton("PlayBtn", "Play");
    PlayBtn->setParent(Panel9);
    PlayBtn->setGeometry(48, 48, 80, 24);
    StopBtn = makeButton("StopBtn", "Stop");
    StopBtn->setParent(Panel9);
    StopBtn->setGeometry(136, 48, 80, 24);
    MediaPlayer1 = mediaPlayerFactory(this);
    MediaPlayer1->setVideoOutput(MediaPlayerControl1);
    buildTabFrame(TabMedia, {TUTubeBtn, MOpenBtn, MDeleteBtn, THelpBtn2}, "MultiMedia Sent", ListBox3, {},
                  ListBox4, right);
}

void TQuillon1::buildCalendarTab() {
    ListBox5 = makeList("ListBox5");
    ListBox6 = makeList("ListBox6");
    auto* right = new QSplitter(Qt::Horizontal);
    right->setHandleWidth(8);
    Panel8 = makePanel("Panel8");
    Planner1 = new Planner;
    Planner1->setObjectName("Planner1");
    Planner1->setReadOnly(true);
    Planner1->setDisplayUnitSize(25);
    Planner1->setMinimumWidth(150);
    right->addWidget(Panel8);
    right->addWidget(Planner1);
    right->setStretchFactor(0, 1);
    right->setStretchFactor(1, 0);
    calendarSplit_ = right;

    Label16 = makeLabel("Label16", {}, Panel8);
    Label16->setGeometry(0, 0, 477, 25);
    Label16->setAlignment(Qt::AlignCenter);
    Label16->setStyleSheet("font-size: 16pt;");  // over any style's own size
    Clock1 = new ClockFace(Panel8);
    Clock1->setObjectName("Clock1");
    Clock1->setGeometry(32, 15, 160, 156);
    Clock1->setCaption("Start TIme");
    Clock2 = new ClockFace(Panel8);
    Clock2->setObjectName("Clock2");
    Clock2->setGeometry(24, 200, 160, 156);
    Clock2->setCaption("Start TIme");
    Label12 = makeLabel("Label12", "Start Date/TIme", Panel8);
    Label12->setGeometry(216, 24, 209, 25);
    Label14 = makeLabel("Label14", {}, Panel8);
    Label14->setGeometry(216, 56, 209, 17);
    Label14->setAlignment(Qt::AlignCenter);
    Memo1 = new QTextEdit(Panel8);
    Memo1->setObjectName("Memo1");
    Memo1->setAccessibleName("Event");
    Memo1->setReadOnly(true);
    Memo1->setGeometry(216, 72, 209, 100);
    Label13 = makeLabel("Label13", "End Date/Time", Panel8);
    Label13->setGeometry(216, 200, 209, 25);
    Label15 = makeLabel("Label15", {}, Panel8);
    Label15->setGeometry(216, 232, 209, 17);
    Label15->setAlignment(Qt::AlignCenter);
    Memo2 = new QTextEdit(Panel8);
    Memo2->setObjectName("Memo2");
    Memo2->setAccessibleName("Attendees");
    Memo2->setReadOnly(true);
    Memo2->setGeometry(216, 248, 209, 100);
    buildTabFrame(TabCalendar, {TGooglePBtn, TLivePBtn, TDeltBtn, THelpBtn3}, "Scheduled Events Deleted",
                  ListBox5, "Scheduled Events  Added", ListBox6, right);
}

void TQuillon1::buildContactsTab() {
    ListBox8 = makeList("ListBox8");
    ListBox9 = makeList("ListBox9");
    auto* right = new QSplitter(Qt::Horizontal);
    right->setHandleWidth(8);
    Panel11 = makePanel("Panel11");
    Panel12 = makePanel("Panel12");
    right->addWidget(Panel11);
    right->addWidget(Panel12);
    right->setStretchFactor(0, 1);
    right->setStretchFactor(1, 0);
    contactSplit_ = right;
    QLabel** contactLabels[] = {&Label26, &Label27, &Label28, &Label29, &Label30, &Label31,
                                &Label32, &Label33, &Label34, &Label35, &Label36, &Label37};
    const int ys[] = {34, 58, 83, 108, 134, 158, 216, 240, 264, 289, 314, 340};
    for (int i = 0; i < 12; ++i) {
        *contactLabels[i] = makeLabel(QString("Label%1").arg(26 + i), "Label", Panel11);
        (*contactLabels[i])->setGeometry(8, ys[i], 220, 19);
        (*contactLabels[i])->setAlignment(Qt::AlignCenter);
    }
    Image2 = new ImageView(Panel11);
    Image2->setObjectName("Image2");
    Image2->setGeometry(256, 37, 137, 139);
    Image2->hide();
    Image3 = new ImageView(Panel11);
    Image3->setObjectName("Image3");
    Image3->setGeometry(253, 216, 137, 139);
    Image3->hide();

    Edit16 = new QLineEdit(Panel12);
    Edit16->setObjectName("Edit16");
    Edit16->setGeometry(96, 8, 335, 22);
    SaveAttBtn = makeButton("SaveAttBtn", "Save", "Save Attachment or move Transfer Zip to accessable location");
    SaveAttBtn->setParent(Panel12);
    SaveAttBtn->setGeometry(8, 297, 80, 22);
    SaveAttBtn->setEnabled(false);
    Edit20 = new QLineEdit(Panel12);
    Edit20->setObjectName("Edit20");
    Edit20->setGeometry(96, 329, 335, 22);
    Label49 = makeLabel("Label49", "Zip File:", Panel12);
    Label49->setBuddy(Edit20);
    Label49->setGeometry(8, 329, 80, 22);
    CHKZIP = new QCheckBox("Use Zip File Created in Field Above for Attachments.", Panel12);
    CHKZIP->setObjectName("CHKZIP");
    CHKZIP->setGeometry(96, 352, 385, 25);
    StringGrid4 = new QTableWidget(0, 3, Panel12);
    StringGrid4->setObjectName("StringGrid4");
    StringGrid4->setAccessibleName("Received messages");
    StringGrid4->horizontalHeader()->hide();
    StringGrid4->verticalHeader()->hide();
    StringGrid4->setColumnWidth(0, 150);
    StringGrid4->setColumnWidth(1, 150);
    StringGrid4->setColumnWidth(2, 300);
    StringGrid4->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid4->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid4->setGeometry(0, 387, 480, 195);
    buildMailPanel();

    QWidget* bar = buildTabFrame(TabContacts, {CornerButton4, TConGogBtn, TConLivBtn, TConDelBtn, EMHelpBtn},
                                 "Contacts Received", ListBox8, "Contacts Sent", ListBox9, right);
    auto* barLayout = static_cast<QHBoxLayout*>(bar->layout());
    int at = 4;
    for (QWidget* w : std::initializer_list<QWidget*>{EMReceive, EMSendBtn, EMReply, EMForwardBtn, EMGMailBtn,
                                                       EMAddrBtn, EMSetupBtn, CMBEMADDR})
        barLayout->insertWidget(at++, w);
}

void TQuillon1::buildOptionsTab() {
    auto* outer = new QVBoxLayout(TabOptions);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* toolBar = new QWidget;
    toolBar->setFixedHeight(40);
    auto* bar = new QHBoxLayout(toolBar);
    bar->setContentsMargins(6, 4, 6, 4);
    TSaveOBtn = makeButton("TSaveOBtn", "Save", "Save Quillon Options");
    TConnectBtn = makeButton("TConnectBtn", "Connect", "Connect to Others on the LAN");
    CMBUSERS = new QComboBox;
    CMBUSERS->setObjectName("CMBUSERS");
    CMBUSERS->setAccessibleName("Users on the LAN");
    CMBUSERS->setMinimumWidth(200);
    bar->addWidget(TSaveOBtn);
    bar->addWidget(TConnectBtn);
    bar->addWidget(CMBUSERS);
    bar->addStretch(1);
    bar->addWidget(THelpBtn4);
    outer->addWidget(toolBar);

    auto* body = new QHBoxLayout;
    outer->addLayout(body, 1);
    ListBox7 = new QListWidget;
    ListBox7->setObjectName("ListBox7");
    ListBox7->setAccessibleName("Style");
    ListBox7->setToolTip("Select Style");
    ListBox7->setFixedWidth(220);
    ListBox7->addItems(styleNames());
    body->addWidget(ListBox7);

    auto* form = new QGridLayout;
    body->addLayout(form, 1);
    int row = 0;
    auto addPath = [&](QLabel*& label, const QString& labelName, const QString& text, PathEdit*& edit,
                       const QString& editName, const QString& hint) {
        label = makeLabel(labelName, text, nullptr);
        edit = new PathEdit;
        edit->setObjectName(editName);
        label->setBuddy(edit);  // the caption names the field for screen readers
        if (!hint.isEmpty()) edit->setToolTip(hint);
        form->addWidget(label, row++, 0, 1, 2);
        form->addWidget(edit, row++, 0, 1, 2);
    };
    addPath(Label9, "Label9", "Location of Lumaret (Double Click to Find)", Edit1, "Edit1",
            "Double Click to locate Lumaret to share Photos");
    addPath(Label10, "Label10", "Location of Kestrova (Double Click to Find)", Edit2, "Edit2", {});
    addPath(Label11, "Label11", "Location of Dunmorel Scheduler (Double Click to Find)", Edit3,
            "Edit3", {});
    addPath(Label18, "Label18", "Location of Dunmorel Contacts (Double Click to Find)", Edit5,
            "Edit5", {});

    auto makeCheck = [](const QString& name, const QString& text) {
        auto* c = new QCheckBox(text);
        c->setObjectName(name);
        return c;
    };
    CHKLMUSE = makeCheck("CHKLMUSE", "Use Lumaret");
    CHKUSEKS = makeCheck("CHKUSEKS", "Use Kestrova");
    CHKUSEDM = makeCheck("CHKUSEDM", "Use Dunmorel Scheduler");
    CHKUSEDM2 = makeCheck("CHKUSEDM2", "Use Dunmorel Contacts");
    form->addWidget(CHKLMUSE, row, 0);
    form->addWidget(CHKUSEKS, row++, 1);
    form->addWidget(CHKUSEDM, row, 0);
    form->addWidget(CHKUSEDM2, row++, 1);

    Label38 = makeLabel("Label38", "Enter User Name Visible to other Users", nullptr);
    Edit6 = new QLineEdit;
    Edit6->setObjectName("Edit6");
    Label38->setBuddy(Edit6);
    Edit6->setToolTip("Enter Name you want to be Displayed to other Users on the LAN");
    form->addWidget(Label38, row++, 0, 1, 2);
    form->addWidget(Edit6, row++, 0, 1, 2);

    Label45 = makeLabel("Label45", "Select Number of EMails to Read on Receive:", nullptr);
    SpinBox1 = new QSpinBox;
    SpinBox1->setObjectName("SpinBox1");
    Label45->setBuddy(SpinBox1);
    SpinBox1->setRange(0, 1000);
    SpinBox1->setValue(10);
    SpinBox1->setToolTip("Select Number of EMails to Read from Last EMail Backwards.");
    form->addWidget(Label45, row, 0);
    form->addWidget(SpinBox1, row++, 1);

    Label48 = makeLabel("Label48", "Click Field Below to Set Schedule Item Colors", nullptr);
    form->addWidget(Label48, row++, 0, 1, 2);
    auto makeColour = [](const QString& name, const QString& text) {
        auto* e = new ColourEdit;
        e->setObjectName(name);
        e->setText(text);
        e->setAccessibleName(text);
        return e;
    };
    Edit36 = makeColour("Edit36", "Schedule Title Background Color");
    Edit37 = makeColour("Edit37", "Schedule Title Font Color");
    Edit38 = makeColour("Edit38", "Schedule Item Background Color");
    Edit39 = makeColour("Edit39", "Schedule Item Font Color");
    form->addWidget(Edit36, row, 0);
    form->addWidget(Edit37, row++, 1);
    form->addWidget(Edit38, row, 0);
    form->addWidget(Edit39, row++, 1);
    form->setRowStretch(row, 1);
}

void TQuillon1::connectHandlers() {
    auto on = [this](QPushButton* b, void (TQuillon1::*handler)()) {
        connect(b, &QPushButton::clicked, this, guarded([this, handler] { (this->*handler)(); }));
    };
    on(TGoogleBtn, &TQuillon1::TGoogleBtnClick);
    on(TFlickr, &TQuillon1::TFlickrClick);
    on(TLnkedInbtn, &TQuillon1::TLnkedInbtnClick);
    on(TFaceBookBtn, &TQuillon1::TFaceBookBtnClick);
    on(ImgurBtn, &TQuillon1::ImgurBtnClick);
    on(TUTubeBtn, &TQuillon1::TYouTubeBtnClick);
    on(TGooglePBtn, &TQuillon1::TGooglePBtnClick);
    on(TLivePBtn, &TQuillon1::TLivePBtnClick);
    on(CornerButton4, &TQuillon1::TLivePBtnClick);
    on(TConGogBtn, &TQuillon1::TConGogBtnClick);
    on(TConLivBtn, &TQuillon1::TConLivBtnClick);
    for (QPushButton* help : {THelpBtn, THelpBtn2, THelpBtn3, THelpBtn4, EMHelpBtn})
        on(help, &TQuillon1::THelpBtnClick);

    on(TSaveOBtn, &TQuillon1::TSaveOBtnClick);
    connectTethering();

    // Photos and media.
    on(POpenBtn, &TQuillon1::POpenBtnClick);
    on(PDeleteBtn, &TQuillon1::PDeleteBtnClick);
    connect(ListBox1, &RowList::itemClicked, this, guarded([this] { PhotoItemClick(ListBox1, "S"); }));
    connect(ListBox2, &RowList::itemClicked, this, guarded([this] { PhotoItemClick(ListBox2, "R"); }));
    connect(ListBox1, &RowList::focusEntered, this, [this] { FOCUSTAB1 = "ListBox1"; });
    connect(ListBox2, &RowList::focusEntered, this, [this] { FOCUSTAB1 = "ListBox2"; });
    connect(ListBox2, &RowList::listClicked, this, [this] { FOCUSTAB1 = "ListBox2"; });
    connect(ListBox3, &RowList::listClicked, this, guarded([this] { ListBox3Click(); }));
    on(MOpenBtn, &TQuillon1::MOpenBtnClick);
    on(MDeleteBtn, &TQuillon1::MDeleteBtnClick);
    connect(PlayBtn, &QPushButton::clicked, this, guarded([this] { MediaPlayer1->play(); }));
    connect(StopBtn, &QPushButton::clicked, this, guarded([this] { MediaPlayer1->stop(); }));
    // Only the user's moves of the position slider seek; the clock moves it without seeking.
    connect(TrackBar1, &QAbstractSlider::actionTriggered, this,
            guarded([this] { MediaPlayer1->setPosition(TrackBar1->sliderPosition()); }));
    connect(TrackBar2, &QAbstractSlider::valueChanged, this,
            guarded([this](int v) { MediaPlayer1->setVolume(1.0 - v / 1000.0); }));
    connect(MediaPlayer1, &MediaPlayer::durationChanged, this,
            [this](qint64 ms) { TrackBar1->setRange(0, int(qMin<qint64>(ms, INT_MAX))); });
    connect(Timer1, &QTimer::timeout, this, guarded([this] { Timer1Timer(); }));

    // Calendar and contacts.
    for (RowList* list : {ListBox5, ListBox6}) {
        connect(list, &RowList::rowSelectionChanged, this, guarded([this, list] { CalendarRowChange(list); }));
        connect(list, &RowList::itemClicked, this,
                guarded([this, list](int row) { CalendarItemClick(list, row); }));
    }
    connect(ListBox5, &RowList::focusEntered, this, [this] { FOCUSTAB3 = "ListBox5"; });
    connect(ListBox6, &RowList::focusEntered, this, [this] { FOCUSTAB3 = "ListBox6"; });
    connect(ListBox8, &RowList::focusEntered, this, [this] { FOCUSTAB3 = "ListBox8"; });
    connect(ListBox9, &RowList::focusEntered, this, [this] { FOCUSTAB3 = "ListBox9"; });
    on(TDeltBtn, &TQuillon1::TDeltBtnClick);
    for (RowList* list : {ListBox8, ListBox9})
        connect(list, &RowList::itemClicked, this, guarded([this, list] { ContactItemClick(list); }));
    on(TConDelBtn, &TQuillon1::TConDelBtnClick);
    on(EMSetupBtn, &TQuillon1::EMSetupBtnClick);
    connectMailPanel();
    connect(CMBEMADDR, &QComboBox::currentIndexChanged, this, guarded([this] { CMBEMADDRChange(); }));
    connect(TabControl1, &QTabWidget::currentChanged, this, guarded([this] { TabControl1Change(); }));
    for (PathEdit* edit : {Edit1, Edit2, Edit3, Edit5}) {
        connect(edit, &PathEdit::keyDown, this, guarded([this] { PathEditKeyDown(); }));
        connect(edit, &PathEdit::doubleClicked, this, guarded([this, edit] { PathEditDblClick(edit); }));
    }
    connect(ListBox7, &QListWidget::itemClicked, this,
            guarded([this](QListWidgetItem* item) { ListBox7ItemClick(item); }));
    for (ColourEdit* edit : {Edit36, Edit37, Edit38, Edit39})
        connect(edit, &ColourEdit::clicked, this, guarded([this, edit] { ColourEditClick(edit); }));
}

// --- creation, first show, close -----------------------------------------------------------------

void TQuillon1::FormCreate() {
    MAC_FLG = true;
    ROOTPATH = QDir::currentPath();
    STARTPATH = ROOTPATH;
    FILE_DELIM = "/";
    FILE_DELIM2 = '/';
    // The style files lie in the application bundle on the Mac, beside the program elsewhere.
    const QString bundleStyles = "/Applications/Quillon.app/Contents/MacOS/Styles/";
    STYLE_PATH = QDir(bundleStyles).exists() ? bundleStyles
                                             : QCoreApplication::applicationDirPath() + "/Styles/";
    // Tile icons are .icns where that format can be read, .png otherwise; they are taken from the
    // working folder's Bmps when it holds them, else from the Bmps installed beside the program.
    ICON_TYPE = QImageReader::supportedImageFormats().contains("icns") ? ".icns" : ".png";
    BMP_PATH = tileIconFolder(ROOTPATH, QCoreApplication::applicationDirPath(), ICON_TYPE);
    STARTPATH = homeFolderOf(ROOTPATH);

    const QString downloads = STARTPATH + "Downloads" + FILE_DELIM;
    LUMARET_PATH = downloads + "Corvella.cds";
    KESTROVA_PATH = downloads + "Tessamor.cds";
    KESTROVA2_PATH = downloads + "TessamorDtl.cds";
    DUNMOREL_PATH = downloads + "Quenloft.cds";
    DUNMOREL_PATH2 = downloads + "Quenloft2.cds";
    DUNMOREL_PATH3 = downloads + "Marrowby.cds";
    DUNMOREL_PATH4 = downloads + "Marrowby2.cds";

    for (QLabel* l : {Label26, Label27, Label28, Label29, Label30, Label31, Label32, Label33,
                      Label34, Label35, Label36, Label37})
        l->clear();

    WIN_TOP = 200;
    WIN_LEFT = 200;
    WIN_HEIGHT = 670;
    WIN_WIDTH = 1000;
    STYLE_NAME = "Air.Style";
    LOCAL_USER.clear();
    FOCUSTAB1.clear();
    FOCUSTAB3.clear();
    FOCUSTAB4.clear();
    CONNECTN_FLG = false;
    FROM_WIN = "M";
    NUMEMAIL_READ = 12;
    SpinBox1->setValue(12);
    USEGMAIL_FLG = false;

    // A file that cannot be read is reported and its data set left closed, so the damaged file is
    // never written over; the rest of the creation goes on.
    runGuarded([this] { OpenPhotoHistory(); });
    LoadOptions();
    runGuarded([this] { OpenMediaHistory(); });
    runGuarded([this] { OpenCalendarHistory(); });
    runGuarded([this] { OpenContactHistory(); });
    runGuarded([this] { InitPasswordTables(); });
    runGuarded([this] { OpenMailAccounts(); });
    runGuarded([this] { OpenAddressBook(); });

    FRMGOGLIVCLDR_FLG = "G";
    WKCONNECTED_FLG = false;
    PICTFILENAME.clear();
    CANCEL_FLG = false;
    EMAIL_MODE = "R";

    // Every run starts without stored Google tokens: the file and what the secret store keeps for it.
    const QString googleIni = ROOTPATH + FILE_DELIM + "google.ini";
    try {
        TokenStore::removeFile(googleIni);
    } catch (const std::exception&) {
        // A file that cannot be deleted is left; nothing is reported.
    }
}

void TQuillon1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!shown_) {
        shown_ = true;
        runGuarded([this] { FormShow(); });
    }
}

void TQuillon1::FormShow() {
    Label14->hide();
    Label15->hide();
    Label16->hide();
    TabControl1->setCurrentWidget(TabPhotos);
    // Lay the panels out at once (resizing the window for it would let it grow every run); the
    // pages not in front follow when they come up.
    ArrangeSplits();
    ArrangeDetailPanels();
    ArrangeContactPanels();
    StartTethering();
    ArrangeContactPanels();
    TabControl1->setCurrentWidget(TabPhotos);
}

void TQuillon1::closeEvent(QCloseEvent* event) {
    // Not while the mail headers are being listed: the listing still uses the window.
    if (receiving_) {
        event->ignore();
        return;
    }
    // Closing is always allowed; a failure to store the bounds is shown, not kept.
    runGuarded([this] { FormCloseQuery(); });
    event->accept();
    CloseDataSets();
}

void TQuillon1::FormCloseQuery() {
    if (!ClientDataSet4->active()) return;  // Options.cds could not be read at start-up
    if (ClientDataSet4->state() != DataSetState::Insert) ClientDataSet4->edit();
    const QRect g = geometry();
    WIN_LEFT = g.left();
    WIN_TOP = g.top();
    WIN_HEIGHT = g.height();
    WIN_WIDTH = g.width();
    ClientDataSet4->fields(6).setAsInteger(WIN_LEFT);
    ClientDataSet4->fields(7).setAsInteger(WIN_TOP);
    ClientDataSet4->fields(8).setAsInteger(WIN_HEIGHT);
    ClientDataSet4->fields(9).setAsInteger(WIN_WIDTH);
    ClientDataSet4->post();
    ClientDataSet4->saveToFile();
}

void TQuillon1::CloseDataSets() {
    if (closed_) return;
    closed_ = true;
    for (ClientDataSet* ds : {ClientDataSet1, ClientDataSet2, ClientDataSet3, ClientDataSet4,
                              ClientDataSet5, ClientDataSet6, ClientDataSet8}) {
        if (ds->active()) runGuarded([ds] { ds->close(); });
    }
    // The mail accounts refer to stored passwords: only the owner may read the file.
    const QString mailAccounts = ClientDataSet6->fileName();
    if (!mailAccounts.isEmpty() && QFile::exists(mailAccounts))
        QFile::setPermissions(mailAccounts, QFile::ReadOwner | QFile::WriteOwner);
}

// --- shared functions ------------------------------------------------------------------------------

QString TQuillon1::FlopDate(const QDateTime& when) const { return flopDate(when); }
QString TQuillon1::UnFlopDate(const QString& key) const { return unFlopDate(key); }
int TQuillon1::InStrRev(const QString& s, QChar c) const { return inStrRev(s, c); }
QString TQuillon1::BatchFileName(const QString& path) const { return batchFileName(path); }

// --- window and help buttons ---------------------------------------------------------------------

void TQuillon1::TGoogleBtnClick() { showModalFrom(PrmptGoogle1, this); }
void TQuillon1::TFlickrClick() { showModalFrom(Prmptflickr1, this); }
void TQuillon1::TLnkedInbtnClick() { showModeless(PrmptLinkdIn1); }
void TQuillon1::TFaceBookBtnClick() { showModeless(PrmptFacebk1); }
void TQuillon1::ImgurBtnClick() { showModeless(PrmptImgur1); }
void TQuillon1::TYouTubeBtnClick() { showModalFrom(PrmptUTube1, this); }
void TQuillon1::TGooglePBtnClick() { showModalFrom(PrmptGCalndr1, this); }
void TQuillon1::TLivePBtnClick() { showModalFrom(PrmptLivCalndr1, this); }
void TQuillon1::TConGogBtnClick() { showModalFrom(PrmptGCont1, this); }
void TQuillon1::TConLivBtnClick() { showModalFrom(PrmptLiveCon1, this); }

void TQuillon1::THelpBtnClick() {
    FROM_WIN = "M";
    showModeless(HelpWin1);
}
