#pragma once
// Internal helpers of the POP3 and SMTP clients (libcurl). Not for use outside this folder.
#include "platform/mailnet/MailTransport.h"

#include <curl/curl.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

namespace quillon::mailnet_detail {

// libcurl's global set-up, done once before the first handle.
void ensureCurlReady();

// Runs `work` on a worker thread and waits for it without taking user input (the window keeps
// painting); runs it directly when there is no application object (shut-down).
void runBlocking(const std::function<void()>& work);

// A host name usable inside a URL: no spaces, controls, '/', '@', '?', '#'. IPv6 gets brackets.
// Throws with `what` ("POP3 server") in the text when the name is unusable.
QByteArray urlHost(const QString& host, const QString& what);

// What one transfer saw: the server's reply lines and the data.
struct Exchange {
    QByteArray data;
    QList<QByteArray> replies;  // every reply line, in order (never the client's own commands)
    char errorBuffer[CURL_ERROR_SIZE] = {0};

    // Guards of the transfer, set by bindExchange().
    qint64 limit = 0;    // most bytes the server may send in this call (data and reply lines)
    qint64 received = 0;
    bool tooLarge = false;  // the transfer was stopped at `limit`
    int idleMs = 0;         // no byte either way for this long ends the transfer
    std::chrono::steady_clock::time_point lastActivity;
    curl_off_t lastDown = 0, lastUp = 0;
    bool stalled = false;  // the transfer was stopped for want of progress
    bool cancelled = false;  // the transfer was stopped because the user cancelled the wait
};

// Sets the transport options of every mail transfer: connect timeout, TLS checks (always on) and
// whether TLS is required (always, unless `host` is one of options.plainHosts), the extra CA, the
// connect-to list, the allowed protocol, the callbacks into `exchange`.
// The returned list must live as long as the handle uses it (free with curl_slist_free_all).
curl_slist* applyTransport(CURL* curl, const MailTransportOptions& options, const char* protocol,
                           const QString& host, Exchange& exchange);

// Points the handle's callbacks at `exchange` and starts its guards (no-progress timeout and
// size cap of `options`) from now.
void bindExchange(CURL* curl, Exchange& exchange, const MailTransportOptions& options);

// A user-fit text for a failed transfer: "<what> <host>:<port>: <reason>". `serverError`
// decides which reply lines count as the server's refusal (POP3 "-ERR", SMTP 4xx/5xx).
QString describeFailure(const QString& what, const QString& host, int port, CURLcode code,
                        const Exchange& exchange, const MailTransportOptions& options,
                        const std::function<bool(const QByteArray&)>& serverError);

}  // namespace quillon::mailnet_detail
