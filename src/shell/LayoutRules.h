#pragma once
// The sizes and places that the main window's detail panels take from their panels' sizes.

namespace quillon {

struct PhotoDetailLayout {
    int nameWidth;    // Label3, Label4, Label5
    int albumWidth;   // Label6
    int codeX;        // Label7 and the date label Label8
};
PhotoDetailLayout photoDetailLayout(int panel5Width, int label6X);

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

struct ContactPanelLayout {
    int labelWidth;   // Label26 to Label37
    int imageX;       // Image2, Image3
    int edit20Y;      // zip file name and its caption
    int chkZipY;
    int gridY;        // message list
    int gridHeight;
};
ContactPanelLayout contactPanelLayout(int panel11Width, int label26X, int saveAttBottom,
                                      int edit20Height, int chkZipHeight, int panel12Height);

}  // namespace quillon
