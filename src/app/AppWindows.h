#pragma once
#include <QList>
class QWidget;

// Creates the program's twenty windows, each once, into its global, in their fixed order: the main
// window first (its creation sets the shared configuration every other window reads).
void createAppWindows();

// The windows' globals in creation order (for checks of the set).
QList<QWidget*> appWindows();

// Deletes the windows again (tests build the set more than once).
void destroyAppWindows();
