// Every window as a screen reader meets it: each control is named by its caption or, where it has
// none, in words by what it does; no control is read out by its object name.
#include "app/AppWindows.h"
#include "platform/ui/AuthorizeWindow.h"
#include "platform/ui/PageView.h"
#include "platform/ui/ProgressWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QScopeGuard>
#include <QWidget>

using namespace quillon;

namespace {

bool interactive(QAccessible::Role role) {
    switch (role) {
    case QAccessible::PushButton: case QAccessible::CheckBox: case QAccessible::RadioButton:
    case QAccessible::ComboBox: case QAccessible::EditableText: case QAccessible::List:
    case QAccessible::Table: case QAccessible::Tree: case QAccessible::Slider: case QAccessible::SpinBox:
    case QAccessible::ListItem: case QAccessible::ButtonMenu: case QAccessible::ButtonDropDown:
    case QAccessible::Dial: case QAccessible::Link:
        return true;
    default: return false;
    }
}

// The caption a user sees on the widget itself, if any.
QString visibleCaption(QWidget* widget) {
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
    return {};
}

// Walks the accessible tree below `iface`, collecting what a screen reader would read wrongly.
void walk(QAccessibleInterface* iface, const QString& window, QStringList& wrong, int& named) {
    if (!iface || !iface->isValid()) return;
    auto* widget = qobject_cast<QWidget*>(iface->object());
    const QString objectName = widget ? widget->objectName() : QString();
    const QString name = iface->text(QAccessible::Name);
    const QString where = window + "/" + (objectName.isEmpty() ? iface->role() == QAccessible::ListItem
                                                                      ? "item " + name
                                                                      : QString("(role %1)").arg(iface->role())
                                                                : objectName);
    if (!objectName.isEmpty() && name == objectName && name != visibleCaption(widget))
        wrong << where + ": read as its object name";
    else if (interactive(iface->role()) && name.trimmed().isEmpty())
        wrong << where + ": a control without a name";
    else if (interactive(iface->role()))
        ++named;
    // A combo box's pop-up list is read as the combo box itself.
    if (iface->role() == QAccessible::ComboBox) return;
    // The rows and cells of a list or grid read their own texts; the tiles of a picker are ours.
    const bool itemView = iface->role() == QAccessible::List || iface->role() == QAccessible::Table ||
                          iface->role() == QAccessible::Tree;
    const bool tiles = widget && widget->inherits("quillon::TileList");
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* child = iface->child(i);
        if (itemView && !tiles && child && !child->object()) continue;
        walk(child, window, wrong, named);
    }
}

}  // namespace

TEST(Accessibility, EveryWindowNamesEachControlInWordsNeverByItsObjectName) {
    test::TempFolder folder;
    test::ScopedWorkingFolder cwd{folder.path()};
    ScopedScriptedDialogs dialogs;
    createAppWindows();
    const auto destroy = qScopeGuard([] { destroyAppWindows(); });
    PageView page;
    ProgressWindow progress;
    AuthorizeWindow authorize;
    QList<QWidget*> windows = appWindows();
    windows << &page << &progress << &authorize;

    QStringList wrong;
    int named = 0;
    for (QWidget* window : windows) {
        window->show();
        QApplication::processEvents();
        walk(QAccessible::queryAccessibleInterface(window), window->objectName(), wrong, named);
        window->hide();
    }
    EXPECT_TRUE(wrong.isEmpty()) << wrong.size() << " wrong:\n" << wrong.join('\n').toStdString();
    EXPECT_GT(named, 300);
}
