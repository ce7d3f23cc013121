#include "platform/ui/ItemListView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMetaMethod>

namespace quillon {

int ItemListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int ItemListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(titles_.size());
}

QVariant ItemListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::AccessibleTextRole) return {};
    return rows_[size_t(index.row())].texts.value(index.column());
}

QVariant ItemListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return titles_.value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

void ItemListModel::setTitles(const QStringList& titles) {
    beginResetModel();
    titles_ = titles;
    endResetModel();
}

const ItemListModel::Row* ItemListModel::row(int r) const {
    return r >= 0 && r < int(rows_.size()) ? &rows_[size_t(r)] : nullptr;
}

int ItemListModel::append(Row row) {
    const int r = int(rows_.size());
    beginInsertRows({}, r, r);
    rows_.push_back(std::move(row));
    endInsertRows();
    return r;
}

void ItemListModel::setText(int r, int column, const QString& text) {
    if (r < 0 || r >= int(rows_.size()) || column < 0) return;
    QStringList& texts = rows_[size_t(r)].texts;
    while (texts.size() <= column) texts << QString();
    texts[column] = text;
    emit dataChanged(index(r, column), index(r, column));
}

void ItemListModel::remove(int r) {
    if (r < 0 || r >= int(rows_.size())) return;
    beginRemoveRows({}, r, r);
    rows_.erase(rows_.begin() + r);
    endRemoveRows();
}

void ItemListModel::reset(std::vector<Row> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

ItemListView::ItemListView(QWidget* parent) : QTreeView(parent), model_(new ItemListModel(this)) {
    setModel(model_);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->setStretchLastSection(true);
    header()->setSectionsMovable(false);
    // The current row counts once it is selected too (a view may set a current index without
    // selecting it, when it gets the focus); a reset (clear, fill) leaves none.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, &ItemListView::reportCurrentRow);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &ItemListView::reportCurrentRow);
    connect(model_, &QAbstractItemModel::modelReset, this, &ItemListView::reportCurrentRow);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, &ItemListView::reportCurrentRow);
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& i) {
        if (i.isValid()) {
            emit rowClicked(i.row());
            emit rowChosen(i.row());
        }
    });
}

void ItemListView::changeEvent(QEvent* event) {
    QTreeView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) fitTitles();
}

// A column is never narrower than its title in the font of the moment (a style may enlarge it).
void ItemListView::fitTitles() {
    for (int i = 0; i < model_->columnCount(); ++i)
        header()->resizeSection(i, qMax(header()->sectionSize(i), header()->sectionSizeHint(i)));
}

void ItemListView::keyPressEvent(QKeyEvent* event) {
    const int before = currentRow();
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool upDown = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down;
    // The list took the focus with its cursor on the first row, not yet chosen: the first arrow
    // (or Return) chooses that row instead of moving past it.
    const QModelIndex cursor = currentIndex();
    if (before < 0 && cursor.isValid() && (upDown || enter) && event->modifiers() == Qt::NoModifier) {
        event->accept();
        setCurrentRow(cursor.row());
        emit rowChosen(cursor.row());
        return;
    }
    if (enter && before >= 0 && isSignalConnected(QMetaMethod::fromSignal(&ItemListView::rowChosen))) {
        event->accept();  // not the dialog's default button
        emit rowChosen(before);
        return;
    }
    QTreeView::keyPressEvent(event);
    const int after = currentRow();
    if (after >= 0 && after != before) emit rowChosen(after);
}

void ItemListView::setColumns(const QList<Column>& columns) {
    QStringList titles;
    for (const Column& c : columns) titles << c.title;
    model_->setTitles(titles);
    for (int i = 0; i < columns.size(); ++i) header()->resizeSection(i, columns.at(i).width);
    fitTitles();
}

int ItemListView::columnCount() const { return model_->columnCount(); }

int ItemListView::count() const { return model_->rowCount(); }

void ItemListView::clear() { model_->reset({}); }

QString ItemListView::text(int row, int column) const {
    const ItemListModel::Row* r = model_->row(row);
    return r ? r->texts.value(column) : QString();
}

void ItemListView::setText(int row, int column, const QString& text) { model_->setText(row, column, text); }

void ItemListView::removeRow(int row) { model_->remove(row); }

void ItemListView::reportCurrentRow() {
    const int row = currentRow();
    if (row == reported_) return;
    reported_ = row;
    emit currentRowChanged(row);
}

int ItemListView::currentRow() const {
    const QModelIndex i = currentIndex();
    return i.isValid() && selectionModel()->isRowSelected(i.row(), {}) ? i.row() : -1;
}

void ItemListView::setCurrentRow(int row) {
    if (row < 0 || row >= count()) {
        selectionModel()->clear();  // clears the current index too
        return;
    }
    const QModelIndex i = model_->index(row, 0);
    selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(i);
}

}  // namespace quillon
