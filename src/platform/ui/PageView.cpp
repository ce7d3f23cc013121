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

QColor SealedTextBrowser::linkColour() const { return link_.isValid() ? link_ : palette().color(QPalette::Link); }

void SealedTextBrowser::setLinkColour(const QColor& colour) {
    if (colour == link_) return;
    link_ = colour;
    if (!page_.isEmpty()) showPage(page_);
}

void SealedTextBrowser::showPage(const QString& html) {
    ensurePolished();  // the style's link colour first
    page_ = html;
    document()->setDefaultStyleSheet(QStringLiteral("a { color: %1; }").arg(linkColour().name()));
    setHtml(html);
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
    browser_->showPage(QString::fromUtf8(bytes));
}

}  // namespace quillon
