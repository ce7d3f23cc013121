#include "shell/LayoutRules.h"

namespace quillon {

PhotoDetailLayout photoDetailLayout(int panel5Width, int label6X) {
    PhotoDetailLayout l{};
    l.nameWidth = panel5Width - 20;
    l.albumWidth = panel5Width - 320;
    l.codeX = label6X + l.albumWidth + 3;
    return l;
}

CalendarDetailLayout calendarDetailLayout(int panel8Width, int panel8Height, int memo1Y,
                                          int label13Height, int label15Height) {
    CalendarDetailLayout l{};
    const int h = int(panel8Height / 1.45);
    l.memoWidth = panel8Width - 250;
    l.memoHeight = panel8Height - h;
    l.label13Y = memo1Y + l.memoHeight + 2;
    l.label15Y = l.label13Y + label13Height + 2;
    l.memo2Y = l.label15Y + label15Height + 5;
    l.clock2Y = l.label15Y + 25;
    return l;
}

int positionSliderWidth(int panel9Width, int currentWidth) {
    return panel9Width > 90 ? panel9Width - 90 : currentWidth;
}

ContactPanelLayout contactPanelLayout(int panel11Width, int label26X, int saveAttBottom,
                                      int edit20Height, int chkZipHeight, int panel12Height) {
    ContactPanelLayout l{};
    l.labelWidth = panel11Width - 100;
    l.imageX = label26X + l.labelWidth + 15;
    l.edit20Y = saveAttBottom + 10;
    l.chkZipY = l.edit20Y + edit20Height + 10;
    l.gridY = l.chkZipY + chkZipHeight + 10;
    l.gridHeight = panel12Height - l.gridY;
    return l;
}

}  // namespace quillon
