#pragma once
#include <QLabel>

namespace quillon {

// A one-line status message that never widens its window: what does not fit ends in "…", and the
// whole message is then the label's tooltip (screen readers get the whole text as always).
class StatusLabel : public QLabel {
    Q_OBJECT
public:
    explicit StatusLabel(QWidget* parent = nullptr);

    // The text as painted at the label's present width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
};

}  // namespace quillon
