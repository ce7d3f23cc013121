#pragma once
// A mail server of our own on 127.0.0.1 that answers from a script, for what the real servers in
// MailServers.h never do: a hostile or broken server (absurd LIST numbers, endless messages, a
// refused STLS) and one that drips its answer slowly. It serves one connection at a time on a
// thread of its own and records every line it receives.
#include <QByteArray>
#include <QList>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace quillon::test {

class ScriptedServer {
public:
    // Part of an answer: `bytes` sent after a pause of `delayMs`.
    struct Chunk {
        QByteArray bytes;
        int delayMs = 0;
        bool stopReading = false;  // after this chunk the server reads nothing more (a stalled peer)
    };
    // The answer to one received line (CRLF removed). No chunks: no answer.
    using Script = std::function<QList<Chunk>(const QByteArray& line)>;

    ScriptedServer(QByteArray greeting, Script script);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    int port() const { return port_; }
    // Every line received so far, over all connections.
    QList<QByteArray> received() const;

    // A POP3 script: `rest` answers first; what it leaves (no chunks) gets a plain server's answer:
    // CAPA without STLS, any USER/PASS taken, NOOP and QUIT, -ERR for the rest.
    static Script pop3(Script rest);
    // About `total` bytes of a message body (64-byte lines) in `chunks` equal pieces, `delayMs` apart, then
    // the terminating dot; what a RETR answer of a slow or huge message looks like.
    static QList<Chunk> dripped(qint64 total, int chunks, int delayMs);

private:
    void serve();
    void talk(int fd);

    QByteArray greeting_;
    Script script_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    QList<QByteArray> received_;
    std::thread thread_;
};

}  // namespace quillon::test
