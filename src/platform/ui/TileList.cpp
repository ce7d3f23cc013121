#include "platform/ui/TileList.h"

#include "platform/ui/ThumbnailCache.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QPointer>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <mutex>
#include <stdexcept>

namespace quillon {

namespace {
constexpr int kMargin = 3;     // around each tile inside its cell
constexpr int kPadding = 4;    // inside a tile
constexpr int kPageBarHeight = 26;

[[noreturn]] void noTileAt(int index, int count) {
    throw std::runtime_error(QStringLiteral("There is no tile at position %1: the list has %2 tile(s).")
                                 .arg(index)
                                 .arg(count)
                                 .toStdString());
}
}  // namespace

// --- model ------------------------------------------------------------------------------------

int TileModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant TileModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count()) return {};
    const Tile& t = tiles_[index.row()];
    switch (role) {
    case CaptionRole: return t.caption;
    case Qt::ToolTipRole: return t.detailNotes.isEmpty() ? t.caption : t.caption + u'\n' + t.detailNotes;
    case DetailNotesRole: return t.detailNotes;
    case BadgeRole: return t.badge;
    case DataStringRole: return t.dataString;
    case PicturePathRole: return t.picturePath;
    default: return {};
    }
}

const Tile& TileModel::tile(int index) const {
    if (index < 0 || index >= count()) noTileAt(index, count());
    return tiles_[index];
}

int TileModel::append(const Tile& tile) {
    const int row = count();
    beginInsertRows({}, row, row);
    tiles_.append(tile);
    endInsertRows();
    return row;
}

void TileModel::replace(int index, const Tile& tile) {
    if (index < 0 || index >= count()) noTileAt(index, count());
    tiles_[index] = tile;
    emit dataChanged(this->index(index), this->index(index));
}

void TileModel::clear() {
    beginResetModel();
    tiles_.clear();
    endResetModel();
}

// --- screen readers -----------------------------------------------------------------------------

namespace {

// One tile as a list item: its caption (or the list's spoken name for it) is its name, its notes
// its description.
class TileAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    TileAccessible(TileList* list, int row) : list_(list), row_(row) {}

    bool isValid() const override { return list_ && row_ < list_->count(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return list_ ? list_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(list_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    void setText(QAccessible::Text, const QString&) override {}

    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        const Tile& tile = list_->tile(row_);
        switch (t) {
        case QAccessible::Name: {
            const QString spoken = list_->spokenName ? list_->spokenName(tile) : QString();
            return spoken.isEmpty() ? tile.caption : spoken;
        }
        case QAccessible::Description: return tile.detailNotes;
        default: return {};
        }
    }
    QRect rect() const override {
        if (!isValid()) return {};
        const QRect r = list_->visualRect(list_->tiles()->index(row_));
        return r.isEmpty() ? QRect() : QRect(list_->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) return s;
        s.selectable = true;
        s.multiSelectable = true;
        s.focusable = true;
        s.selected = list_->isTileSelected(row_);
        s.focused = list_->hasFocus() && list_->currentIndex().row() == row_;
        if (list_->visualRect(list_->tiles()->index(row_)).isEmpty()) s.invisible = s.offscreen = true;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {toggleAction()}; }
    void doAction(const QString& name) override {
        if (isValid() && (name == toggleAction() || name == pressAction())) list_->chooseTile(row_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<TileList> list_;
    int row_;
};

// The list itself: child i is tile i (tiles on other pages or hidden by the filter are invisible),
// then the page bar.
class TileListAccessible : public QAccessibleWidget {
public:
    explicit TileListAccessible(TileList* list) : QAccessibleWidget(list, QAccessible::List) {
        // A tile's item stands for a position; positions are renumbered when the tiles are replaced.
        QObject::connect(list->tiles(), &QAbstractItemModel::modelReset, list, [this] { forgetTiles(); });
    }
    ~TileListAccessible() override { forgetTiles(); }

    TileList* list() const { return static_cast<TileList*>(widget()); }
    int childCount() const override { return list()->count() + QAccessibleWidget::childCount(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        if (index >= list()->count()) return QAccessibleWidget::child(index - list()->count());
        auto it = ids_.find(index);
        if (it == ids_.end())
            it = ids_.insert(index, QAccessible::registerAccessibleInterface(new TileAccessible(list(), index)));
        return QAccessible::accessibleInterface(*it);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (auto it = ids_.cbegin(); it != ids_.cend(); ++it)
            if (QAccessible::accessibleInterface(*it) == child) return it.key();
        const int other = QAccessibleWidget::indexOfChild(child);
        return other < 0 ? -1 : list()->count() + other;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QModelIndex i = list()->indexAt(list()->viewport()->mapFromGlobal(QPoint(x, y)));
        return i.isValid() ? child(i.row()) : QAccessibleWidget::childAt(x, y);
    }
    QAccessibleInterface* focusChild() const override {
        const QModelIndex i = list()->currentIndex();
        return list()->hasFocus() && i.isValid() ? child(i.row()) : nullptr;
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.multiSelectable = true;
        return s;
    }

private:
    void forgetTiles() {
        for (QAccessible::Id id : std::as_const(ids_)) QAccessible::deleteAccessibleInterface(id);
        ids_.clear();
    }
    mutable QHash<int, QAccessible::Id> ids_;
};

QAccessibleInterface* tileListAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String(TileList::staticMetaObject.className()) && object && object->isWidgetType())
        return new TileListAccessible(static_cast<TileList*>(object));
    return nullptr;
}

}  // namespace

// --- view -------------------------------------------------------------------------------------

TileList::TileList(QWidget* parent) : QAbstractItemView(parent), model_(new TileModel(this)) {
    static std::once_flag accessible;
    std::call_once(accessible, [] { QAccessible::installFactory(tileListAccessible); });
    setModel(model_);
    setSelectionMode(QAbstractItemView::MultiSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(false);

    pageBar_ = new QWidget(this);
    pageBar_->setObjectName("TilePageBar");
    auto* bar = new QHBoxLayout(pageBar_);
    bar->setContentsMargins(6, 1, 6, 1);
    prevButton_ = new QToolButton(pageBar_);
    prevButton_->setArrowType(Qt::LeftArrow);
    prevButton_->setAccessibleName("Previous page");
    prevButton_->setFocusPolicy(Qt::NoFocus);
    nextButton_ = new QToolButton(pageBar_);
    nextButton_->setArrowType(Qt::RightArrow);
    nextButton_->setAccessibleName("Next page");
    nextButton_->setFocusPolicy(Qt::NoFocus);
    pageLabel_ = new QLabel(pageBar_);
    pageLabel_->setTextFormat(Qt::PlainText);
    filterLabel_ = new QLabel(pageBar_);
    filterLabel_->setTextFormat(Qt::PlainText);
    bar->addWidget(prevButton_);
    bar->addWidget(pageLabel_);
    bar->addWidget(nextButton_);
    bar->addStretch(1);
    bar->addWidget(filterLabel_);
    connect(prevButton_, &QToolButton::clicked, this, [this] { setCurrentPage(page_ - 1); });
    connect(nextButton_, &QToolButton::clicked, this, [this] { setCurrentPage(page_ + 1); });

    cacheTimer_ = new QTimer(this);
    cacheTimer_->setSingleShot(true);
    cacheTimer_->setInterval(150);
    connect(cacheTimer_, &QTimer::timeout, this, [this] { refreshCache(); });

    auto changed = [this] {
        if (updates_ == 0) rebuildShown();
    };
    connect(model_, &QAbstractItemModel::rowsInserted, this, changed);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(model_, &QAbstractItemModel::modelReset, this, changed);
    connect(model_, &QAbstractItemModel::dataChanged, this, changed);
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) emit tileClicked(index.row());
    });
    rebuildShown();
}

TileList::~TileList() = default;

int TileList::addTile(const Tile& tile) { return model_->append(tile); }

void TileList::setTile(int index, const Tile& tile) { model_->replace(index, tile); }

void TileList::setBadge(int index, const QString& badge) {
    Tile t = model_->tile(index);
    t.badge = badge;
    model_->replace(index, t);
}

void TileList::clear() {
    paintedWithPicture_.clear();
    filter_.clear();
    page_ = 0;
    model_->clear();  // also the selection
    if (updates_ == 0) rebuildShown();
}

void TileList::beginUpdate() { ++updates_; }

void TileList::endUpdate() {
    if (updates_ > 0 && --updates_ == 0) rebuildShown();
}

QList<int> TileList::selectedTiles() const {
    QList<int> rows;
    for (const QModelIndex& i : selectionModel()->selectedIndexes()) rows << i.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

bool TileList::isTileSelected(int index) const {
    model_->tile(index);  // checks the position
    return selectionModel()->isSelected(model_->index(index));
}

void TileList::setTileSelected(int index, bool selected) {
    model_->tile(index);
    selectionModel()->select(model_->index(index),
                             selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}

void TileList::chooseTile(int index) {
    model_->tile(index);
    selectionModel()->select(model_->index(index), QItemSelectionModel::Toggle);
    emit tileClicked(index);
}

void TileList::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QAbstractItemView::currentChanged(current, previous);
    viewport()->update();  // the dashed outline follows the cursor
    if (QAccessible::isActive() && current.isValid() && hasFocus()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(current.row());
        QAccessible::updateAccessibility(&event);
    }
}

void TileList::setFilterText(const QString& text) {
    if (text == filter_) return;
    filter_ = text;
    page_ = 0;
    rebuildShown();
    emit filterChanged(filter_);
}

bool TileList::isTileHidden(int index) const {
    model_->tile(index);
    return index >= shownSlot_.size() || shownSlot_[index] < 0;
}

int TileList::pageCount() const { return qMax(1, int((shown_.size() + kTilesPerPage - 1) / kTilesPerPage)); }

void TileList::setCurrentPage(int page) {
    page = qBound(0, page, pageCount() - 1);
    if (page == page_) return;
    page_ = page;
    paintedWithPicture_.clear();
    updatePageBar();
    viewport()->update();
    emit pageChanged(page_);
}

QList<int> TileList::tilesOnPage() const {
    QList<int> rows;
    const int first = page_ * kTilesPerPage;
    for (int s = first; s < qMin<int>(first + kTilesPerPage, shown_.size()); ++s) rows << shown_[s];
    return rows;
}

int TileList::picturesOnPage() const {
    int n = 0;
    for (int row : tilesOnPage())
        if (!model_->tiles()[row].picturePath.isEmpty()) ++n;
    return n;
}

void TileList::rebuildShown() {
    shown_.clear();
    shownSlot_.fill(-1, model_->count());
    const QVector<Tile>& all = model_->tiles();
    for (int i = 0; i < all.size(); ++i) {
        if (filter_.isEmpty() || all[i].caption.contains(filter_, Qt::CaseInsensitive)) {
            shownSlot_[i] = int(shown_.size());
            shown_.append(i);
        }
    }
    if (page_ >= pageCount()) page_ = pageCount() - 1;
    paintedWithPicture_.clear();
    updatePageBar();
    viewport()->update();
}

void TileList::updatePageBar() {
    pageLabel_->setText(QStringLiteral("Page %1 of %2").arg(page_ + 1).arg(pageCount()));
    prevButton_->setEnabled(page_ > 0);
    nextButton_->setEnabled(page_ + 1 < pageCount());
    filterLabel_->setText(filter_.isEmpty() ? QString() : QStringLiteral("Filter: ") + filter_);
}

// --- geometry ---------------------------------------------------------------------------------

QSize TileList::cellSize() const {
    const QSize v = viewport()->size();
    return {qMax(1, v.width() / kColumns), qMax(1, v.height() / kRows)};
}

QRect TileList::cellRect(int slot) const {
    const QSize c = cellSize();
    return QRect(QPoint((slot % kColumns) * c.width(), (slot / kColumns) * c.height()), c);
}

int TileList::slotOf(int index) const {
    if (index < 0 || index >= shownSlot_.size() || shownSlot_[index] < 0) return -1;
    const int slot = shownSlot_[index] - page_ * kTilesPerPage;
    return slot >= 0 && slot < kTilesPerPage ? slot : -1;
}

namespace {
// The parts of a tile inside its cell.
struct TileParts {
    QRect shape, caption, detail, picture;
};
TileParts partsOf(const QRect& cell, const QFontMetrics& fm, bool detail) {
    TileParts p;
    p.shape = cell.adjusted(kMargin, kMargin, -kMargin, -kMargin);
    const QRect inner = p.shape.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    const int line = fm.height();
    p.caption = QRect(inner.left(), inner.bottom() - line + 1, inner.width(), line);
    int pictureBottom = p.caption.top() - 2;
    if (detail) {
        p.detail = QRect(inner.left(), p.caption.top() - line, inner.width(), line);
        pictureBottom = p.detail.top() - 2;
    }
    p.picture = QRect(inner.left(), inner.top(), inner.width(), qMax(1, pictureBottom - inner.top() + 1));
    return p;
}
}  // namespace

QSize TileList::pictureSize() const {
    return partsOf(cellRect(0), fontMetrics(), false).picture.size();
}

QRect TileList::visualRect(const QModelIndex& index) const {
    const int slot = index.isValid() ? slotOf(index.row()) : -1;
    return slot < 0 ? QRect() : cellRect(slot);
}

void TileList::scrollTo(const QModelIndex& index, ScrollHint) {
    if (!index.isValid() || index.row() >= shownSlot_.size() || shownSlot_[index.row()] < 0) return;
    setCurrentPage(shownSlot_[index.row()] / kTilesPerPage);
}

QModelIndex TileList::indexAt(const QPoint& point) const {
    const QSize c = cellSize();
    const int col = point.x() / c.width();
    const int row = point.y() / c.height();
    if (point.x() < 0 || point.y() < 0 || col >= kColumns || row >= kRows) return {};
    const int s = page_ * kTilesPerPage + row * kColumns + col;
    return s < shown_.size() ? model_->index(shown_[s]) : QModelIndex();
}

QModelIndex TileList::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
    if (shown_.isEmpty()) return {};
    const QModelIndex cur = currentIndex();
    const bool onTile = cur.isValid() && cur.row() < shownSlot_.size() && shownSlot_[cur.row()] >= 0;
    int s = onTile ? shownSlot_[cur.row()] : page_ * kTilesPerPage;
    // Without a current tile (the list just got the focus), the cursor lands on the page's first tile.
    if (!onTile && action != MoveHome && action != MoveEnd)
        return model_->index(shown_[qMin(s, int(shown_.size()) - 1)]);
    switch (action) {
    case MoveLeft: case MovePrevious: --s; break;
    case MoveRight: case MoveNext: ++s; break;
    case MoveUp: s -= kColumns; break;
    case MoveDown: s += kColumns; break;
    case MovePageUp: s -= kTilesPerPage; break;
    case MovePageDown: s += kTilesPerPage; break;
    case MoveHome: s = 0; break;
    case MoveEnd: s = int(shown_.size()) - 1; break;
    }
    return model_->index(shown_[qBound(0, s, int(shown_.size()) - 1)]);
}

bool TileList::isIndexHidden(const QModelIndex& index) const {
    return !index.isValid() || index.row() >= shownSlot_.size() || shownSlot_[index.row()] < 0;
}

void TileList::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    QItemSelection selection;
    for (int row : tilesOnPage()) {
        if (cellRect(slotOf(row)).intersects(rect.normalized())) selection.select(model_->index(row), model_->index(row));
    }
    selectionModel()->select(selection, command);
}

QRegion TileList::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    for (const QModelIndex& i : selection.indexes()) region += visualRect(i);
    return region;
}

void TileList::updateGeometries() {
    setViewportMargins(0, 0, 0, kPageBarHeight);
    const QRect r = contentsRect();
    pageBar_->setGeometry(r.left(), r.bottom() - kPageBarHeight + 1, r.width(), kPageBarHeight);
    QAbstractItemView::updateGeometries();
}

void TileList::resizeEvent(QResizeEvent* event) {
    QAbstractItemView::resizeEvent(event);
    updateGeometries();
    if (!cache_ || !isVisible()) refreshCache();
    else cacheTimer_->start();
}

void TileList::refreshCache() {
    const QSize size = pictureSize();
    if (cache_ && cache_->size() == size) return;
    cache_ = std::make_unique<ThumbnailCache>(size);
    // The user waits for the page's pictures: every processor thread decodes.
    cache_->setDecodeThreads(QThread::idealThreadCount());
    connect(cache_.get(), &ThumbnailCache::thumbnailReady, viewport(), [this] { viewport()->update(); });
    paintedWithPicture_.clear();
    viewport()->update();
}

// --- drawing ----------------------------------------------------------------------------------

TileLook TileList::lookOf(int index) const {
    const Tile& t = model_->tile(index);
    TileLook look;
    if (customizeTile) customizeTile(t, look);
    if (customizeTileBadge) customizeTileBadge(t, look);
    return look;
}

void TileList::paintEvent(QPaintEvent*) {
    if (!cache_) refreshCache();
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(viewport()->rect(), palette().base());
    for (int row : tilesOnPage()) paintTile(p, row, cellRect(slotOf(row)));
}

void TileList::paintTile(QPainter& p, int index, const QRect& cell) {
    const Tile& t = model_->tiles()[index];
    const TileLook look = lookOf(index);
    const QFontMetrics fm = fontMetrics();
    const TileParts parts = partsOf(cell, fm, look.detail);
    const bool selected = selectionModel()->isSelected(model_->index(index));
    const bool current = hasFocus() && currentIndex().row() == index;

    QPainterPath shape;
    shape.addRoundedRect(QRectF(parts.shape).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    p.fillPath(shape, look.fill);
    p.setPen(QPen(selected ? palette().color(QPalette::Highlight) : QColor(0xB4, 0xBC, 0xC8), selected ? 2 : 1,
                  current ? Qt::DashLine : Qt::SolidLine));
    p.drawPath(shape);

    if (!t.picturePath.isEmpty() && cache_) {
        QImage picture;
        switch (cache_->lookup(t.picturePath, &picture)) {
        case ThumbnailCache::State::Ready: {
            QSize s = picture.size();
            if (s.width() > parts.picture.width() || s.height() > parts.picture.height())
                s.scale(parts.picture.size(), Qt::KeepAspectRatio);
            QRect target(QPoint(), s);
            target.moveCenter(parts.picture.center());
            p.drawImage(target, picture);
            paintedWithPicture_.insert(index);
            break;
        }
        case ThumbnailCache::State::Pending:
            p.fillRect(parts.picture.adjusted(4, 4, -4, -4), QColor(0xE8, 0xEC, 0xF0));
            break;
        case ThumbnailCache::State::None: break;
        }
    }

    // The texts stand on the tile's own fill, not on the view's base: a dark style's light text
    // would vanish on a pale tile.
    const bool paleTile = look.fill.lightness() > 140;
    p.setPen(paleTile ? QColor(0x20, 0x20, 0x20) : QColor(0xF0, 0xF2, 0xF4));
    QFont bold = font();
    bold.setBold(true);
    p.setFont(bold);
    p.drawText(parts.caption, Qt::AlignHCenter | Qt::AlignVCenter,
               QFontMetrics(bold).elidedText(t.caption, Qt::ElideRight, parts.caption.width()));
    p.setFont(font());
    if (look.detail && !t.detailNotes.isEmpty()) {
        p.setPen(paleTile ? QColor(0x5A, 0x62, 0x6E) : QColor(0xB0, 0xB8, 0xC2));
        p.drawText(parts.detail, Qt::AlignHCenter | Qt::AlignVCenter,
                   fm.elidedText(t.detailNotes, Qt::ElideRight, parts.detail.width()));
    }

    if (!t.badge.isEmpty()) {
        QFont small = font();
        small.setPointSizeF(qMax(6.0, font().pointSizeF() * 0.85));
        const QFontMetrics sfm(small);
        const QString text = sfm.elidedText(t.badge, Qt::ElideRight, parts.shape.width() - 12);
        QRect badge(0, 0, sfm.horizontalAdvance(text) + 10, sfm.height() + 2);
        badge.moveTopRight(parts.shape.topRight() + QPoint(-3, 3));
        QPainterPath pill;
        pill.addRoundedRect(QRectF(badge), badge.height() / 2.0, badge.height() / 2.0);
        p.fillPath(pill, look.badgeFill);
        p.setPen(QColor(0x80, 0x8A, 0x96));
        p.drawPath(pill);
        p.setPen(QColor(0x20, 0x20, 0x20));
        p.setFont(small);
        p.drawText(badge, Qt::AlignCenter, text);
        p.setFont(font());
    }
}

// --- input ------------------------------------------------------------------------------------

void TileList::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_PageUp: setCurrentPage(page_ - 1); return;
    case Qt::Key_PageDown: setCurrentPage(page_ + 1); return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (currentIndex().isValid() && !isIndexHidden(currentIndex())) chooseTile(currentIndex().row());
        return;
    case Qt::Key_Backspace:
        if (!filter_.isEmpty()) setFilterText(filter_.chopped(1));
        return;
    case Qt::Key_Escape:
        if (!filter_.isEmpty()) {
            setFilterText({});
            return;
        }
        break;
    default: break;
    }
    const QString text = event->text();
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (plain && !text.isEmpty() && text.at(0).isPrint()) {
        setFilterText(filter_ + text);
        return;
    }
    QAbstractItemView::keyPressEvent(event);
}

void TileList::wheelEvent(QWheelEvent* event) {
    int& rest = wheelRest_;
    rest += event->angleDelta().y();
    while (rest >= 120) {
        setCurrentPage(page_ - 1);
        rest -= 120;
    }
    while (rest <= -120) {
        setCurrentPage(page_ + 1);
        rest += 120;
    }
    event->accept();
}

}  // namespace quillon
