#pragma once
// For tests only: a small HTTP/1.1 server on 127.0.0.1 that stands in for a cloud service.
// Routes are "METHOD path" handlers; every request is kept in a log that tests read back.
// It runs in the calling thread: the transport's local wait loop serves it.
#include "platform/net/HttpClient.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QUrl>
#include <QUrlQuery>

#include <functional>

class QTcpServer;
class QTcpSocket;

namespace quillon {

struct FakeRequest {
    QByteArray method;
    QString path;
    QUrlQuery query;
    HttpHeaders headers;
    QByteArray body;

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

    static FakeResponse json(const QJsonObject& body, int status = 200);
    static FakeResponse text(const QByteArray& body, int status = 200,
                             const QByteArray& contentType = "text/plain");
    static FakeResponse redirect(const QUrl& to);
    static FakeResponse silent();
};

class FakeHttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<FakeResponse(const FakeRequest&)>;

    // Listens on 127.0.0.1 on a free port; throws when it cannot.
    FakeHttpServer();
    ~FakeHttpServer() override;

    quint16 port() const;
    // "http://127.0.0.1:<port>"
    QUrl baseUrl() const;

    void route(const QByteArray& method, const QString& path, Handler handler);
    // Requests that match no route get 404 with a JSON error.
    const QList<FakeRequest>& requests() const { return log_; }
    int count(const QByteArray& method, const QString& path) const;
    void clearLog() { log_.clear(); }

private:
    void readFrom(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const FakeRequest& request);

    QTcpServer* server_;
    QHash<QString, Handler> routes_;
    QHash<QTcpSocket*, QByteArray> buffers_;
    QList<FakeRequest> log_;
};

}  // namespace quillon
