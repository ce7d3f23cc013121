#pragma once
// A list of tiles shown a page at a time (4 rows of 4 tiles), for pickers: each tile has a caption,
// detail notes, a badge, a data string for the caller's own use and a picture. The tiles are plain
// data in a model and stay readable after the window that shows them has closed.
//
// - Pictures are files, decoded off the UI thread at the size of the tile's picture area (the whole
//   picture is never kept), and only for the tiles on the page being shown.
// - Typing while the list has the focus filters it: tiles whose caption does not contain the typed
//   text (any case) are hidden, never removed; Backspace takes back a letter, Escape clears.
// - PageUp/PageDown, the mouse wheel and the arrows of the page bar turn pages.
// - A click toggles the tile's selection (several tiles can be selected) and reports the tile; so
//   does Return on the current tile. The arrows move the current tile, starting on the first one.
// - Screen readers see the tiles as list items, named by their captions, with their selected state;
//   their toggle action is a click.
// - Positions passed in are checked: an out-of-range position raises a clear error.
#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QColor>
#include <QSet>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

class QLabel;
class QPainter;
class QTimer;
class QToolButton;

namespace quillon {

class ThumbnailCache;

struct Tile {
    QString caption;
    QString detailNotes;
    QString badge;        // empty: no badge
    QString dataString;   // the caller's own
    QString picturePath;  // empty: no picture
};

// How one tile is drawn; the list's customise hooks may change it before it is painted.
struct TileLook {
    QColor fill{0xFF, 0xFF, 0xFF};        // the tile's shape
    QColor badgeFill{0xD8, 0xE4, 0xF0};   // the badge's shape
    bool detail = true;                   // the detail notes shown below the caption
};

class TileModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        CaptionRole = Qt::DisplayRole,
        DetailNotesRole = Qt::UserRole + 1,
        BadgeRole,
        DataStringRole,
        PicturePathRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    int count() const { return int(tiles_.size()); }
    const Tile& tile(int index) const;  // throws std::runtime_error when out of range
    const QVector<Tile>& tiles() const { return tiles_; }
    int append(const Tile& tile);
    void replace(int index, const Tile& tile);  // throws when out of range
    void clear();

private:
    QVector<Tile> tiles_;
};

class TileList : public QAbstractItemView {
    Q_OBJECT
public:
    static constexpr int kRows = 4;
    static constexpr int kColumns = 4;
    static constexpr int kTilesPerPage = kRows * kColumns;

    explicit TileList(QWidget* parent = nullptr);
    ~TileList() override;

    TileModel* tiles() const { return model_; }

    // --- content ----------------------------------------------------------------------------
    int count() const { return model_->count(); }
    const Tile& tile(int index) const { return model_->tile(index); }
    int addTile(const Tile& tile);  // returns its position
    void setTile(int index, const Tile& tile);
    void setBadge(int index, const QString& badge);
    void clear();  // every tile, the selection and the filter; back to the first page
    // Tiles added between these are laid out and painted once; nests.
    void beginUpdate();
    void endUpdate();

    // --- selection ----------------------------------------------------------------------------
    QList<int> selectedTiles() const;  // in list order
    bool isTileSelected(int index) const;
    void setTileSelected(int index, bool selected);
    // What a click on the tile does: toggles its selection and reports the tile.
    void chooseTile(int index);

    // --- filter -------------------------------------------------------------------------------
    QString filterText() const { return filter_; }
    void setFilterText(const QString& text);
    bool isTileHidden(int index) const;  // hidden by the filter
    int shownCount() const { return int(shown_.size()); }

    // --- pages --------------------------------------------------------------------------------
    int pageCount() const;  // at least 1
    int currentPage() const { return page_; }
    void setCurrentPage(int page);  // clamped to the pages there are
    QList<int> tilesOnPage() const;  // the positions of the tiles on the current page

    // --- drawing ------------------------------------------------------------------------------
    // Called for each tile before it is painted (the tile's shape, its detail part, its badge).
    std::function<void(const Tile&, TileLook&)> customizeTile;
    std::function<void(const Tile&, TileLook&)> customizeTileBadge;
    // What a screen reader calls the tile, when its caption says too little; empty: the caption.
    std::function<QString(const Tile&)> spokenName;
    TileLook lookOf(int index) const;  // the look after both hooks
    QSize pictureSize() const;         // the size pictures are decoded at now
    ThumbnailCache* thumbnailCache() const { return cache_.get(); }
    // The tiles of the current page painted with their picture since the page was last changed.
    int picturesPaintedOnPage() const { return int(paintedWithPicture_.size()); }
    // Tiles on the current page that have a picture file (some may not decode).
    int picturesOnPage() const;

    // QAbstractItemView
    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;

signals:
    void tileClicked(int index);  // a user click (or Space/Return on the current tile)
    void pageChanged(int page);
    void filterChanged(const QString& text);

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override { return 0; }
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void keyboardSearch(const QString&) override {}

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void wheelEvent(QWheelEvent* event) override;
    void updateGeometries() override;

private:
    QSize cellSize() const;
    QRect cellRect(int slot) const;  // slot 0..15 on the page
    int slotOf(int index) const;     // -1 when the tile is not on the current page
    void rebuildShown();
    void updatePageBar();
    void refreshCache();
    void paintTile(QPainter& p, int index, const QRect& cell);

    TileModel* model_;
    std::unique_ptr<ThumbnailCache> cache_;
    QVector<int> shown_;      // positions of the tiles that pass the filter, in order
    QVector<int> shownSlot_;  // per tile: its place in shown_, or -1
    QString filter_;
    int page_ = 0;
    int updates_ = 0;
    int wheelRest_ = 0;
    QSet<int> paintedWithPicture_;
    QWidget* pageBar_;
    QToolButton* prevButton_;
    QToolButton* nextButton_;
    QLabel* pageLabel_;
    QLabel* filterLabel_;
    QTimer* cacheTimer_;
};

}  // namespace quillon
