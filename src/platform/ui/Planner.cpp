#include "platform/ui/Planner.h"

#include "platform/ui/FilledFields.h"

#include <QDateTimeEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <utility>

namespace quillon {

// --- items --------------------------------------------------------------------------------------

int PlannerItemModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant PlannerItemModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count()) return {};
    const PlannerItem& it = items_[index.row()];
    switch (role) {
    case TitleRole: return it.title;
    case TextRole: return it.text;
    case StartRole: return it.start;
    case EndRole: return it.end;
    case TagRole: return it.tag;
    case TitleColorRole: return it.titleColor;
    case TitleFontColorRole: return it.titleFontColor;
    case ColorRole: return it.color;
    case FontColorRole: return it.fontColor;
    case HintRole: return it.hint;
    default: return {};
    }
}

QHash<int, QByteArray> PlannerItemModel::roleNames() const {
    return {{TitleRole, "title"},          {TextRole, "text"},   {StartRole, "start"},
            {EndRole, "end"},              {TagRole, "tag"},     {TitleColorRole, "titleColor"},
            {TitleFontColorRole, "titleFontColor"}, {ColorRole, "color"}, {FontColorRole, "fontColor"},
            {HintRole, "hint"}};
}

int PlannerItemModel::add(const PlannerItem& item) {
    const int row = count();
    beginInsertRows({}, row, row);
    items_.append(item);
    endInsertRows();
    return row;
}

void PlannerItemModel::set(int index, const PlannerItem& item) {
    if (index < 0 || index >= count()) return;
    items_[index] = item;
    emit dataChanged(this->index(index), this->index(index));
}

void PlannerItemModel::remove(int index) {
    if (index < 0 || index >= count()) return;
    beginRemoveRows({}, index, index);
    items_.removeAt(index);
    endRemoveRows();
}

void PlannerItemModel::clear() {
    if (items_.isEmpty()) return;
    beginResetModel();
    items_.clear();
    endResetModel();
}

// --- planner ------------------------------------------------------------------------------------

namespace {
constexpr int kRulerWidth = 52;
constexpr int kHeaderHeight = 24;
constexpr int kTitleHeight = 18;
constexpr int kMinutesPerDay = 24 * 60;
constexpr int kResizeGrip = 5;  // pixels above an item's lower edge that resize instead of move

// t moved to the nearest unit boundary of its day.
QDateTime snapped(const QDateTime& t, int unitMinutes) {
    const QDateTime midnight(t.date(), QTime(0, 0));
    const qint64 unit = qint64(unitMinutes) * 60;
    const qint64 secs = midnight.secsTo(t);
    return midnight.addSecs((secs + unit / 2) / unit * unit);
}

QDateTime itemEnd(const PlannerItem& it, int unitMinutes) {
    return (it.end.isValid() && it.end > it.start) ? it.end : it.start.addSecs(qint64(unitMinutes) * 60);
}
}  // namespace

Planner::Planner(QWidget* parent)
    : QAbstractScrollArea(parent), items_(new PlannerItemModel(this)), startDate_(QDate::currentDate()) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    titleFont_ = font();
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        if (!syncing_) topY_ = v;
        viewport()->update();
    });
    auto modelChanged = [this] { changed(); };
    connect(items_, &QAbstractItemModel::rowsInserted, this, modelChanged);
    connect(items_, &QAbstractItemModel::dataChanged, this, modelChanged);
    connect(items_, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex&, int first, int last) {
        if (selected_ >= first && selected_ <= last) selected_ = -1;
        else if (selected_ > last) selected_ -= last - first + 1;
        changed();
    });
    connect(items_, &QAbstractItemModel::modelReset, this, [this] {
        selected_ = -1;
        changed();
    });
    syncScroll();
}

void Planner::beginUpdate() { ++updates_; }

void Planner::endUpdate() {
    if (updates_ == 0) return;
    if (--updates_ == 0) viewport()->update();
}

void Planner::changed() {
    if (updates_ == 0) viewport()->update();
}

void Planner::setModeStartTime(const QDateTime& t) {
    if (!t.isValid()) return;
    startDate_ = t.date();
    changed();
}

void Planner::setDayCount(int days) {
    dayCount_ = qMax(1, days);
    changed();
}

void Planner::setDisplayUnitMinutes(int minutes) {
    if (minutes <= 0 || kMinutesPerDay % minutes != 0) return;
    const int row = viewRow();
    unitMinutes_ = minutes;
    topY_ = row * unitSize_;
    syncScroll();
}

void Planner::setItemTitleFont(const QFont& font) {
    titleFont_ = font;
    changed();
}

void Planner::setDisplayUnitSize(int pixels) {
    if (pixels <= 0) return;
    const int row = viewRow();
    unitSize_ = pixels;
    topY_ = row * unitSize_;
    syncScroll();
}

void Planner::setViewStart(const QDateTime& t) {
    if (!t.isValid()) return;
    const QTime time = t.time();
    setViewRow((time.hour() * 60 + time.minute()) / unitMinutes_);
}

int Planner::viewRow() const { return topY_ / unitSize_; }

void Planner::setViewRow(int row) {
    topY_ = qBound(0, row, rowCount() - 1) * unitSize_;
    syncScroll();
}

QTime Planner::firstVisibleTime() const {
    const int minutes = verticalScrollBar()->value() / unitSize_ * unitMinutes_;
    return QTime(0, 0).addSecs(minutes * 60);
}

void Planner::setSelectedItem(int index) {
    selected_ = (index >= 0 && index < items_->count()) ? index : -1;
    changed();
}

QRect Planner::gridArea() const {
    const QRect r = viewport()->rect();
    return QRect(r.left(), r.top() + kHeaderHeight, r.width(), qMax(0, r.height() - kHeaderHeight));
}

int Planner::columnWidth() const { return qMax(1, (viewport()->width() - kRulerWidth) / dayCount_); }

void Planner::syncScroll() {
    const int content = rowCount() * unitSize_;
    QScrollBar* bar = verticalScrollBar();
    syncing_ = true;
    bar->setRange(0, qMax(0, content - gridArea().height()));
    bar->setPageStep(gridArea().height());
    bar->setSingleStep(unitSize_);
    bar->setValue(topY_);
    syncing_ = false;
    viewport()->update();
}

void Planner::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    syncScroll();
}

QVector<Planner::Piece> Planner::layout() const {
    QVector<Piece> pieces;
    const int colW = columnWidth();
    const qint64 unitSecs = qint64(unitMinutes_) * 60;
    for (int day = 0; day < dayCount_; ++day) {
        const QDateTime dayStart(startDate_.addDays(day), QTime(0, 0));
        const QDateTime dayEnd(startDate_.addDays(day + 1), QTime(0, 0));
        struct Span {
            int item;
            qint64 from, to;  // seconds since the day's midnight
        };
        QVector<Span> spans;
        for (int i = 0; i < items_->count(); ++i) {
            const PlannerItem& it = items_->at(i);
            if (!it.start.isValid()) continue;
            const QDateTime end = (it.end.isValid() && it.end > it.start) ? it.end : it.start.addSecs(unitSecs);
            if (end <= dayStart || it.start >= dayEnd) continue;
            const qint64 from = qMax<qint64>(0, dayStart.secsTo(it.start));
            const qint64 to = qMin<qint64>(kMinutesPerDay * 60, dayStart.secsTo(end));
            spans.append({i, from, to});
        }
        std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.from < b.from; });
        // Overlapping items share the column side by side: each takes the first free lane.
        QVector<qint64> laneEnds;
        QVector<int> lanes;
        for (const Span& s : spans) {
            int lane = 0;
            while (lane < laneEnds.size() && laneEnds[lane] > s.from) ++lane;
            if (lane == laneEnds.size()) laneEnds.append(s.to);
            else laneEnds[lane] = s.to;
            lanes.append(lane);
        }
        const int laneCount = qMax(1, int(laneEnds.size()));
        const int laneW = qMax(1, colW / laneCount);
        for (int k = 0; k < spans.size(); ++k) {
            const Span& s = spans[k];
            const int y1 = int(s.from * unitSize_ / unitSecs);
            const int y2 = qMax(y1 + 4, int(s.to * unitSize_ / unitSecs));
            const int x = kRulerWidth + day * colW + lanes[k] * laneW;
            pieces.append({s.item, QRect(x + 1, y1 + 1, laneW - 2, y2 - y1 - 1)});
        }
    }
    return pieces;
}

QRect Planner::itemRect(int index) const {
    const int dy = gridArea().top() - verticalScrollBar()->value();
    for (const Piece& p : layout())
        if (p.item == index) return p.rect.translated(0, dy);
    return {};
}

int Planner::itemAt(const QPoint& pos) const {
    if (!gridArea().contains(pos)) return -1;
    const int dy = gridArea().top() - verticalScrollBar()->value();
    const QVector<Piece> pieces = layout();
    for (auto it = pieces.crbegin(); it != pieces.crend(); ++it)  // the last painted is on top
        if (it->rect.translated(0, dy).contains(pos)) return it->item;
    return -1;
}

// --- editing ------------------------------------------------------------------------------------

void Planner::setSelectedRange(const QDateTime& start, const QDateTime& end) {
    if (!start.isValid() || !end.isValid() || end <= start) return clearSelectedRange();
    rangeStart_ = start;
    rangeEnd_ = end;
    changed();
}

void Planner::clearSelectedRange() {
    rangeStart_ = rangeEnd_ = rangeAnchor_ = QDateTime();
    changed();
}

int Planner::insertItem(const PlannerItem& item) {
    if (readOnly_) return -1;
    const int index = items_->add(item);
    emit itemInserted(index);
    return index;
}

bool Planner::updateItem(int index, const PlannerItem& item) {
    if (readOnly_ || index < 0 || index >= items_->count()) return false;
    items_->set(index, item);
    emit itemUpdated(index);
    return true;
}

bool Planner::deleteItem(int index) {
    if (readOnly_ || index < 0 || index >= items_->count()) return false;
    emit itemAboutToBeDeleted(index);
    items_->remove(index);
    return true;
}

bool Planner::runDialog(const ItemDialog& custom, PlannerItem& item, bool withTimes) {
    if (custom) return custom(this, item);
    QDialog dialog(this);
    dialog.setWindowTitle(withTimes ? tr("Edit item") : tr("Insert item"));
    auto* form = new QFormLayout(&dialog);
    // What each field showed right after it was filled: a value the user left alone stays as the
    // item holds it, however the field shows it.
    FilledFields filled;
    auto* title = new QLineEdit(&dialog);
    filled.fill(title, item.title);
    auto* text = new QPlainTextEdit(&dialog);
    filled.fill(text, item.text);
    form->addRow(tr("Title"), title);
    form->addRow(tr("Text"), text);
    QDateTimeEdit* start = nullptr;
    QDateTimeEdit* end = nullptr;
    const QDateTime shownEnd = itemEnd(item, unitMinutes_);
    if (withTimes) {
        start = new QDateTimeEdit(&dialog);
        filled.fill(start, item.start);
        end = new QDateTimeEdit(&dialog);
        filled.fill(end, shownEnd);
        start->setCalendarPopup(true);
        end->setCalendarPopup(true);
        form->addRow(tr("Start"), start);
        form->addRow(tr("End"), end);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    title->setFocus();
    if (dialog.exec() != QDialog::Accepted) return false;
    item.title = filled.take(title, item.title);
    item.text = filled.take(text, item.text);
    if (withTimes) {
        item.start = filled.take(start, item.start);
        const QDateTime taken = filled.take(end, shownEnd);
        item.end = taken > item.start ? taken : item.start.addSecs(qint64(unitMinutes_) * 60);
    }
    return true;
}

void Planner::insertOnRange(const QString& typed, bool withDialog) {
    if (readOnly_ || !rangeStart_.isValid()) return;
    PlannerItem item;
    item.title = typed;
    item.start = rangeStart_;
    item.end = rangeEnd_;
    if (withDialog && !runDialog(insertDialog_, item, false)) return;
    clearSelectedRange();
    const int index = insertItem(item);
    if (index >= 0) setSelectedItem(index);
}

QDateTime Planner::timeAt(const QPoint& pos) const {
    const QRect grid = gridArea();
    if (pos.x() < kRulerWidth || pos.y() < grid.top()) return {};
    const int day = qMin(dayCount_ - 1, (pos.x() - kRulerWidth) / columnWidth());
    const int row = qBound(0, (pos.y() - grid.top() + verticalScrollBar()->value()) / unitSize_, rowCount() - 1);
    return QDateTime(startDate_.addDays(day), QTime(0, 0)).addSecs(qint64(row) * unitMinutes_ * 60);
}

void Planner::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    const QPoint pos = event->position().toPoint();
    const int hit = itemAt(pos);
    drag_ = Drag::None;
    if (hit >= 0) {
        clearSelectedRange();
        setSelectedItem(hit);
        emit itemSelected(hit);
        if (!readOnly_ && updateMode_ != UpdateMode::None && items_->at(hit).start.isValid()) {
            drag_ = itemRect(hit).bottom() - pos.y() < kResizeGrip ? Drag::Resize : Drag::Move;
            dragFrom_ = pos;
            dragOriginal_ = items_->at(hit);
        }
    } else {
        setSelectedItem(-1);
        const QDateTime t = timeAt(pos);
        if (t.isValid()) {
            rangeAnchor_ = t;
            setSelectedRange(t, t.addSecs(qint64(unitMinutes_) * 60));
            rangeAnchor_ = t;
            drag_ = Drag::Range;
        }
    }
}

void Planner::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const qint64 unit = qint64(unitMinutes_) * 60;
    if (drag_ == Drag::Range) {
        QDateTime t = timeAt(pos);
        if (!t.isValid()) return;
        t = QDateTime(rangeAnchor_.date(), t.time());  // a range stays within its day
        const QDateTime anchor = rangeAnchor_;
        setSelectedRange(qMin(anchor, t), qMax(anchor, t).addSecs(unit));
        rangeAnchor_ = anchor;
        return;
    }
    if ((drag_ != Drag::Move && drag_ != Drag::Resize) || selected_ < 0) return;
    const int rows = qRound(double(pos.y() - dragFrom_.y()) / unitSize_);
    PlannerItem it = dragOriginal_;
    const QDateTime end = itemEnd(it, unitMinutes_);
    if (drag_ == Drag::Move) {
        const int days = qRound(double(pos.x() - dragFrom_.x()) / columnWidth());
        if (rows == 0 && days == 0) {
            items_->set(selected_, it);
            return;
        }
        const qint64 length = it.start.secsTo(end);
        it.start = snapped(it.start.addDays(days).addSecs(rows * unit), unitMinutes_);
        it.end = it.start.addSecs(length);
    } else {
        if (rows == 0) {
            items_->set(selected_, it);
            return;
        }
        it.end = qMax(snapped(end.addSecs(rows * unit), unitMinutes_), it.start.addSecs(unit));
    }
    items_->set(selected_, it);
}

void Planner::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mouseReleaseEvent(event);
    const Drag drag = std::exchange(drag_, Drag::None);
    if (drag == Drag::Range) {
        if (mouseInsert_ != MouseInsertMode::None)
            insertOnRange(QString(), mouseInsert_ == MouseInsertMode::DialogAfterSelection);
        return;
    }
    if ((drag == Drag::Move || drag == Drag::Resize) && selected_ >= 0) {
        const PlannerItem now = items_->at(selected_);
        if (now.start != dragOriginal_.start || now.end != dragOriginal_.end) updateItem(selected_, now);
    }
}

void Planner::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mouseDoubleClickEvent(event);
    drag_ = Drag::None;
    const int hit = itemAt(event->position().toPoint());
    if (hit < 0 || readOnly_ || updateMode_ != UpdateMode::Dialog) return;
    PlannerItem item = items_->at(hit);
    if (runDialog(editDialog_, item, true)) updateItem(hit, item);
}

void Planner::keyPressEvent(QKeyEvent* event) {
    const qint64 unit = qint64(unitMinutes_) * 60;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Delete:
        if (selected_ >= 0 && !readOnly_) deleteItem(selected_);
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right: {
        setSelectedItem(-1);
        if (!rangeStart_.isValid()) {
            const QDateTime t(startDate_, firstVisibleTime());
            setSelectedRange(t, t.addSecs(unit));
            return;
        }
        const QDateTime dayStart(rangeStart_.date(), QTime(0, 0));
        const QDateTime dayEnd = dayStart.addDays(1);
        const int step = (event->key() == Qt::Key_Up || event->key() == Qt::Key_Left) ? -1 : 1;
        if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
            const QDate day = rangeStart_.date().addDays(step);
            if (day < startDate_ || day >= startDate_.addDays(dayCount_)) return;
            setSelectedRange(rangeStart_.addDays(step), rangeEnd_.addDays(step));
        } else if (shift) {  // the end grows or shrinks, never below one unit
            const QDateTime end = rangeEnd_.addSecs(step * unit);
            if (end > rangeStart_ && end <= dayEnd) setSelectedRange(rangeStart_, end);
        } else {
            const QDateTime start = rangeStart_.addSecs(step * unit);
            const QDateTime end = rangeEnd_.addSecs(step * unit);
            if (start >= dayStart && end <= dayEnd) setSelectedRange(start, end);
        }
        return;
    }
    default: break;
    }
    const QString typed = event->text();
    if (!readOnly_ && rangeStart_.isValid() && keyboardInsert_ != KeyboardInsertMode::None && !typed.isEmpty() &&
        typed.at(0).isPrint() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        insertOnRange(typed, keyboardInsert_ == KeyboardInsertMode::SelectionDialog);
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void Planner::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    const QPalette& pal = palette();
    const QRect vr = viewport()->rect();
    const QRect grid = gridArea();
    const int colW = columnWidth();
    const int scroll = verticalScrollBar()->value();
    p.fillRect(vr, pal.base());

    // Time line rows and the ruler.
    p.save();
    p.setClipRect(grid);
    const int firstRow = scroll / unitSize_;
    const int lastRow = qMin(rowCount() - 1, (scroll + grid.height()) / unitSize_);
    const QColor line = pal.color(QPalette::Mid);
    const QColor faint = pal.color(QPalette::Midlight);
    for (int row = firstRow; row <= lastRow; ++row) {
        const int y = grid.top() + row * unitSize_ - scroll;
        const int minutes = row * unitMinutes_;
        const bool onHour = minutes % 60 == 0;
        p.setPen(onHour ? line : faint);
        p.drawLine(onHour ? 0 : kRulerWidth, y, vr.right(), y);
        if (onHour) {
            p.setPen(pal.color(QPalette::Text));
            p.drawText(QRect(2, y, kRulerWidth - 6, unitSize_), Qt::AlignRight | Qt::AlignTop,
                       QTime(minutes / 60, 0).toString(QStringLiteral("HH:mm")));
        }
    }
    p.setPen(line);
    for (int day = 0; day <= dayCount_; ++day) {
        const int x = kRulerWidth + day * colW;
        p.drawLine(x, grid.top(), x, grid.bottom());
    }

    // The selected range.
    const int dy = grid.top() - scroll;
    if (rangeStart_.isValid()) {
        const int day = int(startDate_.daysTo(rangeStart_.date()));
        if (day >= 0 && day < dayCount_) {
            const QDateTime midnight(rangeStart_.date(), QTime(0, 0));
            const qint64 unitSecs = qint64(unitMinutes_) * 60;
            const int y1 = int(midnight.secsTo(rangeStart_) * unitSize_ / unitSecs);
            const int y2 = int(midnight.secsTo(rangeEnd_) * unitSize_ / unitSecs);
            QColor sel = pal.color(QPalette::Highlight);
            sel.setAlpha(90);
            p.fillRect(QRect(kRulerWidth + day * colW + 1, y1 + dy, colW - 1, y2 - y1), sel);
        }
    }

    // Items.
    for (const Piece& piece : layout()) {
        const PlannerItem& it = items_->at(piece.item);
        const QRect r = piece.rect.translated(0, dy);
        if (!r.intersects(grid)) continue;
        const QColor bg = it.color.isValid() ? it.color : pal.color(QPalette::AlternateBase);
        const QColor fg = it.fontColor.isValid() ? it.fontColor : pal.color(QPalette::Text);
        const QColor titleBg = it.titleColor.isValid() ? it.titleColor : pal.color(QPalette::Button);
        const QColor titleFg = it.titleFontColor.isValid() ? it.titleFontColor : pal.color(QPalette::ButtonText);
        p.fillRect(r, bg);
        const int titleHeight = qMax(kTitleHeight, QFontMetrics(titleFont_).height() + 4);
        const QRect title(r.left(), r.top(), r.width(), qMin(titleHeight, r.height()));
        p.fillRect(title, titleBg);
        p.setPen(titleFg);
        p.setFont(titleFont_);
        p.drawText(title.adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, it.title);
        p.setFont(font());
        if (r.height() > titleHeight) {
            p.setPen(fg);
            p.drawText(r.adjusted(3, titleHeight + 1, -3, -1), Qt::AlignTop | Qt::AlignLeft | Qt::TextWordWrap, it.text);
        }
        p.setPen(QPen(piece.item == selected_ ? pal.color(QPalette::Highlight) : line, piece.item == selected_ ? 2 : 1));
        p.drawRect(r.adjusted(0, 0, -1, -1));
    }
    p.restore();

    // Day headers.
    const QRect header(vr.left(), vr.top(), vr.width(), kHeaderHeight);
    p.fillRect(header, pal.button());
    p.setPen(pal.color(QPalette::ButtonText));
    for (int day = 0; day < dayCount_; ++day) {
        const QRect cell(kRulerWidth + day * colW, header.top(), colW, header.height());
        p.drawText(cell, Qt::AlignCenter, QLocale::system().toString(startDate_.addDays(day), QLocale::ShortFormat));
    }
    p.setPen(line);
    p.drawLine(header.bottomLeft(), header.bottomRight());
}

}  // namespace quillon
