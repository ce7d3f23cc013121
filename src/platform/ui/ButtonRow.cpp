#include "platform/ui/ButtonRow.h"

#include <QPushButton>

#include <algorithm>

namespace quillon {

namespace {
// The narrow side paddings (3 + 3), the borders (at most 2 + 2) and a little air.
constexpr int kTightButtonSides = 2 * 3 + 2 * 2 + 6;
const char* const kTightPadding = "QPushButton { padding-left: 3px; padding-right: 3px; }";
}  // namespace

std::vector<int> buttonRowWidths(const std::vector<int>& needed, const std::vector<int>& designed, int room,
                                 int gap) {
    const int n = int(needed.size());
    std::vector<int> widths(needed);
    int total = gap * std::max(0, n - 1);
    for (int w : needed) total += w;
    int lacking = 0;
    for (int i = 0; i < n; ++i) lacking += std::max(0, designed[i] - needed[i]);
    const int spare = room - total;
    if (spare <= 0 || lacking == 0) return widths;
    for (int i = 0; i < n; ++i) {
        const int lacks = std::max(0, designed[i] - needed[i]);
        widths[i] += spare >= lacking ? lacks : int(double(spare) * lacks / lacking);
    }
    return widths;
}

int layButtonRow(const QList<QPushButton*>& buttons, const std::vector<int>& designed, int x, int y, int room,
                 int gap) {
    std::vector<int> needed;
    for (QPushButton* b : buttons) {
        if (b->styleSheet() != QLatin1String(kTightPadding)) b->setStyleSheet(QLatin1String(kTightPadding));
        needed.push_back(b->fontMetrics().horizontalAdvance(b->text()) + kTightButtonSides);
    }
    const std::vector<int> widths = buttonRowWidths(needed, designed, room, gap);
    for (int i = 0; i < buttons.size(); ++i) {
        buttons[i]->setGeometry(x, y, widths[i], buttons[i]->height());
        x += widths[i] + gap;
    }
    return x - gap;
}

}  // namespace quillon
