// Sizes and places of the detail panels that follow the window's size, and the tab change.
#include "shell/QuillonM.h"

#include "platform/ui/ClockFace.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ErrorGuard.h"
#include "platform/ui/StyleManager.h"

#include <QCheckBox>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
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
    const int p5 = Panel5->width();
    setWidth(Label3, p5 - 20);
    setWidth(Label4, p5 - 20);
    setWidth(Label5, p5 - 20);
    setWidth(Label6, p5 - 320);
    setX(Label7, Label6->x() + Label6->width() + 3);
    setX(Label8, Label7->x());
    const int h = int(Panel8->height() / 1.45);
    setWidth(Memo1, Panel8->width() - 250);
    setHeight(Memo1, Panel8->height() - h);
    setWidth(Memo2, Panel8->width() - 250);
    setHeight(Memo2, Panel8->height() - h);
    setY(Label13, bottom(Memo1) + 2);
    setY(Label15, bottom(Label13) + 2);
    setWidth(Label12, Memo1->width());
    setWidth(Label13, Memo1->width());
    setWidth(Label14, Memo2->width());
    setWidth(Label15, Memo2->width());
    setY(Memo2, bottom(Label15) + 5);
    setY(Clock2, Label15->y() + 25);
    if (Panel9->width() > 90) setWidth(TrackBar1, Panel9->width() - 90);
}

void TQuillon1::ArrangeContactPanels() {
    for (int i = 26; i <= 37; ++i)
        if (auto* l = findChild<QLabel*>(QString("Label%1").arg(i))) setWidth(l, Panel11->width() - 100);
    setX(Image2, Label26->x() + Label26->width() + 15);
    setX(Image3, Label26->x() + Label26->width() + 15);
    setY(Edit20, bottom(SaveAttBtn) + 10);
    setY(Label49, Edit20->y());
    setY(CHKZIP, bottom(Edit20) + 10);
    setHeight(StringGrid4, Panel12->height() - (bottom(CHKZIP) + 10));
    setY(StringGrid4, bottom(CHKZIP) + 10);
    setWidth(StringGrid4, Panel12->width());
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
    if (event->type() == QEvent::Resize) {
        if (watched == Panel8) runGuarded([this] { ArrangeDetailPanels(); });
        else if (watched == Panel12 || watched == Panel11) runGuarded([this] { ArrangeContactPanels(); });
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
