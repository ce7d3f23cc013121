#pragma once
// The "browser" of the sign-in tests: replaces the system browser and plays the user's part by
// following the service's authorisation page, whose redirect leads to the loopback listener.
// Redirects are followed by hand, once each, as a browser does.
#include "platform/core/BlockingWait.h"
#include "platform/net/Browser.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace quillon::test {

class TestBrowser {
public:
    TestBrowser() {
        setBrowserOpener([this](const QUrl& url) {
            opened.append(url);
            if (acts) visit(url);
        });
    }
    ~TestBrowser() { setBrowserOpener({}); }
    TestBrowser(const TestBrowser&) = delete;
    TestBrowser& operator=(const TestBrowser&) = delete;

    // Asks for `url` and follows its redirects; returns the first reply.
    QNetworkReply* visit(const QUrl& url) {
        QNetworkRequest req(url);
        req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply* r = nam.get(req);
        r->setParent(&nam);
        QObject::connect(r, &QNetworkReply::finished, r, [this, r] {
            const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status >= 300 && status < 400)
                visit(r->url().resolved(QUrl(QString::fromUtf8(r->rawHeader("Location")))));
            else {
                finalStatuses.append(status);
                finalPages.append(QString::fromUtf8(r->readAll()));
            }
        });
        return r;
    }
    // Visits `url` and waits for the page at the end of its redirects; returns its status.
    int statusAtEnd(const QUrl& url) {
        const int before = finalStatuses.size();
        visit(url);
        waitUntil([&] { return finalStatuses.size() > before; }, 3000);
        return finalStatuses.size() > before ? finalStatuses.last() : 0;
    }

    bool acts = true;
    QList<QUrl> opened;
    QList<int> finalStatuses;  // of the pages at the end of the redirects
    QStringList finalPages;    // their texts
    QNetworkAccessManager nam;
};

}  // namespace quillon::test
