#pragma once
// The sizes and places that the main window's detail panels take from their panels' sizes.

namespace quillon {

struct PhotoDetailLayout {
    int nameWidth;    // Label3, Label4, Label5
    int albumWidth;   // Label6
    int codeX;        // Label7 and the date label Label8
    int codeY;        // Label7: on the album's line, so a long path above never runs under it
    int dateY;        // Label8: under the code
    int dateHeight;   // Label8: its designed 48 where the panel has them
};
PhotoDetailLayout photoDetailLayout(int panel5Width, int panel5Height, int label6X, int label6Y,
                                    int label7Height);

struct CalendarDetailLayout {
    int memoWidth;   // Memo1, Memo2 and the labels above them
    int memoHeight;
    int label13Y;    // "End Date/Time"
    int label15Y;    // end date and time
    int memo2Y;      // attendees
    int clock2Y;     // end clock
};
CalendarDetailLayout calendarDetailLayout(int panel8Width, int panel8Height, int memo1Y,
                                          int label13Height, int label15Height);

// The position slider follows the control panel's width, when there is room for it.
int positionSliderWidth(int panel9Width, int currentWidth);

// How a splitter's room (its width less the handle) is shared between a detail area on the left
// and a panel of designed width along the right edge: the panel keeps its designed width while the
// details keep their minimum; in less room the panel gives way first, down to its own minimum, and
// then the details.
struct SplitLayout {
    int details;
    int panel;
};
SplitLayout rightPanelSplit(int room, int panelDesigned, int panelMinimum, int detailsMinimum);

// The calendar: the planner (426 designed, 150 at least) beside the details (room for the clocks
// and readable memos).
SplitLayout calendarSplit(int room);
// The contacts: the mail panel (486 designed) beside the contact details (the labels and a whole
// picture).
SplitLayout contactSplit(int room);

struct ContactPanelLayout {
    int labelWidth;   // Label26 to Label37
    int imageX;       // Image2, Image3: 15 right of the labels, the whole picture inside Panel11
    int edit20Y;      // zip file name and its caption
    int chkZipY;
    int gridY;        // message list
    int gridHeight;
    int fieldWidth;   // the mail panel's one-line fields (Edit16, Edit20): inside its right edge
    int chkZipX;      // the zip check box: under the zip field, moved left where it would not fit
    int chkZipWidth;
};
ContactPanelLayout contactPanelLayout(int panel11Width, int label26X, int imageWidth, int saveAttBottom,
                                      int edit20Height, int chkZipHeight, int panel12Width,
                                      int panel12Height, int fieldX, int chkZipTextWidth);

}  // namespace quillon
