#pragma once
// A day planner: one column per shown day, a time line down the left, and the items placed by their
// start and end. The items live in a model (PlannerItemModel) that can be filled and read without
// any painting.
//
// Interaction settings: the planner is read-only or not, and keeps how the user may insert items
// (keyboard, mouse) and update them. Selecting an item with the mouse works in every case and
// reports itemSelected. The editing interaction itself (inserting on a selected time range, moving
// and resizing items, the edit dialog) is not built yet: the insert and update settings are kept for
// it, and itemInserted / itemUpdated / itemAboutToBeDeleted are the signals it will report through.
#include <QAbstractListModel>
#include <QAbstractScrollArea>
#include <QColor>
#include <QDateTime>
#include <QString>
#include <QVector>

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
    int topY_ = 0;  // asked-for scroll position in pixels
    bool syncing_ = false;
    int selected_ = -1;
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
