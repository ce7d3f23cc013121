#include "shell/LayoutRules.h"

#include <algorithm>

namespace quillon {

namespace {
constexpr int kMargin = 8;        // between a control and its panel's right edge
constexpr int kLabelGap = 15;     // between the contact labels and the picture
constexpr int kFieldWidth = 335;  // the mail panel's one-line fields as designed
}  // namespace

PhotoDetailLayout photoDetailLayout(int panel5Width, int panel5Height, int label6X, int label6Y,
                                    int label7Height) {
    PhotoDetailLayout l{};
    l.nameWidth = panel5Width - 20;
    l.albumWidth = panel5Width - 320;
    l.codeX = label6X + l.albumWidth + 3;
    l.codeY = label6Y;
    l.dateY = l.codeY + label7Height;
    l.dateHeight = std::max(0, std::min(48, panel5Height - l.dateY));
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

SplitLayout rightPanelSplit(int room, int panelDesigned, int panelMinimum, int detailsMinimum) {
    room = std::max(0, room);
    SplitLayout s{};
    s.panel = std::min(panelDesigned, std::max(panelMinimum, room - detailsMinimum));
    s.panel = std::min(s.panel, room);
    s.details = room - s.panel;
    return s;
}

SplitLayout calendarSplit(int room) {
    // The memos and the date labels above them start at X 216 and take the width less 250: 460
    // leaves them about their designed 209, enough for a date and a time.
    return rightPanelSplit(room, 426, 150, 460);
}

SplitLayout contactSplit(int room) {
    // Labels of 150 beside a whole 137-wide picture.
    return rightPanelSplit(room, 486, 360, 8 + 150 + kLabelGap + 137 + kMargin);
}

ContactPanelLayout contactPanelLayout(int panel11Width, int label26X, int imageWidth, int saveAttBottom,
                                      int edit20Height, int chkZipHeight, int panel12Width,
                                      int panel12Height, int fieldX, int chkZipTextWidth) {
    ContactPanelLayout l{};
    // As wide as leaves the whole picture inside the panel (the panel's width less 100 would put
    // its right part past the edge).
    l.labelWidth = std::max(0, panel11Width - label26X - kLabelGap - imageWidth - kMargin);
    l.imageX = label26X + l.labelWidth + kLabelGap;
    l.edit20Y = saveAttBottom + 10;
    l.chkZipY = l.edit20Y + edit20Height + 10;
    l.gridY = l.chkZipY + chkZipHeight + 10;
    l.gridHeight = panel12Height - l.gridY;
    l.fieldWidth = std::max(0, std::min(kFieldWidth, panel12Width - fieldX - kMargin));
    l.chkZipX = std::clamp(panel12Width - kMargin - chkZipTextWidth, kMargin, fieldX);
    l.chkZipWidth = std::max(0, std::min(chkZipTextWidth, panel12Width - l.chkZipX - kMargin));
    return l;
}

}  // namespace quillon
