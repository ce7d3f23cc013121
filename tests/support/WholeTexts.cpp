#include "support/WholeTexts.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

namespace quillon::test {

void expectButtonTextsWhole(QWidget& window) {
    for (QPushButton* b : window.findChildren<QPushButton*>()) {
        if (!b->isVisible() || b->text().isEmpty()) continue;
        SCOPED_TRACE(b->objectName().toStdString());
        QStyleOptionButton option;
        option.initFrom(b);
        option.text = b->text();
        const QRect inside = b->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b);
        EXPECT_GE(inside.width(), b->fontMetrics().horizontalAdvance(QString(b->text()).remove('&')))
            << "the text \"" << b->text().toStdString() << "\" is whole";
        EXPECT_LE(b->mapTo(&window, QPoint(b->width(), 0)).x(), window.width()) << "inside the window";
    }
}

}  // namespace quillon::test
