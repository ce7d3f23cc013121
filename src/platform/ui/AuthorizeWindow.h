#pragma once
// The small window shown while a sign-in waits for the browser. Closing it cancels the sign-in.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace quillon {

class AuthorizeWindow : public QDialog {
    Q_OBJECT
public:
    explicit AuthorizeWindow(QWidget* parent = nullptr);

    // Hides the window without cancelling (the sign-in completed or was cancelled by code).
    void dismiss() { hide(); }

    // Shows the wait text for `serviceName`, with the page's address to copy should no browser open.
    void showFor(const QString& serviceName, const QUrl& url);

    QLabel* Message;
    QLineEdit* Address;
    QPushButton* CloseBtn;

signals:
    // The user closed the window before the sign-in completed.
    void cancelled();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void userClosed();
};

}  // namespace quillon
