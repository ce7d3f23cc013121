#include "sharing/AlbumPicker.h"

#include "platform/data/ClientDataSet.h"
#include "platform/ui/ErrorGuard.h"
#include "platform/ui/WindowShow.h"
#include "shell/HelpWin.h"
#include "shell/QuillonM.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <stdexcept>

using namespace quillon;

const QString AlbumPicker::kSelected = QStringLiteral("Selected");

namespace {
const QString kBackCaption = QStringLiteral(".");

// Tiles added meanwhile are laid out once; also when a step throws.
struct TileBatch {
    explicit TileBatch(TileList* list) : list_(list) { list_->beginUpdate(); }
    ~TileBatch() { list_->endUpdate(); }
    TileList* list_;
};

QPushButton* toolButton(QWidget* bar, const char* name, const char* caption) {
    auto* b = new QPushButton(QString::fromLatin1(caption), bar);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}
}  // namespace

QString photoBadge(const QString& path) { return QFileInfo(path).suffix().toUpper(); }

AlbumPicker::AlbumPicker(const QString& objectName, const QString& caption, const QString& helpCode,
                         QWidget* parent)
    : QDialog(parent), helpCode_(helpCode) {
    setObjectName(objectName);
    setWindowTitle(caption);
    resize(640, 480);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ToolBar1 = new QWidget(this);
    ToolBar1->setObjectName("ToolBar1");
    ToolBar1->setFixedHeight(40);
    auto* bar = new QHBoxLayout(ToolBar1);
    bar->setContentsMargins(6, 4, 6, 4);
    SelectBtn = toolButton(ToolBar1, "SelectBtn", "Select");
    SelectBtn2 = toolButton(ToolBar1, "SelectBtn2", "Select");
    CloseBtn = toolButton(ToolBar1, "CloseBtn", "Close");
    HelpBtn = toolButton(ToolBar1, "HelpBtn", "Help");
    bar->addWidget(SelectBtn);
    bar->addWidget(SelectBtn2);
    bar->addWidget(CloseBtn);
    bar->addStretch(1);
    bar->addWidget(HelpBtn);
    SelectBtn2->hide();
    layout->addWidget(ToolBar1);

    TileList1 = new TileList(this);
    TileList1->setObjectName("TileList1");
    TileList1->setAccessibleName("Albums and photos");
    // The "go up" tile's caption is a dot; a screen reader says what it does.
    TileList1->spokenName = [](const Tile& tile) {
        return tile.caption.trimmed() == kBackCaption ? QStringLiteral("Back to the albums") : QString();
    };
    TileList1->customizeTile = [this](const Tile& t, TileLook& look) { TileList1CustomizeTile(t, look); };
    TileList1->customizeTileBadge = [this](const Tile& t, TileLook& look) { TileList1CustomizeTileBadge(t, look); };
    layout->addWidget(TileList1, 1);

    StatusBar1 = new QWidget(this);
    StatusBar1->setObjectName("StatusBar1");
    StatusBar1->setFixedHeight(26);
    auto* status = new QHBoxLayout(StatusBar1);
    status->setContentsMargins(8, 2, 8, 2);
    Label2 = new QLabel(StatusBar1);
    Label2->setObjectName("Label2");
    Label2->setTextFormat(Qt::PlainText);  // album names and descriptions come from another program's file
    Label2->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);  // a long text never widens the window
    Label1 = new QLabel(StatusBar1);
    Label1->setObjectName("Label1");
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    status->addWidget(Label2, 5);
    status->addWidget(Label1, 2);
    layout->addWidget(StatusBar1);

    connect(TileList1, &TileList::tileClicked, this, guarded([this](int index) { TileList1TileClick(index); }));
    connect(SelectBtn, &QPushButton::clicked, this, guarded([this] { SelectBtnClick(); }));
    connect(SelectBtn2, &QPushButton::clicked, this, guarded([this] { SelectBtn2Click(); }));
    connect(CloseBtn, &QPushButton::clicked, this, guarded([this] { CloseBtnClick(); }));
    connect(HelpBtn, &QPushButton::clicked, this, guarded([this] { HelpBtnClick(); }));
}

void AlbumPicker::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) runGuarded([this] { FormShow(); });
}

void AlbumPicker::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    if (!event->spontaneous()) runGuarded([this] { FormClose(); });
}

// --- showing and closing ---------------------------------------------------------------------

void AlbumPicker::FormShow() {
    CANCEL_FLG = true;
    // A file that cannot be read, or holds no albums, shows no tiles (not those of the last showing).
    TileList1->clear();
    SelectBtn->setText("Select");  // every showing starts at the album level
    openFiles();
    SelectBtn2->hide();
    TileList1->setFocus();
}

void AlbumPicker::FormClose() { closeFiles(); }

void AlbumPicker::openSilently(const std::function<void()>& open) {
    try {
        open();
    } catch (const std::exception&) {
        // The picker shows no tiles; the file is left as it is.
    }
}

void AlbumPicker::closeSilently(ClientDataSet& ds) {
    try {
        if (ds.active()) ds.close();
    } catch (const std::exception&) {
    }
}

void AlbumPicker::requireOpen(ClientDataSet& ds, const QString& whatFor) {
    if (ds.active()) return;
    throw std::runtime_error(QStringLiteral("The %1 cannot be shown: the file %2 could not be read.")
                                 .arg(whatFor, QFileInfo(ds.fileName()).fileName())
                                 .toStdString());
}

// --- tiles -----------------------------------------------------------------------------------

QString AlbumPicker::iconPath(const QString& name) const {
    if (!Quillon1) return {};
    const QString path = Quillon1->BMP_PATH + name + Quillon1->ICON_TYPE;
    return QFileInfo(path).isFile() ? path : QString();
}

void AlbumPicker::addAlbumTile(const QString& name, const QString& description) {
    TileList1->addTile({name, description, {}, {}, iconPath("PhotoAlbum")});
}

void AlbumPicker::addPhotoTile(const QString& name, const QString& description, const QString& path) {
    Tile t{name, description, SELECT_FLG ? kSelected : photoBadge(path), {}, {}};
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        t.dataString = path;
        t.picturePath = path;
    }
    const int row = TileList1->addTile(t);
    if (SELECT_FLG) TileList1->setTileSelected(row, true);
}

void AlbumPicker::fillAlbumTiles(ClientDataSet& ds, int namePos, int descPos) {
    SelectBtn2->hide();
    SelectBtn->setText("Select");
    ds.first();
    TileBatch batch(TileList1);
    TileList1->clear();
    QString previous;
    bool first = true;
    for (; !ds.eof() && !ds.isEmpty(); ds.next()) {
        const QString name = ds.fields(namePos).asString();
        if (first || name != previous) addAlbumTile(name, ds.fields(descPos).asString());
        previous = name;
        first = false;
    }
}

void AlbumPicker::fillPhotoTiles(const QString& album, ClientDataSet& ds, int namePos, int descPos, int pathPos) {
    SelectBtn2->show();
    CURALBUM = album;
    albumOpened_ = true;
    SelectBtn->setText("SelectAll");
    ds.first();
    TileBatch batch(TileList1);
    TileList1->clear();
    TileList1->addTile({kBackCaption, {}, {}, {}, iconPath("Arrow-up")});
    for (; !ds.eof() && !ds.isEmpty(); ds.next())
        addPhotoTile(ds.fields(namePos).asString(), ds.fields(descPos).asString(), ds.fields(pathPos).asString());
}

void AlbumPicker::markTile(int index, const QString& badge) {
    TileList1->setBadge(index, badge);
    TileList1->setTileSelected(index, badge == kSelected);
}

void AlbumPicker::TileList1TileClick(int index) {
    if (TileList1->count() == 0 || index < 0) return;
    const Tile tile = TileList1->tile(index);  // past the end: a clear error
    if (tile.badge == kSelected) {
        markTile(index, photoBadge(tile.dataString));
    } else if (tile.badge.isEmpty() && tile.caption.trimmed() != kBackCaption) {
        Label2->setText(tile.caption + " - " + tile.detailNotes);
        CURALBUM_DESC = tile.detailNotes;
        FillAlbumPhotos(tile.caption);
    } else {
        markTile(index, kSelected);
        if (tile.caption.trimmed() == kBackCaption) FillAlbums();
    }
}

void AlbumPicker::TileList1CustomizeTile(const Tile& tile, TileLook& look) {
    if (tile.badge.isEmpty()) look.fill = QColor::fromRgba(0xFFF0F8FF);
    look.detail = false;
}

void AlbumPicker::TileList1CustomizeTileBadge(const Tile&, TileLook& look) { look.badgeFill = QColor::fromRgba(0xFFFFFFFF); }

// --- buttons ---------------------------------------------------------------------------------

void AlbumPicker::SelectBtnClick() {
    const bool albumLevel = SelectBtn->text() != "SelectAll";
    // At the album level with no album ever opened there is nothing to choose: a cancel.
    if (albumLevel && !albumOpened_) {
        CANCEL_FLG = true;
        close();
        return;
    }
    SELECT_FLG = true;
    try {
        FillAlbumPhotos(CURALBUM);
    } catch (...) {
        SELECT_FLG = false;
        throw;
    }
    SELECT_FLG = false;
    CANCEL_FLG = false;
    if (albumLevel) close();
}

void AlbumPicker::SelectBtn2Click() {
    CANCEL_FLG = false;
    close();
}

void AlbumPicker::CloseBtnClick() {
    CANCEL_FLG = true;
    close();
}

void AlbumPicker::HelpBtnClick() {
    if (Quillon1) Quillon1->FROM_WIN = helpCode_;
    if (HelpWin1) showModeless(HelpWin1);
}

QList<Tile> AlbumPicker::chosenPhotos() const {
    QList<Tile> chosen;
    for (const Tile& t : TileList1->tiles()->tiles())
        if (t.badge == kSelected && !t.dataString.isEmpty() && QFileInfo(t.dataString).isFile()) chosen << t;
    return chosen;
}
