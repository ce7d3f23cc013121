#pragma once
class QDialog;
class QWidget;

namespace quillon {

// Shows a window modally to the window that opens it now (a picker has several openers): it is
// reparented to the opener, made window-modal and run until it closes. The parentless help window
// stays usable meanwhile. Returns the dialog's result code.
int showModalFrom(QDialog* window, QWidget* opener);

// Shows a window without blocking and brings it to the front.
void showModeless(QWidget* window);

}  // namespace quillon
