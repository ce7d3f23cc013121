#pragma once
// The multi-column list of the service windows: a header with titled columns of fixed start
// widths, and rows that each hold the item they show (an album, a photo, a contact) by shared
// ownership. A new fetch refills the list with new items; a handler that still holds an item of the
// old rows keeps it alive and never reaches an item of the new fetch by position.
//
// Texts are shown as plain text. The current row follows the mouse and the keyboard alike (arrow
// keys, Home, End, Page Up/Down), and currentRowChanged reports either.
#include <QAbstractTableModel>
#include <QStringList>
#include <QTreeView>

#include <functional>
#include <memory>
#include <typeindex>
#include <vector>

namespace quillon {

class ItemListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Row {
        QStringList texts;
        std::shared_ptr<void> item;
        std::type_index type = typeid(void);
    };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void setTitles(const QStringList& titles);
    const Row* row(int r) const;  // null when out of range
    int append(Row row);
    void setText(int r, int column, const QString& text);
    void remove(int r);
    void reset(std::vector<Row> rows);

private:
    QStringList titles_;
    std::vector<Row> rows_;
};

class ItemListView : public QTreeView {
    Q_OBJECT
public:
    struct Column {
        QString title;
        int width;
    };

    explicit ItemListView(QWidget* parent = nullptr);
    // The header's titles and start widths (the user may resize them).
    void setColumns(const QList<Column>& columns);
    int columnCount() const;

    int count() const;
    // Removes every row; no row is current or selected afterwards.
    void clear();

    // Appends a row that holds `item`, with one text per column (missing texts are empty).
    template <class T>
    int addRow(std::shared_ptr<T> item, const QStringList& texts) {
        return model_->append({texts, std::static_pointer_cast<void>(std::move(item)), typeid(T)});
    }
    // Replaces all rows at once: one row per item, in order, with the texts `texts` gives it.
    template <class T>
    void fill(const std::vector<std::shared_ptr<T>>& items, const std::function<QStringList(const T&)>& texts) {
        std::vector<ItemListModel::Row> rows;
        rows.reserve(items.size());
        for (const auto& it : items)
            rows.push_back({it ? texts(*it) : QStringList(), std::static_pointer_cast<void>(it), typeid(T)});
        model_->reset(std::move(rows));
    }
    // The item of row `row`: null when the row does not exist, holds no item or holds another type.
    template <class T>
    std::shared_ptr<T> item(int row) const {
        const ItemListModel::Row* r = model_->row(row);
        if (!r || r->type != std::type_index(typeid(T))) return nullptr;
        return std::static_pointer_cast<T>(r->item);
    }
    // The item of the current row (null when none is current).
    template <class T>
    std::shared_ptr<T> currentItem() const {
        return item<T>(currentRow());
    }
    QString text(int row, int column = 0) const;
    void setText(int row, int column, const QString& text);
    void removeRow(int row);  // out of range: nothing

    // The current (and selected) row, -1 when none.
    int currentRow() const;
    // Makes `row` current and selected and scrolls to it; -1 (or out of range) clears both.
    void setCurrentRow(int row);

signals:
    // The current row changed, by mouse, keyboard or code (-1: none).
    void currentRowChanged(int row);
    // A mouse click on a row, also on the row that is already current.
    void rowClicked(int row);
    // The user chose a row, with the mouse or the keyboard: a click (also on the current row), a key
    // that moves the current row, or Return/Enter on it (which then goes no further while this
    // signal is listened to).
    void rowChosen(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void reportCurrentRow();
    void fitTitles();

    ItemListModel* model_;
    int reported_ = -1;
};

}  // namespace quillon
