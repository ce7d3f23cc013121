#include "platform/ui/PageView.h"

#include <QFile>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillon {

SealedTextBrowser::SealedTextBrowser(QWidget* parent) : QTextBrowser(parent) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setSearchPaths({});
}

QVariant SealedTextBrowser::loadResource(int, const QUrl&) {
    ++refused_;
    return {};
}

PageView::PageView(QWidget* parent) : QDialog(parent) {
    setObjectName("WebBrowserPopup1");
    resize(800, 600);
    browser_ = new SealedTextBrowser(this);
    browser_->setObjectName("PageViewBrowser");
    browser_->setAccessibleName("Page");
    close_ = new QPushButton(QStringLiteral("Close"), this);
    close_->setObjectName("PageViewClose");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(browser_, 1);
    layout->addLayout(buttons);
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);
    connect(browser_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        const QString scheme = url.scheme().toLower();
        if (scheme == "http" || scheme == "https") emit linkOpened(url);
    });
}

void PageView::setFile(const QString& path) {
    QFile file(path);
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    setWindowTitle(path);
    browser_->setHtml(QString::fromUtf8(bytes));
}

}  // namespace quillon
