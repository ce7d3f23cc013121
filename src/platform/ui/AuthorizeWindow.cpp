#include "platform/ui/AuthorizeWindow.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace quillon {

AuthorizeWindow::AuthorizeWindow(QWidget* parent)
    : QDialog(parent),
      Message(new QLabel(this)),
      Address(new QLineEdit(this)),
      CloseBtn(new QPushButton(QStringLiteral("Close"), this)) {
    setWindowTitle(QStringLiteral("Authorize"));
    resize(900, 600);
    Message->setObjectName("Message");
    Message->setWordWrap(true);
    Message->setAlignment(Qt::AlignCenter);
    Address->setObjectName("Address");
    Address->setReadOnly(true);
    Address->setAccessibleName("Sign-in address");
    CloseBtn->setObjectName("CloseBtn");
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(Message);
    layout->addWidget(Address);
    layout->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CloseBtn);
    layout->addLayout(buttons);
    connect(CloseBtn, &QPushButton::clicked, this, &AuthorizeWindow::userClosed);
}

void AuthorizeWindow::showFor(const QString& serviceName, const QUrl& url) {
    Message->setText(QStringLiteral("Sign in to %1 in your web browser and grant Quillon access.\n"
                                    "This window closes by itself when the browser hands the access over.\n"
                                    "Close it to cancel the sign-in.\n\n"
                                    "If no browser page opened, open this address yourself:")
                         .arg(serviceName));
    Address->setText(url.toString(QUrl::FullyEncoded));
    Address->setCursorPosition(0);
    show();
    raise();
}

void AuthorizeWindow::userClosed() {
    hide();
    emit cancelled();
}

void AuthorizeWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    emit cancelled();
}

void AuthorizeWindow::reject() { userClosed(); }

}  // namespace quillon
