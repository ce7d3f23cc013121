#include "platform/net/FakeHttpServer.h"

#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>

#include <stdexcept>

namespace quillon {

QByteArray FakeRequest::header(const QByteArray& name) const {
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    return {};
}

QUrlQuery FakeRequest::form() const {
    // '+' is a space in form bodies; QUrlQuery keeps it literal.
    QByteArray b = body;
    b.replace('+', "%20");
    return QUrlQuery(QString::fromUtf8(b));
}

QString FakeRequest::field(const QString& name) const {
    return form().queryItemValue(name, QUrl::FullyDecoded);
}

QString FakeRequest::param(const QString& name) const { return query.queryItemValue(name, QUrl::FullyDecoded); }

QJsonObject FakeRequest::json() const {
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    return doc.isObject() ? doc.object() : QJsonObject{};
}

QString FakeRequest::bearerToken() const {
    const QByteArray auth = header("Authorization");
    if (!auth.startsWith("Bearer ")) return {};
    return QString::fromUtf8(auth.mid(7));
}

FakeResponse FakeResponse::json(const QJsonObject& body, int status) {
    FakeResponse r;
    r.status = status;
    r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return r;
}

FakeResponse FakeResponse::text(const QByteArray& body, int status, const QByteArray& contentType) {
    FakeResponse r;
    r.status = status;
    r.body = body;
    r.contentType = contentType;
    return r;
}

FakeResponse FakeResponse::redirect(const QUrl& to) {
    FakeResponse r;
    r.status = 302;
    r.contentType = "text/html";
    r.headers.append({"Location", to.toEncoded()});
    return r;
}

FakeResponse FakeResponse::silent() {
    FakeResponse r;
    r.noAnswer = true;
    return r;
}

FakeHttpServer::FakeHttpServer() : server_(new QTcpServer(this)) {
    if (!server_->listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("the fake service cannot listen: " + server_->errorString().toStdString());
    connect(server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* s = server_->nextPendingConnection()) {
            s->setParent(this);
            connect(s, &QTcpSocket::readyRead, this, [this, s] { readFrom(s); });
            connect(s, &QTcpSocket::disconnected, this, [this, s] {
                buffers_.remove(s);
                s->deleteLater();
            });
        }
    });
}

FakeHttpServer::~FakeHttpServer() = default;

quint16 FakeHttpServer::port() const { return server_->serverPort(); }

QUrl FakeHttpServer::baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port())); }

void FakeHttpServer::route(const QByteArray& method, const QString& path, Handler handler) {
    routes_.insert(QString::fromLatin1(method) + ' ' + path, std::move(handler));
}

int FakeHttpServer::count(const QByteArray& method, const QString& path) const {
    int n = 0;
    for (const auto& r : log_) n += (r.method == method && r.path == path);
    return n;
}

void FakeHttpServer::readFrom(QTcpSocket* socket) {
    QByteArray& buf = buffers_[socket];
    buf += socket->readAll();
    for (;;) {
        const int headerEnd = buf.indexOf("\r\n\r\n");
        if (headerEnd < 0) return;
        const QList<QByteArray> lines = buf.left(headerEnd).split('\n');
        FakeRequest req;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        req.method = first.value(0);
        const QUrl target(QString::fromUtf8("http://x" + first.value(1)));
        req.path = target.path();
        QString q = target.query(QUrl::FullyEncoded);
        q.replace('+', "%20");
        req.query = QUrlQuery(q);
        qint64 length = 0;
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const int colon = line.indexOf(':');
            if (colon <= 0) continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            req.headers.append({name, value});
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) length = value.toLongLong();
        }
        if (buf.size() < headerEnd + 4 + length) return;  // body still coming
        req.body = buf.mid(headerEnd + 4, length);
        buf.remove(0, headerEnd + 4 + length);
        answer(socket, req);
    }
}

void FakeHttpServer::answer(QTcpSocket* socket, const FakeRequest& request) {
    log_.append(request);
    const auto it = routes_.constFind(QString::fromLatin1(request.method) + ' ' + request.path);
    const FakeResponse r = it != routes_.constEnd()
                               ? (*it)(request)
                               : FakeResponse::json({{"error", QJsonObject{{"code", 404}, {"message", "Not found"}}}}, 404);
    if (r.noAnswer) return;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + " Fake\r\n";
    out += "Content-Type: " + r.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
    for (const auto& h : r.headers) out += h.first + ": " + h.second + "\r\n";
    out += "\r\n" + r.body;
    socket->write(out);
}

}  // namespace quillon
