// The Flickr window: its controls, the connection, the sets, the photostream and the photo editor.
// The transfers are in PrmptflickrTransfers.cpp.
#include "sharing/Prmptflickr.h"

#include "platform/core/BlockingWait.h"
#include "platform/ui/Caption.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ErrorGuard.h"
#include "platform/ui/ItemListView.h"
#include "platform/ui/PlainText.h"
#include "platform/ui/WebImage.h"
#include "platform/ui/WindowShow.h"
#include "sharing/CloudWindow.h"
#include "shell/HelpWin.h"
#include "shell/QuillonM.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using namespace quillon;

// Lets a FlickrPhotoPtr be held in a QVariant: AddStreamItem stores each photostream photo as its
// combo entry's data, and streamPhoto reads it back with value<FlickrPhotoPtr>().
Q_DECLARE_METATYPE(quillon::FlickrPhotoPtr)

TPrmptflickr1* Prmptflickr1 = nullptr;

// Object names, not pointers, of the controls handed to ConnectionToggle; each must match a name
// given through button(), edit() or named() in the constructor, or that control is not among them.
const QStringList TPrmptflickr1::kWorkingControls = {
    "MakeSetBtn", "DeletSetBtn", "DeltSetBtn", "UpLoadFldrBtn", "LumaretAlbBtn", "KestrovaAlbsBtn",
    "GetSetBtn",  "MakeStreamBtn", "POpenBtn", "SavePhotoBtn", "DeletePhotBtn", "TagsBtn",
    "DeleteTagBtn", "AddPhotSetBtn", "EdtAlbTitle", "EdtAlbDesc", "Edit1", "Edit2", "Edit3"};

// Coordinates use the system locale with up to 15 significant digits, so latitude 48.8566 and
// longitude 2.3522 read "48.8566 2.3522" in an English locale and "48,8566 2,3522" where the comma
// is the decimal sign; tags {"sea","sun"} become "sea;sun".
QStringList flickrPhotoRowTexts(const FlickrPhoto& photo) {
    const QLocale locale = QLocale::system();
    const auto number = [&](double v) { return locale.toString(v, 'g', 15); };
    return {photo.title, photo.description, number(photo.latitude) + " " + number(photo.longitude),
            photo.tags.join(';')};
}

namespace {

// Sets the object name and returns the same pointer with its own type, so a widget can be made,
// named and stored in one expression.
template <class W>
W* named(W* w, const QString& name) {
    w->setObjectName(name);
    return w;
}

// Makes a push button and gives it the object name that kWorkingControls and ConnectionToggle know
// it by.
QPushButton* button(const QString& name, const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

// A small picture button (the window's image buttons); `tip` says what it does, `spoken` names it
// for screen readers.
QToolButton* imageButton(const QString& name, QStyle::StandardPixmap icon, const QString& text,
                         const QString& tip, const QString& spoken, QWidget* parent) {
    // Named like the other controls, so the picture buttons can be listed in kWorkingControls too.
    auto* b = named(new QToolButton(parent), name);
    b->setAccessibleName(spoken);
    // SP_CustomBase marks "no standard icon": the button then shows `text` instead, as the "+" and
    // minus-sign tag buttons do.
    if (icon != QStyle::SP_CustomBase) b->setIcon(parent->style()->standardIcon(icon));
    else b->setText(text);
    b->setToolTip(tip);
    b->setAutoRaise(false);
    // Fixed size, so a text button such as "+" is as large as the icon buttons beside it.
    b->setFixedSize(26, 24);
    return b;
}

QLineEdit* edit(const QString& name, QWidget* parent, const QString& text = {}) {
    return named(new QLineEdit(text, parent), name);
}

// Removes a row with nothing selected afterwards (no neighbour row gets selected and loaded).
void removeRowUnselected(ItemListView* list, int row) {
    // Clearing the current row first means the removal cannot make a neighbour current and so
    // cannot run the selection handler's requests for that row.
    list->setCurrentRow(-1);
    list->removeRow(row);
}

}  // namespace

TPrmptflickr1::TPrmptflickr1(QWidget* parent) : QDialog(parent) {
    setObjectName("Prmptflickr1");
    setWindowTitle(QStringLiteral("Share Photos with flickr"));
    resize(737, 487);

    // The shared frame supplies the Connect button, the status label, the clock label and an empty
    // content widget that the panels below fill.
    const CloudWindowFrame frame = buildCloudWindowFrame(this, "ConnectBtn", false, "Panel1", "Label11", "Label10");
    ConnectBtn = frame.connectButton;
    Label11 = frame.message;
    Label10 = frame.clock;

    // Tool bar: Connect, the three uploads, and Help at the right.
    auto* tools = static_cast<QHBoxLayout*>(ConnectBtn->parentWidget()->layout());
    // All three upload buttons and Help share the frame's tool-bar widget as parent, so they sit
    // in the same layout as Connect.
    UpLoadFldrBtn = button("UpLoadFldrBtn", "Upload Folder", ConnectBtn->parentWidget());
    LumaretAlbBtn = button("LumaretAlbBtn", "Lumaret Albums", ConnectBtn->parentWidget());
    KestrovaAlbsBtn = button("KestrovaAlbsBtn", "Kestrova Albums", ConnectBtn->parentWidget());
    THelpBtn = button("THelpBtn", "Help", ConnectBtn->parentWidget());
    // Insert positions 1 to 3 keep the uploads directly after Connect; Help is appended, so it
    // stays last whatever else the frame put there.
    tools->insertWidget(1, UpLoadFldrBtn);
    tools->insertWidget(2, LumaretAlbBtn);
    tools->insertWidget(3, KestrovaAlbsBtn);
    tools->addWidget(THelpBtn);

    Splitter1 = new QSplitter(Qt::Horizontal, frame.content);
    Splitter1->setObjectName("Splitter1");
    auto* contentLayout = new QVBoxLayout(frame.content);
    contentLayout->setContentsMargins(4, 0, 4, 0);
    contentLayout->addWidget(Splitter1);

    // Left panel: the sets, the set editor and the photostream.
    auto* left = new QWidget(Splitter1);
    left->setObjectName("Panel3");
    ListVewSets = named(new ItemListView(left), "ListVewSets");
    ListVewSets->setColumns({{"Title", 150}, {"Description", 190}});
    ListVewSets->setAccessibleName("Sets");
    EdtAlbTitle = edit("EdtAlbTitle", left, "New Set Title");
    EdtAlbDesc = edit("EdtAlbDesc", left);
    CMBSTREAM = named(new QComboBox(left), "CMBSTREAM");
    CMBSTREAM->setAccessibleName("Photostream");
    CMBSTREAM->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    CMBSTREAM->setMinimumContentsLength(10);
    MakeStreamBtn = imageButton("MakeStreamBtn", QStyle::SP_ArrowUp, {}, "Upload a picture to the photostream", "Upload to photostream", left);
    DeletSetBtn = imageButton("DeletSetBtn", QStyle::SP_TrashIcon, {}, "Delete the photo from the photostream", "Delete from photostream", left);
    AddPhotSetBtn = imageButton("AddPhotSetBtn", QStyle::SP_ArrowRight, {}, "Add the photo to the selected set", "Add photo to set", left);
    MakeSetBtn = button("MakeSetBtn", "Make Set", left);
    DeltSetBtn = button("DeltSetBtn", "Delete Set", left);
    GetSetBtn = button("GetSetBtn", "Get Set", left);

    auto* setEditor = new QFormLayout;
    setEditor->setContentsMargins(0, 0, 0, 0);
    setEditor->addRow(QStringLiteral("Title:"), EdtAlbTitle);
    setEditor->addRow(QStringLiteral("Description:"), EdtAlbDesc);
    auto* stream = new QHBoxLayout;
    stream->setSpacing(3);
    stream->addWidget(CMBSTREAM, 1);
    stream->addWidget(MakeStreamBtn);
    stream->addWidget(DeletSetBtn);
    stream->addWidget(AddPhotSetBtn);
    setEditor->addRow(QStringLiteral("Stream:"), stream);
    auto* setButtons = new QHBoxLayout;
    setButtons->addWidget(MakeSetBtn);
    setButtons->addWidget(DeltSetBtn);
    setButtons->addWidget(GetSetBtn);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 4, 4, 4);
    leftLayout->addWidget(ListVewSets, 1);
    leftLayout->addLayout(setEditor);
    leftLayout->addLayout(setButtons);

    // Right panel: the photos of the selected set and the photo editor.
    Panel4 = new QWidget(Splitter1);
    Panel4->setObjectName("Panel4");
    ListVewPhots = named(new ItemListView(Panel4), "ListVewPhots");
    ListVewPhots->setColumns({{"FileName", 90}, {"Description", 110}, {"Location", 60}, {"Tags", 80}});
    ListVewPhots->setAccessibleName("Photos");
    Edit1 = edit("Edit1", Panel4);
    Edit2 = edit("Edit2", Panel4);
    Edit3 = edit("Edit3", Panel4);
    ListBox1 = named(new QListWidget(Panel4), "ListBox1");
    ListBox1->setFixedHeight(64);
    TagsBtn = imageButton("TagsBtn", QStyle::SP_CustomBase, "+", "Add a tag", "Add tag", Panel4);
    DeleteTagBtn = imageButton("DeleteTagBtn", QStyle::SP_CustomBase, QString(QChar(0x2212)), "Delete the selected tag", "Delete tag", Panel4);
    WebImage1 = named(new WebImage(Panel4), "WebImage1");
    WebImage1->setFixedSize(50, 50);
    WebImage1->setAccessibleName("Photo");
    POpenBtn = button("POpenBtn", "Open/UpLoad", Panel4);
    SavePhotoBtn = button("SavePhotoBtn", "DownLoad", Panel4);
    DeletePhotBtn = button("DeletePhotBtn", "Delete", Panel4);
    UpdPhotBtn = button("UpdPhotBtn", "UpDate", Panel4);
    Memo1 = named(new QPlainTextEdit(Panel4), "Memo1");
    Memo1->setReadOnly(true);
    Memo1->setFixedHeight(58);
    Memo1->setAccessibleName("Messages");

    auto* photoEditor = new QGridLayout;
    photoEditor->setContentsMargins(0, 0, 0, 0);
    photoEditor->setVerticalSpacing(3);
    photoEditor->addWidget(captionOf(QStringLiteral("Image Title:"), Edit1), 0, 0);
    photoEditor->addWidget(Edit1, 0, 1, 1, 2);
    photoEditor->addWidget(captionOf(QStringLiteral("Description:"), Edit2), 1, 0);
    photoEditor->addWidget(Edit2, 1, 1, 1, 2);
    photoEditor->addWidget(captionOf(QStringLiteral("Location:"), Edit3), 2, 0);
    photoEditor->addWidget(Edit3, 2, 1, 1, 2);
    photoEditor->addWidget(captionOf(QStringLiteral("Tags:"), ListBox1), 3, 0, Qt::AlignTop);
    auto* tagRow = new QHBoxLayout;
    tagRow->setSpacing(4);
    tagRow->addWidget(ListBox1, 1);
    auto* tagButtons = new QVBoxLayout;
    tagButtons->setSpacing(2);
    tagButtons->addWidget(TagsBtn);
    tagButtons->addWidget(DeleteTagBtn);
    tagButtons->addStretch();
    tagRow->addLayout(tagButtons);
    tagRow->addWidget(WebImage1, 0, Qt::AlignTop);
    photoEditor->addLayout(tagRow, 3, 1, 1, 2);
    photoEditor->setColumnStretch(1, 1);
    auto* photoButtons = new QHBoxLayout;
    photoButtons->addWidget(POpenBtn);
    photoButtons->addWidget(SavePhotoBtn);
    photoButtons->addWidget(DeletePhotBtn);
    photoButtons->addWidget(UpdPhotBtn);
    auto* rightLayout = new QVBoxLayout(Panel4);
    rightLayout->setContentsMargins(4, 4, 0, 4);
    rightLayout->addWidget(ListVewPhots, 1);
    rightLayout->addLayout(photoEditor);
    rightLayout->addLayout(photoButtons);
    rightLayout->addWidget(Memo1);

    Splitter1->addWidget(left);
    Splitter1->addWidget(Panel4);
    // Starting widths of the sets panel and the photos panel; with collapsing off, neither panel
    // can be dragged down to nothing.
    Splitter1->setSizes({369, 360});
    Splitter1->setChildrenCollapsible(false);

    usePlainText(this);
    setMessageLabel(this, Label11);

    // The service is a child of the dialog, so Qt deletes it with the window; the callback port
    // comes from the "flickr" settings, 8887 when none is stored.
    Flickr1 = new FlickrService(this);
    Flickr1->setCallback(callbackPortSetting("flickr", "callback_port", 8887), false);
    Geocoder1 = std::make_unique<Geocoder>();
    attachClient(*Flickr1, this);
    // Wrapped in guarded, so whatever the token handler throws stays inside it and does not escape
    // into Qt's signal dispatch.
    connect(Flickr1, &CloudService::receivedAccessToken, this, guarded([this] { Flickr1ReceivedAccessToken(); }));

    // Each handler starts with an empty status line: what an earlier one reported is gone.
    const auto handler = [this](void (TPrmptflickr1::*h)()) {
        // Wraps a member handler so that the status label is emptied (StatusReset::Everything)
        // before the handler runs.
        return handlerStartingAfresh(Label11, StatusReset::Everything, [this, h] { (this->*h)(); });
    };
    const auto onClick = [this, handler](QAbstractButton* b, void (TPrmptflickr1::*h)()) {
        // Every button click goes through `handler`, so each one starts with a cleared status
        // line.
        connect(b, &QAbstractButton::clicked, this, handler(h));
    };
    onClick(ConnectBtn, &TPrmptflickr1::ConnectBtnClick);
    onClick(UpLoadFldrBtn, &TPrmptflickr1::UpLoadFldrBtnClick);
    onClick(LumaretAlbBtn, &TPrmptflickr1::LumaretAlbBtnClick);
    onClick(KestrovaAlbsBtn, &TPrmptflickr1::KestrovaAlbsBtnClick);
    onClick(THelpBtn, &TPrmptflickr1::THelpBtnClick);
    onClick(MakeStreamBtn, &TPrmptflickr1::MakeStreamBtnClick);
    onClick(DeletSetBtn, &TPrmptflickr1::DeletSetBtnClick);
    onClick(AddPhotSetBtn, &TPrmptflickr1::AddPhotSetBtnClick);
    onClick(MakeSetBtn, &TPrmptflickr1::MakeSetBtnClick);
    onClick(DeltSetBtn, &TPrmptflickr1::DeltSetBtnClick);
    onClick(GetSetBtn, &TPrmptflickr1::GetSetBtnClick);
    onClick(TagsBtn, &TPrmptflickr1::TagsBtnClick);
    onClick(DeleteTagBtn, &TPrmptflickr1::DeleteTagBtnClick);
    onClick(POpenBtn, &TPrmptflickr1::POpenBtnClick);
    onClick(SavePhotoBtn, &TPrmptflickr1::SavePhotoBtnClick);
    onClick(DeletePhotBtn, &TPrmptflickr1::DeletePhotBtnClick);
    onClick(UpdPhotBtn, &TPrmptflickr1::UpdPhotBtnClick);
    // Selection changes go through the same wrapper as clicks, so choosing a set or a photo also
    // clears the status line.
    connect(ListVewSets, &ItemListView::currentRowChanged, this, handler(&TPrmptflickr1::ListVewSetsClick));
    connect(ListVewPhots, &ItemListView::currentRowChanged, this, handler(&TPrmptflickr1::ListVewPhotsClick));

    // FormCreate
    ConnectPlan plan;
    // The tokens are kept in flickr.ini in the working folder; Flickr1ReceivedAccessToken writes
    // them there with saveTokens.
    plan.steps.tokenFile = workingFolderFile("flickr.ini");
    plan.whenConnected = [this] {
        // The account the stored tokens belong to, so that history rows name it.
        GetAccountInfo();
        LoadSetsAndStream();
    };
    // The toggle owns the connected flag, the Connect caption and the enabled state of
    // kWorkingControls; OnClose::WhenCaptionDisconnect sets the sign-out rule FormClose relies on.
    Connection = std::make_unique<ConnectionToggle>(this, Flickr1, ConnectBtn, kWorkingControls, plan,
                                                    ConnectionToggle::OnClose::WhenCaptionDisconnect);
    WKFILTER.clear();
    // The window opens disconnected, with the working controls in their disconnected state, until
    // a connect succeeds.
    Connection->setConnected(false);
}

TPrmptflickr1::~TPrmptflickr1() = default;

// The toggle holds the only copy of the connected state; this class keeps no flag of its own.
bool TPrmptflickr1::connected() const { return Connection->connected(); }

// --- connection -------------------------------------------------------------------------------------

void TPrmptflickr1::ConnectBtnClick() { Connection->click(); }

// Order matters: the tokens are stored first, the account is read before the lists so history rows
// can name it, and only then is the window marked connected and filled; FillSets then runs a
// second time through GetSetBtnClick.
void TPrmptflickr1::Flickr1ReceivedAccessToken() {
    Flickr1->saveTokens();
    GetAccountInfo();
    Connection->setConnected(true);
    LoadSetsAndStream();
    GetSetBtnClick();
    // Tells the main window that a cloud connection is open.
    Quillon1->CONNECTN_FLG = true;
}

void TPrmptflickr1::GetAccountInfo() { Flickr1->getAccountInfo(); }

void TPrmptflickr1::FormClose() { Connection->close(); }

// Every close path (accept, reject, Escape, the title-bar close) ends in done(), so the connection
// is closed whichever way the window goes; a throw from FormClose is caught there and the dialog
// still closes.
void TPrmptflickr1::done(int result) {
    runGuarded([this] { FormClose(); });
    QDialog::done(result);
}

// Spontaneous show events come from the window system, for example on restoring a minimized
// window; only show() calls run FormShow, so restoring the window does not move it back.
void TPrmptflickr1::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) runGuarded([this] { FormShow(); });
}

// Repositions the window and enables each album-picker button only when its option is checked in
// the main window; with no main window both buttons keep their state.
void TPrmptflickr1::FormShow() {
    move(210, 10);
    if (Quillon1) {
        LumaretAlbBtn->setEnabled(Quillon1->CHKLMUSE->isChecked());
        KestrovaAlbsBtn->setEnabled(Quillon1->CHKUSEKS->isChecked());
    }
}

void TPrmptflickr1::THelpBtnClick() {
    // The main window's FROM_WIN is set before Help is shown; the help window is shown modeless
    // only when it exists.
    if (Quillon1) Quillon1->FROM_WIN = QStringLiteral("FP");
    if (HelpWin1) showModeless(HelpWin1);
}

// --- lists ------------------------------------------------------------------------------------------

void TPrmptflickr1::LoadSetsAndStream() {
    FillSets();
    FillPhotoStream();
}

// Lets a caller write `if (refused(call, what)) return;`. On success a notice from the last list
// read (a fetch that stopped early) still replaces the status text, and an empty notice leaves the
// status as it was.
bool TPrmptflickr1::refused(bool done, const QString& what) {
    if (done) {
        if (!Flickr1->notice().isEmpty()) setPlainText(Label11, Flickr1->notice());
        return false;
    }
    setPlainText(Label11, flickrRefusal(what, Flickr1->lastError()));
    return true;
}

void TPrmptflickr1::FillSets() {
    {
        // A refusal leaves the lists as they were, with Flickr's message.
        WaitTask task(QStringLiteral("Reading sets"));
        // The braces end the wait task before the lists are rebuilt, so the waiting display covers
        // only the request; on refusal both lists keep their old rows.
        if (refused(Flickr1->getSets(), QStringLiteral("Flickr refused to list the sets"))) return;
    }
    ListVewSets->clear();
    // The photos belong to the set row that was selected, which no longer exists once the set rows
    // are rebuilt.
    ListVewPhots->clear();
    for (const FlickrSetPtr& set : Flickr1->sets()) AddSetItem(set);
}

void TPrmptflickr1::FillPhotoStream() {
    {
        WaitTask task(QStringLiteral("Reading the photostream"));
        if (refused(Flickr1->getPhotoStream(), QStringLiteral("Flickr refused to list the photostream"))) return;
    }
    // The entries are rebuilt only after a successful read; a refusal leaves the old entries in
    // place.
    RefillStreamEntries();
}

void TPrmptflickr1::RefillStreamEntries() {
    CMBSTREAM->clear();
    for (const FlickrPhotoPtr& photo : Flickr1->photoStream()) AddStreamItem(photo);
    // The first entry is selected whenever there is one; with no entries the index stays -1 and
    // the two buttons keep whatever state they had.
    if (CMBSTREAM->count() > 0) CMBSTREAM->setCurrentIndex(0);
    if (CMBSTREAM->currentIndex() >= 0) {
        MakeSetBtn->setEnabled(true);
        DeletSetBtn->setEnabled(true);
    }
}

void TPrmptflickr1::AddSetItem(const FlickrSetPtr& set) {
    // The row keeps the set pointer, which currentItem<FlickrSet>() hands back when the row is
    // selected.
    ListVewSets->addRow(set, {set->title, set->description});
}

void TPrmptflickr1::AddStreamItem(const FlickrPhotoPtr& photo) {
    CMBSTREAM->addItem(photo->title, QVariant::fromValue(photo));
}

void TPrmptflickr1::AddPhotoItem(const FlickrPhotoPtr& photo) {
    ListVewPhots->addRow(photo, flickrPhotoRowTexts(*photo));
}

FlickrPhotoPtr TPrmptflickr1::streamPhoto(int index) const {
    // An empty combo reports index -1, which gives null here, so callers need only a null check.
    if (index < 0 || index >= CMBSTREAM->count()) return nullptr;
    return CMBSTREAM->itemData(index).value<FlickrPhotoPtr>();
}

// --- sets -------------------------------------------------------------------------------------------

void TPrmptflickr1::GetSetBtnClick() { FillSets(); }

void TPrmptflickr1::ListVewSetsClick() {
    ListVewPhots->clear();
    // Clearing the photos before this check means a deselected set leaves the photo list empty.
    if (ListVewSets->currentRow() < 0) return;
    for (QWidget* w : {static_cast<QWidget*>(POpenBtn), static_cast<QWidget*>(Edit1), static_cast<QWidget*>(Edit2),
                       static_cast<QWidget*>(Edit3)})
        w->setEnabled(true);
    const FlickrSetPtr set = ListVewSets->currentItem<FlickrSet>();
    if (!set) return;
    EdtAlbTitle->setText(set->title);
    EdtAlbDesc->setText(set->description);
    WaitTask task(QStringLiteral("Reading the photos of ") + set->title);
    // A refusal leaves the photo list empty while the set's title and description stay in the
    // editor.
    if (refused(Flickr1->getPhotos(*set), QStringLiteral("Flickr refused to list the photos of ") + set->title)) return;
    const QList<FlickrPhotoPtr> photos = set->photos;
    // Each photo costs three more requests (location, info, tags) whose results are not checked,
    // so a set of 10 photos makes 31 requests in all; a row shows whatever its photo holds
    // afterwards.
    for (const FlickrPhotoPtr& photo : photos) {
        Flickr1->getGeoLocation(*photo);
        Flickr1->getInfo(*photo);
        Flickr1->getTags(*photo);
        AddPhotoItem(photo);
    }
}

void TPrmptflickr1::MakeSetBtnClick() {
    if (CMBSTREAM->count() == 0) return;
    // A set is created with a primary photo, taken from the selected photostream entry; without
    // one the user is asked to pick or upload a photo.
    const FlickrPhotoPtr primary = streamPhoto(CMBSTREAM->currentIndex());
    if (!primary) {
        Dialogs::instance().information(this, QStringLiteral("Please select / upload a photo from / to the photostream"));
        return;
    }
    WaitTask task(QStringLiteral("Creating the set ") + EdtAlbTitle->text());
    const FlickrSetPtr set = Flickr1->createSet(EdtAlbTitle->text(), EdtAlbDesc->text(), primary->id);
    if (refused(set != nullptr, QStringLiteral("Flickr refused to make the set ") + EdtAlbTitle->text())) return;
    // The new set is appended as a row without re-reading the sets.
    AddSetItem(set);
}

void TPrmptflickr1::DeltSetBtnClick() {
    const int row = ListVewSets->currentRow();
    if (row < 0) return;
    // Nothing happens until the user answers Yes.
    if (Dialogs::instance().ask(this, AskKind::ConfirmYesNo, QStringLiteral("Delete selected set ?")) != Answer::Yes)
        return;
    const FlickrSetPtr set = ListVewSets->currentItem<FlickrSet>();
    {
        WaitTask task(QStringLiteral("Deleting the set"));
        // The row is removed only when the set was found and Flickr accepted the deletion; on
        // refusal the row stays and the status shows Flickr's message.
        if (set && !refused(Flickr1->removeSet(set->id), QStringLiteral("Flickr refused to delete the set ") + set->title))
            removeRowUnselected(ListVewSets, row);
    }
    // Runs whether or not the deletion succeeded, so the photo list and the upload button are
    // reset either way.
    ListVewPhots->clear();
    POpenBtn->setEnabled(false);
}

// --- photostream ------------------------------------------------------------------------------------

void TPrmptflickr1::MakeStreamBtnClick() {
    const std::optional<QString> file =
        Dialogs::instance().openFile(this, pictureRequest(QStringLiteral("UpLoad Photo to flickr PhotoStream")));
    // A cancelled dialog or an empty name ends the upload with no request.
    if (!file || file->isEmpty()) return;
    // Kept so the history can record the file last opened.
    OpenDialog1FileName = *file;
    WaitTask task(QStringLiteral("Uploading ") + QFileInfo(*file).fileName());
    const FlickrPhotoPtr photo = Flickr1->uploadPhotoToStream(*file, {}, {});
    if (refused(photo != nullptr, QStringLiteral("Flickr refused the upload of ") + QFileInfo(*file).fileName())) return;
    AddStreamItem(photo);
    // The uploaded photo is appended and selected at the end of the entries instead of at its
    // place in the photostream's order.
    CMBSTREAM->setCurrentIndex(CMBSTREAM->count() - 1);
}

void TPrmptflickr1::DeletSetBtnClick() {
    const FlickrPhotoPtr photo = streamPhoto(CMBSTREAM->currentIndex());
    if (!photo) return;
    if (Dialogs::instance().ask(this, AskKind::ConfirmYesNo, QStringLiteral("Delete selected photo from photostream ?")) !=
        Answer::Yes)
        return;
    {
        WaitTask task(QStringLiteral("Deleting the photo"));
        // The entries are rebuilt from the photostream the client keeps, which no longer holds it.
        if (!refused(Flickr1->removePhoto(photo->id), QStringLiteral("Flickr refused to delete the photo ") + photo->title))
            RefillStreamEntries();
    }
    // The sets are read again after the photostream changes, since Flickr drops a set that has
    // lost its last photo.
    MakeSetBtn->setEnabled(false);
    FillSets();
}

void TPrmptflickr1::AddPhotSetBtnClick() {
    const FlickrSetPtr set = ListVewSets->currentItem<FlickrSet>();
    if (!set) return;
    // The selected entry's own photo (after a picker upload the entries no longer follow the
    // photostream's order).
    const FlickrPhotoPtr photo = streamPhoto(CMBSTREAM->currentIndex());
    if (!photo) return;
    {
        WaitTask task(QStringLiteral("Adding the photo to ") + set->title);
        // The result is not checked beyond the status message: the set's photos are read again
        // below either way, so the list shows the set as Flickr has it.
        refused(Flickr1->addPhoto(*set, photo), QStringLiteral("Flickr refused to add the photo to ") + set->title);
    }
    ListVewSetsClick();
}

// --- photos -----------------------------------------------------------------------------------------

void TPrmptflickr1::ListVewPhotsClick() {
    // The comments and the preview are emptied first, so a deselection or a failed read leaves
    // neither showing the previous photo.
    Memo1->clear();
    WebImage1->setUrl({});
    const FlickrPhotoPtr photo = ListVewPhots->currentItem<FlickrPhoto>();
    if (!photo) return;
    WaitTask task(QStringLiteral("Reading the photo ") + photo->title);
    // The preview uses the last entry of the sizes Flickr returned, only when the read succeeded
    // and gave at least one size.
    if (Flickr1->getSizes(*photo) && !photo->sizes.isEmpty()) WebImage1->setUrl(photo->sizes.last().source);
    // After the first selection the preview is 60 by 60 instead of the 50 by 50 set in the
    // constructor.
    WebImage1->setFixedSize(60, 60);
    Edit1->setText(photo->title);
    Edit2->setText(photo->description);
    ListBox1->clear();
    // The tag list is replaced only from a successful read; after a failure it stays empty.
    if (Flickr1->getTags(*photo)) ListBox1->addItems(photo->tags);
    if (Flickr1->getComments(*photo))
        for (const FlickrComment& c : std::as_const(photo->comments)) Memo1->appendPlainText(c.author + " : " + c.text);
}

void TPrmptflickr1::TagsBtnClick() {
    const std::optional<QString> tag = Dialogs::instance().inputText(this, QStringLiteral("Add a new tag ?"), {}, {});
    // Tags are edited only in the list here; they reach Flickr through tagLines when UpDate or an
    // upload sends the editor. A cancelled or empty input adds nothing, and duplicate tags are
    // accepted.
    if (tag && !tag->isEmpty()) ListBox1->addItem(*tag);
}

void TPrmptflickr1::DeleteTagBtnClick() {
    const int row = ListBox1->currentRow();
    if (row < 0) return;
    if (Dialogs::instance().ask(this, AskKind::ConfirmYesNo, QStringLiteral("Delete selected tag ?")) != Answer::Yes) return;
    // takeItem hands the item over to the caller, so it is deleted here.
    delete ListBox1->takeItem(row);
}

FileRequest TPrmptflickr1::pictureRequest(const QString& title) {
    // The filter is also stored in WKFILTER, which later dialogs and the transfers read.
    WKFILTER = kPictureFilter;
    FileRequest request;
    request.title = title;
    request.filter = WKFILTER;
    request.filterIndex = kPictureFilterJpg;
    return request;
}

// Gives "" for an empty tag list instead of reading item 0.
QString TPrmptflickr1::firstTag() const { return ListBox1->count() > 0 ? ListBox1->item(0)->text() : QString(); }

QStringList TPrmptflickr1::tagLines() const {
    QStringList lines;
    for (int i = 0; i < ListBox1->count(); ++i) lines << ListBox1->item(i)->text();
    return lines;
}

std::optional<GeoPoint> TPrmptflickr1::lookUpLocation() {
    // An empty location edit means no location, and no geocoder request is made.
    if (Edit3->text().isEmpty()) return std::nullopt;
    WaitTask task(QStringLiteral("Looking up ") + Edit3->text());
    return Geocoder1->locate(Edit3->text());
}

// Three steps in a fixed order: meta, tags, then location. Each refusal stops the rest, and
// `place` is called only after meta and tags were accepted, so a place the geocoder does not know
// throws only once those have been sent.
void TPrmptflickr1::sendPhotoEditor(FlickrPhoto& photo, const std::function<std::optional<GeoPoint>()>& place) {
    // The in-memory photo takes the edited values before the request, so it keeps them even when
    // Flickr refuses.
    photo.title = Edit1->text();
    photo.description = Edit2->text();
    const QString what = QStringLiteral("Flickr refused to update the photo ") + photo.title;
    if (refused(Flickr1->setMeta(photo), what)) return;
    photo.tags = tagLines();
    if (refused(Flickr1->setTags(photo), what)) return;
    if (const std::optional<GeoPoint> p = place()) {
        photo.latitude = p->latitude;
        photo.longitude = p->longitude;
        refused(Flickr1->setGeoLocation(photo), what);
    }
}

void TPrmptflickr1::UpdPhotBtnClick() {
    const FlickrPhotoPtr photo = ListVewPhots->currentItem<FlickrPhoto>();
    if (!photo) return;
    WaitTask task(QStringLiteral("Updating ") + photo->title);
    // The row's texts are not rebuilt here, so the photo list shows the old values until the set
    // is read again.
    sendPhotoEditor(*photo, [this] { return lookUpLocation(); });
}

void TPrmptflickr1::DeletePhotBtnClick() {
    // The row is read before the confirmation, so the row that gets removed is the one selected
    // when the user clicked.
    const int row = ListVewPhots->currentRow();
    const FlickrPhotoPtr photo = ListVewPhots->currentItem<FlickrPhoto>();
    if (!photo) return;
    if (Dialogs::instance().ask(this, AskKind::ConfirmYesNo, QStringLiteral("Delete selected photo from set ?")) !=
        Answer::Yes)
        return;
    WaitTask task(QStringLiteral("Deleting ") + photo->title);
    // Removes the photo from Flickr entirely by its id, not only from the set; on refusal the row
    // stays.
    if (refused(Flickr1->removePhoto(photo->id), QStringLiteral("Flickr refused to delete the photo ") + photo->title))
        return;
    removeRowUnselected(ListVewPhots, row);
    // The photostream entries are re-read because the deleted photo was also one of them.
    FillPhotoStream();
    const int setRow = ListVewSets->currentRow();
    if (ListVewPhots->count() == 0 && setRow >= 0) {
        // Flickr drops a set with its last photo.
        if (const FlickrSetPtr set = ListVewSets->currentItem<FlickrSet>()) Flickr1->forgetSet(set->id);
        removeRowUnselected(ListVewSets, setRow);
    }
}
