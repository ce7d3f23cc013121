#pragma once
// A list whose rows are plain data in a model, painted by one delegate: a list of ten thousand rows
// costs a few bytes per row, and only the rows on screen are painted and get their thumbnails.
//
// Each row has a height, a tag string, a style name (a second string for the caller's own use), a
// text, an optional thumbnail (the picture at thumbnailPath, 25x25 at x 3) and an optional label
// (word-wrapped, to the right of the thumbnail), plus the ID of the record it stands for.
#include <QAbstractListModel>
#include <QListView>
#include <QPointer>
#include <QTimer>
#include <QString>
#include <QVector>

namespace quillon {

class ThumbnailCache;  // platform/ui/ThumbnailCache.h

struct RowItem {
    int height = 25;
    QString tag;
    QString styleName;
    QString text;
    QString thumbnailPath;  // empty: no thumbnail
    QString label;          // empty: no label
    qint64 recordId = 0;    // 0: no record
    bool header = false;    // a group header: shown bold, never selected
};

class RowModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        TagRole = Qt::UserRole + 1,
        StyleNameRole,
        LabelRole,
        ThumbnailPathRole,
        RecordIdRole,
        HeaderRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    int count() const { return int(rows_.size() + pending_.size()); }
    const RowItem& item(int row) const;  // row < count()
    int append(const RowItem& item);     // returns the new row
    void remove(int row);
    void clear();
    // While batching, appended rows are announced to views in one step at endBatch().
    void beginBatch();
    void endBatch();

private:
    void flush();
    QVector<RowItem> rows_;
    QVector<RowItem> pending_;
    int batch_ = 0;
};

class RowList : public QListView {
    Q_OBJECT
public:
    explicit RowList(QWidget* parent = nullptr);
    ~RowList() override;

    RowModel* rows() const { return model_; }
    void setThumbnailCache(ThumbnailCache* cache);  // default: ThumbnailCache::shared()
    ThumbnailCache* thumbnailCache() const;

    int count() const { return model_->count(); }
    int addRow(const RowItem& item);  // appends; returns the row
    int addHeader(const QString& text);
    static constexpr int kScrollSettleMs = 60;  // stand-still before the rows on screen are decoded
    const RowItem& item(int row) const { return model_->item(row); }
    void removeRow(int row);  // out of range: nothing; removing the selected row leaves none selected
    void clear();             // removes every row (and so the selection)
    int findRecord(qint64 recordId) const;  // first row with that ID, or -1

    // Rows added between these are announced and painted once; nests; endUpdate matches beginUpdate.
    void beginUpdate();
    void endUpdate();

    // The selected row, or -1 when none is selected (a current row without selection counts as none).
    int selectedRow() const;
    // Selects and shows `row`; -1 clears the selection.
    void setSelectedRow(int row);

    // True while the list scrolls: rows passing by show the thumbnails already decoded and ask for
    // none until the list has stood still a moment.
    bool scrolling() const;

    void setRowHidden(int row, bool hidden) { QListView::setRowHidden(row, hidden); }

signals:
    // The user chose a row: a click on it (also on the row already selected) or a move of the
    // selection to it with the keys.
    void itemClicked(int row);
    void listClicked();          // any click in the list, after the selection has followed it
    void rowSelectionChanged();  // the selection changed, whatever caused it
    void focusEntered();         // the list got the keyboard focus

protected:
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Tells the thumbnail cache which pictures this list shows now (none while it is hidden).
    void retainVisibleThumbnails();

    RowModel* model_;
    QPointer<ThumbnailCache> cache_;
    int updates_ = 0;
    QTimer* scrollSettle_ = nullptr;
};

}  // namespace quillon
