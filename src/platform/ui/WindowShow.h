#pragma once
class QDialog;
class QLabel;
class QString;
class QWidget;

namespace quillon {

// Shows a window modally to the window that opens it now (a picker has several openers): it is
// reparented to the opener, made window-modal and run until it closes. The parentless help window
// stays usable meanwhile. Returns the dialog's result code.
int showModalFrom(QDialog* window, QWidget* opener);

// Shows a window without blocking and brings it to the front.
void showModeless(QWidget* window);

// A right-aligned status label along the bottom of `window`, named `name` (the main window's clock
// writes the time into it).
QLabel* addStatusLabel(QWidget* window, const QString& name);

}  // namespace quillon
