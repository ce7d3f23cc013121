// Sizes and places of the detail panels that follow the window's size, and the tab change.
#include "shell/QuillonM.h"

#include "platform/ui/StyleManager.h"

#include <QFileInfo>
#include <QTabWidget>

using namespace quillon;

void TQuillon1::ArrangeDetailPanels() {}
void TQuillon1::ArrangeContactPanels() {}

void TQuillon1::TabControl1Change() {
    QWidget* tab = TabControl1->currentWidget();
    if (tab == TabCalendar) ArrangeDetailPanels();
    if (tab == TabContacts) ArrangeContactPanels();
    // Photos and Options bring back the stored style (an unsaved choice in the list is undone).
    if ((tab == TabPhotos || tab == TabOptions) && QFileInfo::exists(STYLE_PATH + STYLE_NAME))
        applyStyleFile(STYLE_PATH + STYLE_NAME);
}
