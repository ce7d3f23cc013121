#pragma once
// A row of push buttons that shares a given width and keeps every text whole in every style.

#include <QList>

#include <vector>

class QPushButton;

namespace quillon {

// Widths for a row of buttons sharing `room` (the gaps between them included): each gets what its
// text needs, then the rest goes, up to its designed width, in proportion to what each still lacks
// of it. With less room than the texts need, each keeps what its text needs.
std::vector<int> buttonRowWidths(const std::vector<int>& needed, const std::vector<int>& designed, int room,
                                 int gap);

// Gives the buttons a narrow side padding and lays them out left to right from (x, y) in `room`,
// keeping their heights. Returns the right edge of the last one. Call it again after a style or
// font change: the texts' widths follow the font.
int layButtonRow(const QList<QPushButton*>& buttons, const std::vector<int>& designed, int x, int y, int room,
                 int gap);

}  // namespace quillon
