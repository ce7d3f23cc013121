#pragma once
#include <QList>
class QWidget;

// Creates the program's twenty windows, each once, into its global, in their fixed order: the main
// window first (its creation sets the shared configuration every other window reads).
void createAppWindows();

// The windows' globals in creation order (for checks of the set).
QList<QWidget*> appWindows();

// Makes closing the main window end the program's event loop, whatever other windows are still open
// (the help window, a modeless service window).
void endWithMainWindow();

// Deletes the windows, last created first, each one once (a window shown modally went with the
// opener it was reparented to), so that every window's destructor runs. At exit, and in tests that
// build the set more than once.
void destroyAppWindows();
