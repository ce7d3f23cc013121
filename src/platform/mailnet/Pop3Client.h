#pragma once
// A POP3 mailbox session (libcurl). Port 995 speaks TLS from the first byte, with the certificate
// and the host name checked; on every other port the session must switch to TLS with STLS (same
// checks) before the login. A server that does not offer STLS or refuses it is left before anything
// is sent, unless the options name it in plainHosts (then it stays plain when it offers no TLS).
// Every call blocks the caller but runs the network work on a worker thread, so the window keeps
// painting; a call fails when nothing moves for the options' timeout, and an answer larger than
// the options' maxMessageBytes is refused (MessageTooLargeError). Failures throw std::runtime_error with a text naming
// the server and the reason (never the password) and end the session.
#include "platform/mailnet/MailTransport.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <stdexcept>

namespace quillon {

// An answer larger than the options' maxMessageBytes: refused by this program, not by the server.
// The session has ended with it.
class MessageTooLargeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Pop3Client {
public:
    Pop3Client();
    ~Pop3Client();
    Pop3Client(const Pop3Client&) = delete;
    Pop3Client& operator=(const Pop3Client&) = delete;

    void setOptions(const MailTransportOptions& options);
    const MailTransportOptions& options() const;

    static bool usesImplicitTls(int port) { return port == 995; }

    // Connects and logs in; an open session is ended first.
    void connect(const QString& host, int port, const QString& user, const QString& password);
    // True from a successful connect until disconnect() or a failure.
    bool isConnected() const;
    // Changes at every successful connect. POP3 numbers messages per session: a number taken in
    // one session names the same message only while sessionId() stays the same.
    quint64 sessionId() const;
    // NOOP.
    void keepAlive();
    // Number of messages in the mailbox (STAT).
    int messageCount();
    // Sizes in bytes; entry i is message i + 1 (STAT, then LIST). A list naming a message beyond
    // STAT's count is refused.
    QList<qint64> messageSizes();
    // The header block of message n (1-based): TOP n 0.
    QByteArray retrieveHeader(int n);
    // The whole message n (1-based): RETR n.
    QByteArray retrieve(int n);
    // QUIT and close. Never throws; harmless when not connected.
    void disconnect() noexcept;

private:
    struct State;
    std::unique_ptr<State> d;
};

}  // namespace quillon
