#pragma once
// What the program does with an error that reaches a handler: show its text in a message box and go
// on; a cancel the user asked for (CancelledError) only says "Cancelled" in the window's message
// label. No exception ever crosses the Qt event loop unguarded.
#include <QApplication>
#include <QString>

class QLabel;

#include <exception>
#include <type_traits>
#include <utility>

namespace quillon {

// Shows the text of the exception being handled (call inside a catch block).
void showCurrentException();

// Makes `label` the message label of `window`: a cancelled operation of that window (or of a window
// it opened) says "Cancelled" there. The main window's label is the last resort.
void setMessageLabel(QWidget* window, QLabel* label);
// The message label for a cancel in `window` (null when no window registered one).
QLabel* messageLabelFor(QWidget* window);
// Takes a "Cancelled" of an earlier wait out of `window`'s message label (any other text stays):
// the window's next operation starts afresh.
void clearCancelled(QWidget* window);
// The same for one label.
void clearCancelled(QLabel* label);

// Wraps a callable so that an exception thrown by it is shown instead of escaping:
//   connect(button, &QPushButton::clicked, this, guarded([this] { TSaveOBtnClick(); }));
template <typename F>
auto guarded(F&& f) {
    return [fn = std::forward<F>(f)](auto&&... args) mutable {
        try {
            if constexpr (std::is_invocable_v<F&, decltype(args)...>)
                fn(std::forward<decltype(args)>(args)...);
            else
                fn();
        } catch (...) {
            showCurrentException();
        }
    };
}

// Runs f now, showing an exception instead of letting it escape. Returns false when f threw.
template <typename F>
bool runGuarded(F&& f) {
    try {
        f();
        return true;
    } catch (...) {
        showCurrentException();
        return false;
    }
}

// The application object: every event handler runs inside the guard.
class GuardedApplication : public QApplication {
public:
    GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace quillon
