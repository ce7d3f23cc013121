#include "support/FakeHttpServer.h"

#include <QJsonDocument>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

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

FakeResponse FakeResponse::redirect(const QUrl& to, int status) {
    FakeResponse r;
    r.status = status;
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
    auto notFound = std::make_shared<Route>();
    notFound->handler = [](const FakeRequest&) {
        return FakeResponse::json({{"error", QJsonObject{{"code", 404}, {"message", "Not found"}}}}, 404);
    };
    fallback_ = notFound;
    connect(server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* s = server_->nextPendingConnection()) {
            s->setParent(this);
            connections_.insert(s, Connection{});
            connect(s, &QTcpSocket::readyRead, this, [this, s] { readFrom(s); });
            connect(s, &QTcpSocket::disconnected, this, [this, s] {
                const auto it = connections_.constFind(s);
                if (it != connections_.constEnd() && it->inBody) {
                    cut_.append(it->request);
                    emit requestCut(it->request);
                }
                connections_.remove(s);
                s->deleteLater();
            });
        }
    });
}

FakeHttpServer::~FakeHttpServer() = default;

quint16 FakeHttpServer::port() const { return server_->serverPort(); }

QUrl FakeHttpServer::baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port())); }

QUrl FakeHttpServer::url(const QString& pathAndQuery) const {
    return QUrl(baseUrl().toString() + pathAndQuery);
}

void FakeHttpServer::route(const QByteArray& method, const QString& path, Handler handler, Body body) {
    auto r = std::make_shared<Route>();
    r->method = method;
    r->handler = std::move(handler);
    r->body = body;
    exact_.insert(QString::fromLatin1(method) + ' ' + path, r);
}

void FakeHttpServer::routePrefix(const QByteArray& method, const QString& prefix, Handler handler,
                                 Body body) {
    auto r = std::make_shared<Route>();
    r->method = method;
    r->prefix = prefix;
    r->handler = std::move(handler);
    r->body = body;
    wide_.append(r);
}

void FakeHttpServer::routePattern(const QByteArray& method, const QString& pattern, Handler handler,
                                  Body body) {
    auto r = std::make_shared<Route>();
    r->method = method;
    r->pattern = QRegularExpression(QRegularExpression::anchoredPattern(pattern));
    if (!r->pattern.isValid())
        throw std::runtime_error("bad route pattern: " + pattern.toStdString());
    r->handler = std::move(handler);
    r->body = body;
    wide_.append(r);
}

void FakeHttpServer::setFallback(Handler handler, Body body) {
    auto r = std::make_shared<Route>();
    r->handler = std::move(handler);
    r->body = body;
    fallback_ = r;
}

int FakeHttpServer::count(const QByteArray& method, const QString& path) const {
    int n = 0;
    for (const auto& r : log_) n += (r.method == method && r.path == path);
    return n;
}

std::shared_ptr<const FakeHttpServer::Route> FakeHttpServer::match(FakeRequest& request) const {
    for (const QByteArray& m : {request.method, QByteArray()}) {
        const auto it = exact_.constFind(QString::fromLatin1(m) + ' ' + request.path);
        if (it != exact_.constEnd()) return *it;
    }
    for (auto it = wide_.crbegin(); it != wide_.crend(); ++it) {
        const Route& r = **it;
        if (!r.method.isEmpty() && r.method != request.method) continue;
        if (!r.prefix.isEmpty()) {
            if (request.path.startsWith(r.prefix)) return *it;
            continue;
        }
        const QRegularExpressionMatch m = r.pattern.match(request.path);
        if (!m.hasMatch()) continue;
        request.captures = m.capturedTexts().mid(1);
        return *it;
    }
    return fallback_;
}

// Reads the head of the next request from the connection's buffer; false while it is incomplete.
bool FakeHttpServer::startRequest(Connection& c) {
    const int headerEnd = c.buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) return false;
    const QList<QByteArray> lines = c.buffer.left(headerEnd).split('\n');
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
    c.buffer.remove(0, headerEnd + 4);
    c.route = match(req);
    c.request = std::move(req);
    c.length = length;
    c.inBody = true;
    return true;
}

void FakeHttpServer::readFrom(QTcpSocket* socket) {
    const auto found = connections_.find(socket);
    if (found == connections_.end()) return;
    found->buffer += socket->readAll();
    for (;;) {
        // Answering can close the socket or add routes: look the connection up again each round.
        const auto it = connections_.find(socket);
        if (it == connections_.end()) return;
        Connection& c = *it;
        if (!c.inBody && !startRequest(c)) return;
        const qint64 take = std::min<qint64>(c.length - c.request.bodySize, c.buffer.size());
        if (take > 0) {
            if (c.route->body == Body::Keep) c.request.body += c.buffer.left(take);
            c.buffer.remove(0, take);
            c.request.bodySize += take;
            if (bodyObserver_) bodyObserver_(c.request, c.request.bodySize, c.length);
        }
        if (c.request.bodySize < c.length) return;  // body still coming
        c.inBody = false;
        const FakeRequest request = std::move(c.request);
        const auto route = std::move(c.route);
        c.request = FakeRequest{};
        answer(socket, request, *route);
    }
}

void FakeHttpServer::answer(QTcpSocket* socket, const FakeRequest& request, const Route& route) {
    log_.append(request);
    const FakeResponse r = route.handler(request);
    if (r.noAnswer) return;
    if (r.delayMs <= 0) {
        send(socket, r);
        return;
    }
    QPointer<QTcpSocket> guard(socket);
    QTimer::singleShot(r.delayMs, this, [this, guard, r] {
        if (guard && guard->state() == QAbstractSocket::ConnectedState) send(guard, r);
    });
}

void FakeHttpServer::sendChunked(QTcpSocket* socket, const FakeResponse& r) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + " Fake\r\n";
    head += "Content-Type: " + r.contentType + "\r\n";
    head += "Transfer-Encoding: chunked\r\n";
    for (const auto& h : r.headers) head += h.first + ": " + h.second + "\r\n";
    head += "\r\n";
    socket->write(head);
    auto sent = std::make_shared<qint64>(0);
    const QByteArray body = r.body;
    const qint64 total = std::max<qint64>(r.chunkedSize, body.size());
    const char filler = r.filler;
    static constexpr qint64 kChunk = 64 * 1024;
    // Keeps about a megabyte queued in the socket, no more: the rest waits until the client reads.
    auto link = std::make_shared<QMetaObject::Connection>();
    const auto more = [socket, body, total, filler, link, sent] {
        if (*sent == total) QObject::disconnect(*link);
        while (*sent < total && socket->bytesToWrite() < 1024 * 1024 &&
               socket->state() == QAbstractSocket::ConnectedState) {
            const qint64 n = std::min(kChunk, total - *sent);
            QByteArray chunk = body.mid(*sent, n);
            if (chunk.size() < n) chunk.append(n - chunk.size(), filler);
            socket->write(QByteArray::number(n, 16) + "\r\n" + chunk + "\r\n");
            *sent += n;
            if (*sent == total) socket->write("0\r\n\r\n");
        }
    };
    *link = connect(socket, &QTcpSocket::bytesWritten, this, more);
    more();
}

void FakeHttpServer::send(QTcpSocket* socket, const FakeResponse& r) {
    if (r.chunkedSize > 0) return sendChunked(socket, r);
    const qint64 length = r.announcedSize > 0 ? r.announcedSize : r.body.size();
    QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + " Fake\r\n";
    out += "Content-Type: " + r.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(length) + "\r\n";
    for (const auto& h : r.headers) out += h.first + ": " + h.second + "\r\n";
    out += "\r\n";
    if (r.dripMs <= 0) {
        socket->write(out + r.body);
        if (r.announcedSize > 0) socket->disconnectFromHost();
        return;
    }
    socket->write(out);
    // One byte per tick until the body is out or the client went away.
    auto* timer = new QTimer(socket);
    auto sent = std::make_shared<qint64>(0);
    const QByteArray body = r.body;
    const bool cut = r.announcedSize > 0;
    connect(timer, &QTimer::timeout, socket, [socket, timer, sent, body, cut] {
        if (*sent >= body.size() || socket->state() != QAbstractSocket::ConnectedState) {
            timer->stop();
            if (cut) socket->disconnectFromHost();
            return;
        }
        socket->write(body.mid(*sent, 1));
        ++*sent;
    });
    timer->start(r.dripMs);
}

}  // namespace quillon
