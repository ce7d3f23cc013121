#include "platform/mailnet/Pop3Client.h"

#include "platform/core/BlockingWait.h"
#include "platform/mailnet/CurlSupport.h"

#include <stdexcept>

namespace quillon {

using namespace mailnet_detail;

struct Pop3Client::State {
    MailTransportOptions options;
    CURL* curl = nullptr;
    curl_slist* connectTo = nullptr;
    QString host;
    int port = 0;
    QByteArray user;
    QByteArray password;
    QByteArray baseUrl;
    bool busy = false;
    quint64 session = 0;
    Exchange idle;  // receives what the handle writes outside a call

    QString what() const { return "POP3 server"; }

    // One POP3 command on the session's handle; the connection (logged in) stays open between
    // calls. A failure ends the session.
    Exchange perform(const QByteArray& path, const QByteArray& command, bool noBody) {
        Exchange exchange;
        CURLcode code = CURLE_OK;
        CURL* handle = curl;
        const QByteArray url = baseUrl + path;
        runBlocking([&] {
            bindExchange(handle, exchange, options);
            curl_easy_setopt(handle, CURLOPT_URL, url.constData());
            curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, command.isEmpty() ? nullptr : command.constData());
            curl_easy_setopt(handle, CURLOPT_NOBODY, noBody ? 1L : 0L);
            code = curl_easy_perform(handle);
            // Point the handle back at the session's own sink: the QUIT at close writes too.
            bindExchange(handle, idle, options);
        });
        if (code != CURLE_OK) {
            if (exchange.cancelled) {  // the user cancelled the wait
                close();
                throw CancelledError();
            }
            const QString text = describeFailure(what(), host, port, code, exchange, options,
                                                 [](const QByteArray& line) { return line.startsWith("-ERR"); });
            close();
            if (exchange.tooLarge) throw MessageTooLargeError(text.toStdString());
            throw std::runtime_error(text.toStdString());
        }
        return exchange;
    }

    [[noreturn]] void fail(const QString& reason) {
        close();
        throw std::runtime_error((what() + " " + host + ":" + QString::number(port) + ": " + reason).toStdString());
    }

    // STAT: "+OK <count> <octets>" arrives as a reply line, not as data.
    int stat() {
        const Exchange exchange = perform({}, "STAT", true);
        if (!exchange.replies.isEmpty()) {
            const QList<QByteArray> fields = exchange.replies.last().split(' ');
            bool ok = false;
            const int count = fields.size() >= 2 && fields[0] == "+OK" ? fields[1].toInt(&ok) : 0;
            if (ok && count >= 0) return count;
        }
        fail("the message count could not be read.");
    }

    void close() noexcept {
        if (curl) {
            CURL* handle = curl;
            curl = nullptr;
            // The cleanup sends QUIT on the open connection (within the timeouts set on it).
            try {
                runBlocking([this, handle] {
                    bindExchange(handle, idle, options);  // the QUIT's own no-progress clock
                    curl_easy_cleanup(handle);
                });
            } catch (...) {
            }
        }
        curl_slist_free_all(connectTo);
        connectTo = nullptr;
        password.fill('\0');
        password.clear();
    }
};

namespace {

struct BusyGuard {
    bool& flag;
    explicit BusyGuard(bool& f) : flag(f) {
        if (flag) throw std::runtime_error("The mail server is still busy with an earlier request.");
        flag = true;
    }
    ~BusyGuard() { flag = false; }
};

}  // namespace

Pop3Client::Pop3Client() : d(std::make_unique<State>()) {}

Pop3Client::~Pop3Client() { disconnect(); }

void Pop3Client::setOptions(const MailTransportOptions& options) { d->options = options; }

const MailTransportOptions& Pop3Client::options() const { return d->options; }

bool Pop3Client::isConnected() const { return d->curl != nullptr; }

quint64 Pop3Client::sessionId() const { return d->session; }

void Pop3Client::disconnect() noexcept {
    if (d->busy) return;
    d->close();
}

void Pop3Client::connect(const QString& host, int port, const QString& user, const QString& password) {
    BusyGuard guard(d->busy);
    d->close();
    ensureCurlReady();
    if (port <= 0 || port > 65535)
        throw std::runtime_error(("POP3 server " + host + ": port " + QString::number(port) + " is not valid.").toStdString());
    const QByteArray scheme = usesImplicitTls(port) ? "pop3s" : "pop3";
    d->baseUrl = scheme + "://" + urlHost(host, "POP3 server") + ":" + QByteArray::number(port) + "/";
    d->host = host.trimmed();
    d->port = port;
    d->user = user.toUtf8();
    d->password = password.toUtf8();
    d->curl = curl_easy_init();
    if (!d->curl) throw std::runtime_error("The network library could not open a session.");
    try {
        d->connectTo = applyTransport(d->curl, d->options, scheme.constData(), d->host, d->idle);
    } catch (...) {
        d->close();
        throw;
    }
    curl_easy_setopt(d->curl, CURLOPT_USERNAME, d->user.constData());
    curl_easy_setopt(d->curl, CURLOPT_PASSWORD, d->password.constData());
    // The first command opens the connection and logs in.
    d->perform({}, "NOOP", true);
    ++d->session;
}

void Pop3Client::keepAlive() {
    if (!isConnected()) throw std::runtime_error("Not connected to a POP3 server.");
    BusyGuard guard(d->busy);
    d->perform({}, "NOOP", true);
}

int Pop3Client::messageCount() {
    if (!isConnected()) throw std::runtime_error("Not connected to a POP3 server.");
    BusyGuard guard(d->busy);
    return d->stat();
}

QList<qint64> Pop3Client::messageSizes() {
    if (!isConnected()) throw std::runtime_error("Not connected to a POP3 server.");
    BusyGuard guard(d->busy);
    // The list is sized by STAT's count; LIST may only name messages within it.
    const int count = d->stat();
    const QByteArray listing = d->perform({}, {}, false).data;
    QList<qint64> sizes(count, 0);
    for (QByteArray line : listing.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty()) continue;
        const QList<QByteArray> fields = line.split(' ');
        bool okNumber = false, okSize = false;
        const qint64 number = fields.value(0).toLongLong(&okNumber);
        const qint64 size = fields.value(1).toLongLong(&okSize);
        if (!okNumber || !okSize || size < 0) continue;
        if (number < 1 || number > count)
            d->fail("the message list names message " + QString::number(number) + ", but the mailbox holds " +
                    QString::number(count) + " messages.");
        sizes[number - 1] = size;
    }
    return sizes;
}

QByteArray Pop3Client::retrieveHeader(int n) {
    if (!isConnected()) throw std::runtime_error("Not connected to a POP3 server.");
    if (n < 1) throw std::runtime_error("There is no message " + std::to_string(n) + ".");
    BusyGuard guard(d->busy);
    return d->perform({}, "TOP " + QByteArray::number(n) + " 0", false).data;
}

QByteArray Pop3Client::retrieve(int n) {
    if (!isConnected()) throw std::runtime_error("Not connected to a POP3 server.");
    if (n < 1) throw std::runtime_error("There is no message " + std::to_string(n) + ".");
    BusyGuard guard(d->busy);
    return d->perform(QByteArray::number(n), {}, false).data;
}

}  // namespace quillon
