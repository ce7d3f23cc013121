/*
 * Runs a one-shot local HTTP endpoint for a sign-in's redirect. The constructor routes each new
 * connection to readFrom, which gathers that socket's bytes until the header ends, checks the
 * request line and the parameter set by expect(), and answers with a small HTML page through
 * reply(). On a match it stops listening and emits redirected with the query, queued. expect() has
 * to be called before the redirect arrives, since an empty expected name makes every request get a
 * 400. listen() closes any earlier server first, so one listener can serve one sign-in after
 * another.
 */
#include "platform/net/LoopbackListener.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <stdexcept>

namespace quillon {

namespace {
// The most bytes buffered per connection, request line and headers together; a socket whose
// gathered bytes pass it is aborted without an answer.
constexpr int kMaxRequest = 16 * 1024;
}

LoopbackListener::LoopbackListener(QObject* parent) : QObject(parent), server_(new QTcpServer(this)) {
    connect(server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* s = server_->nextPendingConnection()) {
            connect(s, &QTcpSocket::readyRead, this, [this, s] { readFrom(s); });
            // Each socket is freed by the event loop once it disconnects, whether after an answer,
            // an abort for size or the timer below.
            connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            // A connection that never sends a full request is dropped.
            QTimer::singleShot(10000, s, [s] { s->abort(); });
        }
    });
}

LoopbackListener::~LoopbackListener() = default;

void LoopbackListener::listen(quint16 port, const QString& serviceName) {
    close();
    // LocalHost binds the IPv4 loopback only; port 0 lets the system pick a free port, which
    // port() then reports.
    if (!server_->listen(QHostAddress::LocalHost, port)) {
        const QString why = server_->serverError() == QAbstractSocket::AddressInUseError
                                ? QStringLiteral("port %1 is already in use by another program or another sign-in")
                                      .arg(port)
                                : server_->errorString();
        throw std::runtime_error(
            QStringLiteral("The sign-in to %1 cannot start: %2. Close the other sign-in and try again.")
                .arg(serviceName, why)
                .toStdString());
    }
}

bool LoopbackListener::isListening() const { return server_->isListening(); }

quint16 LoopbackListener::port() const { return server_->serverPort(); }

QUrl LoopbackListener::callbackUrl(bool trailingSlash) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(trailingSlash ? "/" : ""));
}

void LoopbackListener::expect(const QString& name, const QString& value) {
    expectName_ = name;
    expectValue_ = value;
}

void LoopbackListener::close() { server_->close(); }

void LoopbackListener::reply(QTcpSocket* socket, int status, const QByteArray& text) {
    const QByteArray body = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Quillon</title></head>"
                            "<body><p>" + text + "</p></body></html>";
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Refused") + "\r\n";
    out += "Content-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\nConnection: close\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    socket->write(out);
    socket->disconnectFromHost();
}

void LoopbackListener::readFrom(QTcpSocket* socket) {
    // The bytes read so far live on the socket as a dynamic property, so partial requests of
    // several connections never mix.
    QByteArray buf = socket->property("buf").toByteArray() + socket->readAll();
    if (buf.size() > kMaxRequest) {
        socket->abort();
        return;
    }
    socket->setProperty("buf", buf);
    if (!buf.contains("\r\n\r\n")) return;
    // Once the header is complete, later data on this socket is ignored: the request line alone
    // decides the answer.
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);

    // "GET /?state=x HTTP/1.1" splits into verb, target and version; a missing part comes back
    // empty from value() and fails the checks below.
    const QList<QByteArray> first = buf.left(buf.indexOf("\r\n")).split(' ');
    // The target is put behind a fixed origin so that only its path and query are read from it.
    const QUrl target(QString::fromLatin1("http://127.0.0.1" + first.value(1)));
    if (first.value(0) != "GET" || target.path() != "/") {
        reply(socket, 404, "Not found.");
        return;
    }
    // '+' stands for a space in a query.
    QString q = target.query(QUrl::FullyEncoded);
    // "a+b" becomes "a%20b" and so decodes to "a b", not to a literal "+".
    q.replace('+', "%20");
    const QUrlQuery query(q);
    if (!isListening() || expectName_.isEmpty() ||
        query.queryItemValue(expectName_, QUrl::FullyDecoded) != expectValue_) {
        reply(socket, 400, "This answer does not belong to a sign-in of Quillon in progress; it was ignored.");
        return;
    }
    const bool refused = query.hasQueryItem("error") || query.hasQueryItem("error_code");
    reply(socket, 200,
          refused ? "The sign-in was not completed. You may close this page."
                  : "Quillon received your sign-in and finishes it now. You may close this page and go back to "
                    "Quillon.");
    // The socket must outlive this listener to finish sending.
    socket->setParent(nullptr);
    // Closing here makes every later request fail the isListening() check above, so only the first
    // matching redirect is delivered.
    close();
    // Queued, so receivers run after this handler has returned and the answer has been written.
    QMetaObject::invokeMethod(this, [this, query] { emit redirected(query); }, Qt::QueuedConnection);
}

}  // namespace quillon
