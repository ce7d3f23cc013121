#include "platform/ui/ErrorGuard.h"

#include "platform/core/BlockingWait.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ProgressWindow.h"

#include <QLabel>
#include <QPointer>

#include <stdexcept>

namespace quillon {

namespace {

struct MessageLabel {
    QPointer<QWidget> window;
    QPointer<QLabel> label;
};

QList<MessageLabel>& messageLabels() {
    static QList<MessageLabel> labels;
    return labels;
}

void showCancelled() {
    QWidget* window = nullptr;
    if (auto* display = dynamic_cast<ProgressDisplay*>(WaitDisplay::instance()))
        window = display->lastWaitingWindow();
    if (!window) window = QApplication::activeWindow();
    if (QLabel* label = messageLabelFor(window)) label->setText(QStringLiteral("Cancelled"));
}

}  // namespace

void setMessageLabel(QWidget* window, QLabel* label) {
    auto& labels = messageLabels();
    for (int i = 0; i < labels.size(); ++i)
        if (!labels[i].window || labels[i].window == window) labels.removeAt(i--);
    labels.append({window, label});
}

QLabel* messageLabelFor(QWidget* window) {
    const auto& labels = messageLabels();
    // The window itself, then the windows that opened it.
    for (QWidget* w = window; w; w = w->parentWidget())
        for (const auto& entry : labels)
            if (entry.window == w && entry.label) return entry.label;
    // The first window that registered one (the main window).
    for (const auto& entry : labels)
        if (entry.window && entry.label) return entry.label;
    return nullptr;
}

void clearCancelled(QWidget* window) {
    if (QLabel* label = messageLabelFor(window)) clearCancelled(label);
}

void clearCancelled(QLabel* label) {
    if (label->text() == QStringLiteral("Cancelled")) label->clear();
}

void showCurrentException() {
    QString text;
    try {
        throw;
    } catch (const CancelledError&) {
        showCancelled();
        return;
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("An unexpected error occurred.");
    }
    try {
        Dialogs::instance().error(QApplication::activeWindow(), text);
    } catch (...) {
        // Nothing sensible is left to do when the message box itself fails.
    }
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        showCurrentException();
        return false;
    }
}

}  // namespace quillon
