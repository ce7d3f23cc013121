#pragma once
// Checks that a window's shown push buttons have room for their whole texts inside their padding,
// in whatever style is applied, and stand inside the window.

class QWidget;

namespace quillon::test {

void expectButtonTextsWhole(QWidget& window);

}  // namespace quillon::test
