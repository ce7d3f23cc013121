#include "platform/ui/ProgressWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

namespace quillon {

namespace {

// Input a waiting program holds back from every window but the progress window.
bool isUserInput(const QEvent* e) {
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    case QEvent::Close:
        return e->spontaneous();  // the user closing a window, not the program
    default:
        return false;
    }
}

// Bars count in units that fit an int.
int scaled(qint64 value, qint64 total) {
    if (total <= std::numeric_limits<int>::max()) return int(value);
    return int(value / (total / std::numeric_limits<int>::max() + 1));
}

}  // namespace

ProgressWindow::ProgressWindow(QWidget* parent) : QDialog(parent) {
    setObjectName("ProgressWindow");
    setWindowTitle(QStringLiteral("Quillon"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    auto* layout = new QVBoxLayout(this);
    TextLabel = new QLabel(this);
    TextLabel->setObjectName("TextLabel");
    TextLabel->setTextFormat(Qt::PlainText);
    TextLabel->setMinimumWidth(320);
    TextLabel->setWordWrap(true);
    Bar = new QProgressBar(this);
    Bar->setObjectName("Bar");
    Bar->setAccessibleName("Progress");
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName("CancelBtn");
    layout->addWidget(TextLabel);
    layout->addWidget(Bar);
    layout->addWidget(CancelBtn, 0, Qt::AlignRight);
    connect(CancelBtn, &QPushButton::clicked, this, &ProgressWindow::cancelRequested);
}

void ProgressWindow::reject() {
    if (CancelBtn->isEnabled()) emit cancelRequested();
}

void ProgressWindow::showTask(const WaitTask& task) {
    QString text = task.shownText();
    if (task.cancelRequested() && dynamic_cast<const WaitBatch*>(&task))
        text += QStringLiteral("\nStopping after this item…");
    TextLabel->setText(text);
    const qint64 total = task.shownTotal();
    if (total > 0) {
        Bar->setRange(0, scaled(total, total));
        Bar->setValue(scaled(std::min(task.shownDone(), total), total));
    } else {
        Bar->setRange(0, 0);  // busy
    }
    CancelBtn->setEnabled(!task.cancelRequested());
}

ProgressDisplay::ProgressDisplay(int delayMs) : delayMs_(delayMs) {
    delay_.setSingleShot(true);
    connect(&delay_, &QTimer::timeout, this, [this] { showWindow(); });
}

ProgressDisplay::~ProgressDisplay() {
    if (WaitDisplay::instance() == this) WaitDisplay::install(nullptr);
    if (task_) qApp->removeEventFilter(this);
    if (cursorSet_) QApplication::restoreOverrideCursor();
    delete window_;
}

ProgressDisplay& ProgressDisplay::installDefault() {
    auto* display = new ProgressDisplay();
    display->setParent(qApp);
    WaitDisplay::install(display);
    return *display;
}

void ProgressDisplay::started(WaitTask& task) {
    task_ = &task;
    QWidget* w = QApplication::activeModalWidget();
    if (!w) w = QApplication::activeWindow();
    waiting_ = w;
    qApp->installEventFilter(this);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    cursorSet_ = true;
    delay_.start(delayMs_);
}

void ProgressDisplay::changed(WaitTask& task) {
    if (&task == task_ && window_) window_->showTask(task);
}

void ProgressDisplay::ended(WaitTask& task) {
    if (&task != task_) return;
    delay_.stop();
    task_ = nullptr;
    qApp->removeEventFilter(this);
    if (cursorSet_) QApplication::restoreOverrideCursor();
    cursorSet_ = false;
    if (window_) {
        window_->hide();
        window_->deleteLater();
        window_ = nullptr;
    }
}

void ProgressDisplay::showWindow() {
    if (!task_ || window_) return;
    window_ = new ProgressWindow(waiting_);
    if (waiting_) window_->setWindowModality(Qt::WindowModal);
    WaitTask* task = task_;
    connect(window_, &ProgressWindow::cancelRequested, this, [this, task] {
        if (task_ == task) task->cancel();
    });
    window_->showTask(*task_);
    // The window takes clicks now: the busy cursor gives way to the normal one.
    if (cursorSet_) QApplication::restoreOverrideCursor();
    cursorSet_ = false;
    window_->show();
    window_->raise();
    window_->activateWindow();
}

bool ProgressDisplay::eventFilter(QObject* watched, QEvent* event) {
    if (!task_) return false;
    const bool timer = event->type() == QEvent::Timer;
    if (!timer && !isUserInput(event)) return false;  // painting and the like go on as ever
    const bool inWindow = [&] {
        if (!window_) return false;
        if (auto* w = qobject_cast<QWidget*>(watched); w && w->window() == window_) return true;
        auto* win = qobject_cast<QWindow*>(watched);
        return win && win == window_->windowHandle();
    }();
    if (inWindow) return false;
    if (timer) {
        // A press through the accessibility interface (a screen reader's "press" action) clicks a
        // button on its timer, not through input events: during a wait that click happens with the
        // button's signals held, so no handler starts, and a checkable button keeps its state.
        static bool passing = false;  // the event sent on below comes through here again
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || passing) return false;
        const bool checked = button->isChecked();
        const QSignalBlocker quiet(button);
        passing = true;
        QCoreApplication::sendEvent(button, event);
        passing = false;
        button->setChecked(checked);
        return true;
    }
    return true;  // held back: no click or key reaches a waiting window
}

}  // namespace quillon
