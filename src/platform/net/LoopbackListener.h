#pragma once
// Receives the browser's redirect at the end of a sign-in: a one-shot HTTP listener bound to
// 127.0.0.1 only. It answers only GET requests on "/" that carry the expected state value; anything
// else is refused and ignored, so no other program on the machine can inject an answer.
#include <QObject>
#include <QUrl>
#include <QUrlQuery>

class QTcpServer;
class QTcpSocket;

namespace quillon {

class LoopbackListener : public QObject {
    Q_OBJECT
public:
    explicit LoopbackListener(QObject* parent = nullptr);
    ~LoopbackListener() override;

    // Listens on 127.0.0.1:`port` (0: any free port). Throws a clear error when the port is taken.
    void listen(quint16 port, const QString& serviceName);
    bool isListening() const;
    quint16 port() const;
    // http://127.0.0.1:<port>, with "/" when `trailingSlash`.
    QUrl callbackUrl(bool trailingSlash) const;

    // Only a redirect whose `name` parameter equals `value` is taken.
    void expect(const QString& name, const QString& value);
    void close();

signals:
    // The awaited redirect arrived (queued; the listener has stopped listening).
    void redirected(const QUrlQuery& query);

private:
    void readFrom(QTcpSocket* socket);
    void reply(QTcpSocket* socket, int status, const QByteArray& text);

    QTcpServer* server_;
    QString expectName_;
    QString expectValue_;
};

}  // namespace quillon
