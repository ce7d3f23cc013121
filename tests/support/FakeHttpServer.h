#pragma once
// For tests only: a small HTTP/1.1 server on 127.0.0.1 that stands in for a cloud service.
// Routes are handlers chosen by method and path: an exact path, a path prefix or a regular
// expression over the whole path (paths with IDs such as /v1/mediaItems/ABC); requests that match
// none go to the fallback (404 with a JSON error unless a test sets one). Every request is kept in a
// log that tests read back. It runs in the calling thread: the transport's local wait loop serves it.
#include "platform/net/HttpClient.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;

namespace quillon {

struct FakeRequest {
    QByteArray method;
    QString path;
    QUrlQuery query;
    HttpHeaders headers;
    QByteArray body;       // empty when the route counts bodies instead of keeping them
    qint64 bodySize = 0;   // bytes of the body received (kept or not)
    QStringList captures;  // a pattern route's captured groups (1, 2, ...)

    QByteArray header(const QByteArray& name) const;
    QUrlQuery form() const;   // an x-www-form-urlencoded body
    // One field of the form body / of the URL's query, fully decoded.
    QString field(const QString& name) const;
    QString param(const QString& name) const;
    QJsonObject json() const; // a JSON body (empty when it is not)
    // The bearer token of the Authorization header (empty without one).
    QString bearerToken() const;
};

struct FakeResponse {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    HttpHeaders headers;
    bool noAnswer = false;  // keep the connection open and silent
    int delayMs = 0;        // wait this long before the answer starts
    int dripMs = 0;         // > 0: send the body one byte every dripMs (a slow server)
    // > 0: announce this many body bytes but send only `body`, then close (a cut answer).
    qint64 announcedSize = 0;
    // > 0: the answer goes out with "Transfer-Encoding: chunked" and no Content-Length: `body`,
    // then filler bytes up to this many in all, in 64 KiB chunks written as the client takes them
    // (so a client that stops reading stops the server too).
    qint64 chunkedSize = 0;
    char filler = 'a';

    static FakeResponse json(const QJsonObject& body, int status = 200);
    static FakeResponse text(const QByteArray& body, int status = 200,
                             const QByteArray& contentType = "text/plain");
    // A redirect (302 unless told) to `to`.
    static FakeResponse redirect(const QUrl& to, int status = 302);
    static FakeResponse silent();
};

class FakeHttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<FakeResponse(const FakeRequest&)>;
    // Keep: the request's body is kept in FakeRequest::body. Count: only its size is kept
    // (FakeRequest::bodySize), for uploads of any size.
    enum class Body { Keep, Count };

    // Listens on 127.0.0.1 on a free port; throws when it cannot.
    FakeHttpServer();
    ~FakeHttpServer() override;

    quint16 port() const;
    // "http://127.0.0.1:<port>"
    QUrl baseUrl() const;
    // baseUrl() with `path` (and query) appended: url("/v1/albums?pageSize=50").
    QUrl url(const QString& pathAndQuery) const;

    // An empty method matches every method. An exact route wins over prefix and pattern routes;
    // among those, the one added last wins (so a test can put a narrower route over a wider one).
    void route(const QByteArray& method, const QString& path, Handler handler, Body body = Body::Keep);
    void routePrefix(const QByteArray& method, const QString& prefix, Handler handler,
                     Body body = Body::Keep);
    // `pattern` must match the whole path; its groups land in FakeRequest::captures.
    void routePattern(const QByteArray& method, const QString& pattern, Handler handler,
                      Body body = Body::Keep);
    // Answers requests that match no route (default: 404 with a JSON error).
    void setFallback(Handler handler, Body body = Body::Keep);

    // Called as a request's body arrives (the request's headers, bytes received so far, the total
    // announced). A test can cancel a transfer from here at a byte count it chooses.
    void setBodyObserver(std::function<void(const FakeRequest&, qint64 received, qint64 total)> observer) {
        bodyObserver_ = std::move(observer);
    }

    const QList<FakeRequest>& requests() const { return log_; }
    // Requests whose connection closed before their body was complete (bodySize says how far).
    const QList<FakeRequest>& cutRequests() const { return cut_; }
    int count(const QByteArray& method, const QString& path) const;
    void clearLog() {
        log_.clear();
        cut_.clear();
    }
    // Open connections right now.
    int openConnections() const { return int(connections_.size()); }

signals:
    // A connection closed before its request's body was complete.
    void requestCut(const quillon::FakeRequest& request);

private:
    struct Route {
        QByteArray method;
        QString prefix;              // prefix routes
        QRegularExpression pattern;  // pattern routes
        Handler handler;
        Body body = Body::Keep;
    };
    struct Connection {
        QByteArray buffer;
        bool inBody = false;
        FakeRequest request;
        qint64 length = 0;
        std::shared_ptr<const Route> route;
    };
    void readFrom(QTcpSocket* socket);
    bool startRequest(Connection& c);
    std::shared_ptr<const Route> match(FakeRequest& request) const;
    void answer(QTcpSocket* socket, const FakeRequest& request, const Route& route);
    void send(QTcpSocket* socket, const FakeResponse& r);
    void sendChunked(QTcpSocket* socket, const FakeResponse& r);

    QTcpServer* server_;
    QHash<QString, std::shared_ptr<const Route>> exact_;  // "METHOD path" (method may be empty)
    QList<std::shared_ptr<const Route>> wide_;           // prefix and pattern routes, in the order added
    std::shared_ptr<const Route> fallback_;
    std::function<void(const FakeRequest&, qint64, qint64)> bodyObserver_;
    QHash<QTcpSocket*, Connection> connections_;
    QList<FakeRequest> log_;
    QList<FakeRequest> cut_;
};

}  // namespace quillon
