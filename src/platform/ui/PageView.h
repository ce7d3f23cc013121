#pragma once
// Shows an HTML file as a page in a window with a "Close" button. Nothing the page refers to is
// loaded, remote or local (pictures, style sheets, frames), no script runs, and a clicked link is
// never followed inside: an http(s) link is handed out through linkOpened (the window opens it in
// the system browser), any other link is ignored.
#include <QDialog>
#include <QTextBrowser>
#include <QUrl>

class QPushButton;

namespace quillon {

// A text browser whose resource loader returns nothing for every address.
class SealedTextBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit SealedTextBrowser(QWidget* parent = nullptr);
    QVariant loadResource(int type, const QUrl& name) override;
    // How many times the page asked for a resource (all refused).
    int refusedLoads() const { return refused_; }

private:
    int refused_ = 0;
};

class PageView : public QDialog {
    Q_OBJECT
public:
    explicit PageView(QWidget* parent = nullptr);

    // Shows the file's text (UTF-8) as HTML; a file that cannot be read shows an empty page.
    void setFile(const QString& path);
    SealedTextBrowser* browser() const { return browser_; }
    QPushButton* closeButton() const { return close_; }

signals:
    void linkOpened(const QUrl& url);

private:
    SealedTextBrowser* browser_;
    QPushButton* close_;
};

}  // namespace quillon
