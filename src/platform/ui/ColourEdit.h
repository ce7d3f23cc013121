#pragma once
#include <QLineEdit>

namespace quillon {

// A read-only edit that keeps a colour as the colour of its text (and caret), and reports clicks,
// which plain line edits do not; Enter or Space on it counts as a click.
class ColourEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit ColourEdit(QWidget* parent = nullptr);
    quint32 colour() const;          // ARGB
    void setColour(quint32 argb);
    // White or near black, whichever `colour` reads better on.
    static QColor readableGround(const QColor& colour);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    quint32 colour_ = 0xFF000000;
};

// A line edit that reports double clicks (path edits open a file dialog on them).
class PathEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

signals:
    void doubleClicked();
    void keyDown();

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};

}  // namespace quillon
