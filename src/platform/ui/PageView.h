#pragma once
// Shows an HTML file as a page in a window with a "Close" button. Nothing the page refers to is
// loaded, remote or local (pictures, style sheets, frames), no script runs, and a clicked link is
// never followed inside: an http(s) link is handed out through linkOpened (the window opens it in
// the system browser), any other link is ignored.
#include <QColor>
#include <QDialog>
#include <QTextBrowser>
#include <QUrl>

class QPushButton;

namespace quillon {

// A text browser whose resource loader returns nothing for every address. Links are drawn in the
// link colour of the style (`qproperty-linkColour` in a style file), else of the palette, so that
// they can be read on a dark page too.
class SealedTextBrowser : public QTextBrowser {
    Q_OBJECT
    Q_PROPERTY(QColor linkColour READ linkColour WRITE setLinkColour)
public:
    explicit SealedTextBrowser(QWidget* parent = nullptr);
    QVariant loadResource(int type, const QUrl& name) override;
    // How many times the page asked for a resource (all refused).
    int refusedLoads() const { return refused_; }

    // Shows `html` as the page, its links in the link colour.
    void showPage(const QString& html);
    QColor linkColour() const;
    void setLinkColour(const QColor& colour);  // the page shown is drawn again

private:
    int refused_ = 0;
    QColor link_;
    QString page_;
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
