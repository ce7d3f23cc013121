#include "platform/ui/RowList.h"

#include "platform/ui/ThumbnailCache.h"

#include <QApplication>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace quillon {

// --- model --------------------------------------------------------------------------------------

int RowModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

const RowItem& RowModel::item(int row) const {
    Q_ASSERT(row >= 0 && row < count());
    return row < rows_.size() ? rows_[row] : pending_[row - rows_.size()];
}

QVariant RowModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const RowItem& r = rows_[index.row()];
    switch (role) {
    case Qt::DisplayRole: return r.text;
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole:  // a row longer than the list shows whole when pointed at
        return r.text.isEmpty() ? r.label : r.text;
    case Qt::SizeHintRole: return QSize(-1, r.height);
    case TagRole: return r.tag;
    case StyleNameRole: return r.styleName;
    case LabelRole: return r.label;
    case ThumbnailPathRole: return r.thumbnailPath;
    case RecordIdRole: return r.recordId ? QVariant(r.recordId) : QVariant();
    case HeaderRole: return r.header;
    default: return {};
    }
}

Qt::ItemFlags RowModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= rows_.size()) return Qt::NoItemFlags;
    if (rows_[index.row()].header) return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

int RowModel::append(const RowItem& item) {
    if (batch_ > 0) {
        pending_.append(item);
    } else {
        const int row = int(rows_.size());
        beginInsertRows({}, row, row);
        rows_.append(item);
        endInsertRows();
    }
    return count() - 1;
}

void RowModel::remove(int row) {
    if (row < 0 || row >= count()) return;
    flush();
    beginRemoveRows({}, row, row);
    rows_.removeAt(row);
    endRemoveRows();
}

void RowModel::clear() {
    pending_.clear();
    if (rows_.isEmpty()) return;
    beginResetModel();
    rows_.clear();
    endResetModel();
}

void RowModel::beginBatch() { ++batch_; }

void RowModel::endBatch() {
    if (batch_ > 0 && --batch_ == 0) flush();
}

void RowModel::flush() {
    if (pending_.isEmpty()) return;
    const int first = int(rows_.size());
    beginInsertRows({}, first, first + int(pending_.size()) - 1);
    rows_.append(pending_);
    pending_.clear();
    endInsertRows();
}

// --- painting -----------------------------------------------------------------------------------

namespace {

constexpr int kThumbX = 3;
constexpr int kLabelX = 32;
constexpr int kTextX = 3;

QColor blend(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

class RowDelegate : public QStyledItemDelegate {
public:
    RowDelegate(RowList* list) : QStyledItemDelegate(list), list_(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        Q_UNUSED(option);
        return QSize(0, index.data(Qt::SizeHintRole).toSize().height());  // as wide as the list
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const QString text = opt.text;
        opt.text.clear();
        opt.icon = QIcon();
        // Background, selection and focus as the style draws them.
        const QWidget* w = opt.widget;
        QStyle* style = w ? w->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, p, w);

        const QRect r = option.rect;
        const bool selected = option.state & QStyle::State_Selected;
        p->save();
        p->setClipRect(r);
        // The colours are the style's: its text on its base, its selection colours on a selected row
        // (a style sheet gives them as selection-color and selection-background-color).
        const QColor textColour = option.palette.color(QPalette::Normal, QPalette::Text);
        p->setPen(selected ? option.palette.color(QPalette::Normal, QPalette::HighlightedText) : textColour);
        QFont font = option.font;
        if (index.data(RowModel::HeaderRole).toBool()) {
            // A group header stands out by a tint of the text colour over the base, so it stays
            // readable however dark or light the style is.
            font.setBold(true);
            const QColor base = option.palette.color(QPalette::Normal, QPalette::Base);
            p->fillRect(r, blend(base, textColour, 0.12));
        }
        p->setFont(font);

        const QString path = index.data(RowModel::ThumbnailPathRole).toString();
        if (!path.isEmpty() && list_->thumbnailCache()) {
            QImage thumb;
            ThumbnailCache* cache = list_->thumbnailCache();
            const auto state = list_->scrolling() ? cache->peek(path, &thumb) : cache->lookup(path, &thumb, list_);
            if (state == ThumbnailCache::State::Ready) {
                const QSize box = list_->thumbnailCache()->size();
                const QRect area(r.left() + kThumbX, r.top(), box.width(), qMin(box.height(), r.height()));
                QRect target(QPoint(), thumb.size().scaled(area.size(), Qt::KeepAspectRatio));
                target.moveCenter(area.center());
                p->drawImage(target, thumb);
            }
        }
        if (!text.isEmpty()) {
            p->drawText(r.adjusted(kTextX, 0, -kTextX, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
        }
        const QString label = index.data(RowModel::LabelRole).toString();
        if (!label.isEmpty()) {
            p->drawText(r.adjusted(kLabelX, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, label);
        }
        p->restore();
    }

private:
    RowList* list_;
};

}  // namespace

// --- list ---------------------------------------------------------------------------------------

RowList::RowList(QWidget* parent) : QListView(parent), model_(new RowModel(this)) {
    setModel(model_);
    setItemDelegate(new RowDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // labels wrap instead
    setThumbnailCache(ThumbnailCache::shared());
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { emit rowSelectionChanged(); });
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && !model_->item(index.row()).header) emit itemClicked(index.row());
    });
    // Whenever the rows on screen change, thumbnails queued for rows that left it are dropped.
    scrollSettle_ = new QTimer(this);
    scrollSettle_->setSingleShot(true);
    scrollSettle_->setInterval(kScrollSettleMs);
    connect(scrollSettle_, &QTimer::timeout, viewport(), qOverload<>(&QWidget::update));
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        scrollSettle_->start();
        retainVisibleThumbnails();
    });
    connect(model_, &QAbstractItemModel::rowsRemoved, this, [this] { retainVisibleThumbnails(); });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { retainVisibleThumbnails(); });
}

RowList::~RowList() {
    if (cache_) cache_->retain(this, {});
}

bool RowList::scrolling() const { return scrollSettle_->isActive(); }

void RowList::retainVisibleThumbnails() {
    if (!cache_) return;
    QSet<QString> shown;
    if (isVisible() && model_->rowCount() > 0) {
        const QRect area = viewport()->rect();
        const QModelIndex top = indexAt(area.topLeft());
        const QModelIndex bottomIndex = indexAt(QPoint(area.left(), area.bottom()));
        const int first = top.isValid() ? top.row() : 0;
        const int last = bottomIndex.isValid() ? bottomIndex.row() : model_->rowCount() - 1;
        for (int row = first; row <= last; ++row) {
            const QString& path = model_->item(row).thumbnailPath;
            if (!path.isEmpty() && !isRowHidden(row)) shown.insert(path);
        }
    }
    cache_->retain(this, shown);
}

void RowList::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    retainVisibleThumbnails();
}

void RowList::hideEvent(QHideEvent* event) {
    QListView::hideEvent(event);
    retainVisibleThumbnails();  // nothing is on screen: a list on a tab left behind waits for nothing
}

ThumbnailCache* RowList::thumbnailCache() const { return cache_.data(); }

void RowList::setThumbnailCache(ThumbnailCache* cache) {
    if (cache_) {
        cache_->retain(this, {});
        disconnect(cache_, nullptr, this, nullptr);
    }
    cache_ = cache;
    // A finished decode repaints what is on screen; rows off screen are not painted anyway.
    connect(cache_, &ThumbnailCache::thumbnailReady, this, [this] {
        if (updates_ == 0) viewport()->update();
    });
    viewport()->update();
}

int RowList::addRow(const RowItem& item) { return model_->append(item); }

int RowList::addHeader(const QString& text) {
    RowItem h;
    h.text = text;
    h.header = true;
    return addRow(h);
}

void RowList::removeRow(int row) {
    // The view would otherwise select a neighbour of a removed selected row.
    if (row >= 0 && row == selectedRow()) selectionModel()->clear();
    model_->remove(row);
}

void RowList::clear() {
    const bool hadSelection = selectionModel()->hasSelection();
    model_->clear();
    // A model reset drops the selection without a selection signal.
    if (hadSelection) emit rowSelectionChanged();
}

int RowList::findRecord(qint64 recordId) const {
    if (recordId == 0) return -1;
    for (int i = 0; i < count(); ++i)
        if (item(i).recordId == recordId) return i;
    return -1;
}

void RowList::beginUpdate() {
    if (updates_++ == 0) {
        setUpdatesEnabled(false);
        model_->beginBatch();
    }
}

void RowList::endUpdate() {
    if (updates_ == 0) return;
    if (--updates_ == 0) {
        model_->endBatch();
        setUpdatesEnabled(true);
    }
}

int RowList::selectedRow() const {
    const QModelIndexList sel = selectionModel()->selectedIndexes();
    return sel.isEmpty() ? -1 : sel.first().row();
}

void RowList::setSelectedRow(int row) {
    if (row < 0 || row >= model_->rowCount()) {
        selectionModel()->clearSelection();
        return;
    }
    const QModelIndex index = model_->index(row);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    scrollTo(index);
}

void RowList::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    emit focusEntered();
}

void RowList::keyPressEvent(QKeyEvent* event) {
    const int before = selectedRow();
    QListView::keyPressEvent(event);
    const int after = selectedRow();
    if (after >= 0 && after != before) emit itemClicked(after);
}

void RowList::mousePressEvent(QMouseEvent* event) {
    // A press beside the rows or on a group header keeps the selection as it is.
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid() || model_->item(index.row()).header) {
        setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

void RowList::mouseReleaseEvent(QMouseEvent* event) {
    QListView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && viewport()->rect().contains(event->position().toPoint()))
        emit listClicked();
}

}  // namespace quillon
