// Sizes and places of the detail panels that follow the window's size, and the tab change.
#include "shell/QuillonM.h"

#include "platform/ui/ClockFace.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ErrorGuard.h"
#include "platform/ui/StyleManager.h"
#include "shell/LayoutRules.h"

#include <QCheckBox>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>

using namespace quillon;

namespace {
void setX(QWidget* w, int x) { w->move(x, w->y()); }
void setY(QWidget* w, int y) { w->move(w->x(), y); }
void setWidth(QWidget* w, int width) { w->resize(qMax(0, width), w->height()); }
void setHeight(QWidget* w, int height) { w->resize(w->width(), qMax(0, height)); }
int bottom(QWidget* w) { return w->y() + w->height(); }
}  // namespace

void TQuillon1::ArrangeDetailPanels() {
    const PhotoDetailLayout photo =
        photoDetailLayout(Panel5->width(), Panel5->height(), Label6->x(), Label6->y(), Label7->height());
    for (QLabel* l : {Label3, Label4, Label5}) setWidth(l, photo.nameWidth);
    setWidth(Label6, photo.albumWidth);
    Label7->move(photo.codeX, photo.codeY);
    Label8->move(photo.codeX, photo.dateY);
    setHeight(Label8, photo.dateHeight);
    const CalendarDetailLayout cal = calendarDetailLayout(Panel8->width(), Panel8->height(), Memo1->y(),
                                                          Label13->height(), Label15->height());
    for (QWidget* w : {static_cast<QWidget*>(Memo1), static_cast<QWidget*>(Memo2)}) {
        setWidth(w, cal.memoWidth);
        setHeight(w, cal.memoHeight);
    }
    setY(Label13, cal.label13Y);
    setY(Label15, cal.label15Y);
    for (QLabel* l : {Label12, Label13, Label14, Label15}) setWidth(l, cal.memoWidth);
    setY(Memo2, cal.memo2Y);
    setY(Clock2, cal.clock2Y);
    setWidth(TrackBar1, positionSliderWidth(Panel9->width(), TrackBar1->width()));
}

void TQuillon1::ArrangeContactPanels() {
    const ContactPanelLayout c =
        contactPanelLayout(Panel11->width(), Label26->x(), Image2->width(), bottom(SaveAttBtn), Edit20->height(),
                           CHKZIP->height(), Panel12->width(), Panel12->height(), Edit20->x(),
                           CHKZIP->sizeHint().width());
    for (int i = 26; i <= 37; ++i)
        if (auto* l = findChild<QLabel*>(QString("Label%1").arg(i))) setWidth(l, c.labelWidth);
    setX(Image2, c.imageX);
    setX(Image3, c.imageX);
    setY(Edit20, c.edit20Y);
    setY(Label49, c.edit20Y);
    for (QLineEdit* e : {Edit16, Edit20}) setWidth(e, c.fieldWidth);
    CHKZIP->setGeometry(c.chkZipX, c.chkZipY, c.chkZipWidth, CHKZIP->height());
    setY(StringGrid4, c.gridY);
    setHeight(StringGrid4, c.gridHeight);
    setWidth(StringGrid4, Panel12->width());
}

// The planner and the mail panel keep their designed widths along the right edge while the
// details beside them keep theirs; a drag of the splitter lasts until the next resize.
void TQuillon1::ArrangeSplits() {
    for (QSplitter* split : {calendarSplit_, contactSplit_}) {
        const int room = split->width() - split->handleWidth();
        if (room <= 0) continue;
        const SplitLayout s = split == calendarSplit_ ? calendarSplit(room) : contactSplit(room);
        split->setSizes({s.details, s.panel});
    }
}

void TQuillon1::TabControl1Change() {
    QWidget* tab = TabControl1->currentWidget();
    if (tab == TabCalendar) ArrangeDetailPanels();
    if (tab == TabContacts) {
        setY(StringGrid4, bottom(CHKZIP) + 10);
        setHeight(StringGrid4, Panel12->height() - (bottom(CHKZIP) + 10));
    }
    // Photos and Options bring back the stored style (an unsaved choice in the list is undone).
    if ((tab == TabPhotos || tab == TabOptions) && QFileInfo::exists(STYLE_PATH + STYLE_NAME))
        applyStyleFile(STYLE_PATH + STYLE_NAME);
}

bool TQuillon1::eventFilter(QObject* watched, QEvent* event) {
    // A page of the tab control gets its size when it is shown, so every panel runs its rules when
    // its own size changes: a resize made on another tab reaches each page when it comes up.
    if (event->type() == QEvent::Resize) {
        if (watched == Panel5 || watched == Panel8 || watched == Panel9)
            runGuarded([this] { ArrangeDetailPanels(); });
        else if (watched == Panel12 || watched == Panel11)
            runGuarded([this] { ArrangeContactPanels(); });
        else if (watched == calendarSplit_ || watched == contactSplit_)
            runGuarded([this] { ArrangeSplits(); });
    }
    return QMainWindow::eventFilter(watched, event);
}

void TQuillon1::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    runGuarded([this] {
        ArrangeDetailPanels();
        ArrangeContactPanels();
    });
}
