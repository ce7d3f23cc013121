#pragma once
// A day planner: one column per shown day, a time line down the left, and the items placed by their
// start and end. The items live in a model (PlannerItemModel) that can be filled and read without
// any painting.
//
// Interaction: selecting an item with the mouse works in every case and reports itemSelected. Unless
// the planner is read-only, the user can select a free time range (mouse drag, or the arrow keys with
// Shift) and insert an item on it by typing or through the insert dialog (per the keyboard and mouse
// insert modes), move an item (drag its body) or resize it (drag its lower edge) in steps of the
// time-line unit, edit it in the edit dialog (double-click, update mode Dialog) and delete it with
// the Delete key. The programmatic insertItem / updateItem / deleteItem take the same path and raise
// the same signals. The dialogs can be replaced (tests script them).
#include <QAbstractListModel>
#include <QAbstractScrollArea>
#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QString>
#include <QVector>

#include <functional>

namespace quillon {

struct PlannerItem {
    QString title;
    QString text;
    QDateTime start;  // invalid: not placed on the time line
    QDateTime end;    // invalid or not after start: one display unit long
    int tag = 0;
    QColor titleColor;      // title background; invalid: the planner's default
    QColor titleFontColor;  // title text
    QColor color;           // item background
    QColor fontColor;       // item text
    QString hint;           // caller's marker, e.g. for items the user inserted
};

class PlannerItemModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        TitleRole = Qt::DisplayRole,
        TextRole = Qt::UserRole + 1,
        StartRole,
        EndRole,
        TagRole,
        TitleColorRole,
        TitleFontColorRole,
        ColorRole,
        FontColorRole,
        HintRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(items_.size()); }
    const PlannerItem& at(int index) const { return items_.at(index); }
    int add(const PlannerItem& item);  // appends; returns its index
    void set(int index, const PlannerItem& item);
    void remove(int index);
    void clear();

private:
    QVector<PlannerItem> items_;
};

class Planner : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class KeyboardInsertMode { None, Selection, SelectionDialog };  // typing on a selected range
    enum class MouseInsertMode { None, Selection, DialogAfterSelection }; // releasing a dragged range
    enum class UpdateMode { None, Direct, Dialog };  // moving, resizing, editing an item

    explicit Planner(QWidget* parent = nullptr);

    PlannerItemModel& items() { return *items_; }
    const PlannerItemModel& items() const { return *items_; }

    // Drawing is held back between these (they nest); PlannerUpdateGuard pairs them for a scope.
    void beginUpdate();
    void endUpdate();
    bool isUpdating() const { return updates_ > 0; }

    bool isReadOnly() const { return readOnly_; }
    void setReadOnly(bool on) { readOnly_ = on; }
    KeyboardInsertMode keyboardInsertMode() const { return keyboardInsert_; }
    void setKeyboardInsertMode(KeyboardInsertMode m) { keyboardInsert_ = m; }
    MouseInsertMode mouseInsertMode() const { return mouseInsert_; }
    void setMouseInsertMode(MouseInsertMode m) { mouseInsert_ = m; }
    UpdateMode updateMode() const { return updateMode_; }
    void setUpdateMode(UpdateMode m) { updateMode_ = m; }

    // The first day shown (its date; the time part is ignored) and how many days are shown.
    QDate modeStartDate() const { return startDate_; }
    void setModeStartTime(const QDateTime& t);
    int dayCount() const { return dayCount_; }
    void setDayCount(int days);

    // The time line: one row per display unit (minutes), each row displayUnitSize pixels high.
    int displayUnitMinutes() const { return unitMinutes_; }
    void setDisplayUnitMinutes(int minutes);  // divides a day; otherwise kept as it was
    int displayUnitSize() const { return unitSize_; }
    void setDisplayUnitSize(int pixels);
    int rowCount() const { return 24 * 60 / unitMinutes_; }

    // The font of the items' titles (the planner's own font until set); the title band grows with it.
    QFont itemTitleFont() const { return titleFont_; }
    void setItemTitleFont(const QFont& font);

    // Scrolls so that the row holding t's time of day is the first visible row.
    void setViewStart(const QDateTime& t);
    // The first visible row as asked for (the view shows it as far as its height lets it scroll).
    int viewRow() const;
    void setViewRow(int row);
    QTime firstVisibleTime() const;  // time of the row actually at the top

    int selectedItem() const { return selected_; }  // -1: none
    void setSelectedItem(int index);                 // does not report itemSelected

    // Where the item's first piece is painted, in viewport coordinates; empty when it is not placed
    // on a shown day.
    QRect itemRect(int index) const;
    int itemAt(const QPoint& viewportPos) const;  // -1 when no item is there

    // The selected free time range (both invalid when none); start < end, snapped to the unit.
    QDateTime rangeStart() const { return rangeStart_; }
    QDateTime rangeEnd() const { return rangeEnd_; }
    void setSelectedRange(const QDateTime& start, const QDateTime& end);
    void clearSelectedRange();

    // Editing. Each refuses (returns -1 / false, raises nothing) while the planner is read-only.
    // insertItem lists the item, then raises itemInserted; updateItem stores it, then raises
    // itemUpdated; deleteItem raises itemAboutToBeDeleted, then removes the item.
    int insertItem(const PlannerItem& item);
    bool updateItem(int index, const PlannerItem& item);
    bool deleteItem(int index);

    // The dialogs: they fill in the item and return false when the user cancels. The insert
    // dialog edits title and text, the edit dialog title, text, start and end. Unset: the
    // planner's own dialogs.
    using ItemDialog = std::function<bool(QWidget* parent, PlannerItem& item)>;
    void setInsertDialog(ItemDialog dialog) { insertDialog_ = std::move(dialog); }
    void setEditDialog(ItemDialog dialog) { editDialog_ = std::move(dialog); }

    QSize sizeHint() const override { return QSize(426, 400); }

signals:
    void itemSelected(int index);          // the user selected an item
    void itemInserted(int index);          // the user inserted an item
    void itemUpdated(int index);           // the user moved, resized or edited an item
    void itemAboutToBeDeleted(int index);  // the user is deleting an item

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Piece {
        int item;
        QRect rect;  // content coordinates (y from midnight, not scrolled)
    };
    QVector<Piece> layout() const;
    QRect gridArea() const;  // the part of the viewport below the day headers
    int columnWidth() const;
    void syncScroll();
    void changed();
    QDateTime timeAt(const QPoint& viewportPos) const;  // snapped down to the unit; invalid off-grid
    void insertOnRange(const QString& typed, bool withDialog);
    bool runDialog(const ItemDialog& custom, PlannerItem& item, bool withTimes);

    enum class Drag { None, Move, Resize, Range };

    PlannerItemModel* items_;
    int updates_ = 0;
    bool readOnly_ = false;
    KeyboardInsertMode keyboardInsert_ = KeyboardInsertMode::None;
    MouseInsertMode mouseInsert_ = MouseInsertMode::None;
    UpdateMode updateMode_ = UpdateMode::None;
    QDate startDate_;
    int dayCount_ = 1;
    int unitMinutes_ = 15;
    int unitSize_ = 25;
    QFont titleFont_;
    int topY_ = 0;  // asked-for scroll position in pixels
    bool syncing_ = false;
    int selected_ = -1;
    QDateTime rangeStart_, rangeEnd_, rangeAnchor_;
    Drag drag_ = Drag::None;
    QPoint dragFrom_;
    PlannerItem dragOriginal_;
    ItemDialog insertDialog_, editDialog_;
};

class PlannerUpdateGuard {
public:
    explicit PlannerUpdateGuard(Planner& planner) : planner_(planner) { planner_.beginUpdate(); }
    ~PlannerUpdateGuard() { planner_.endUpdate(); }
    PlannerUpdateGuard(const PlannerUpdateGuard&) = delete;
    PlannerUpdateGuard& operator=(const PlannerUpdateGuard&) = delete;

private:
    Planner& planner_;
};

}  // namespace quillon
