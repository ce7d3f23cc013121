#include "platform/mailnet/CurlSupport.h"

#include "platform/core/BlockingWait.h"

#include <QCoreApplication>
#include <QFile>

#include <mutex>
#include <stdexcept>

namespace quillon::mailnet_detail {

namespace {

size_t collectData(char* ptr, size_t size, size_t count, void* user) {
    static_cast<Exchange*>(user)->data.append(ptr, qsizetype(size * count));
    return size * count;
}

size_t collectReply(char* ptr, size_t size, size_t count, void* user) {
    QByteArray line(ptr, qsizetype(size * count));
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    static_cast<Exchange*>(user)->replies.append(line);
    return size * count;
}

QString seconds(int ms) { return QString::number((ms + 999) / 1000); }

// Ends the transfer when the user cancelled the wait it runs in.
int stopWhenCancelled(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return transferCancelled() ? 1 : 0;
}

}  // namespace

void ensureCurlReady() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw std::runtime_error("The network library could not be started.");
    });
}

void runBlocking(const std::function<void()>& work) {
    if (QCoreApplication::instance())
        runOffThread(work);
    else
        work();
}

QByteArray urlHost(const QString& host, const QString& what) {
    const QString h = host.trimmed();
    bool bad = h.isEmpty();
    for (const QChar c : h) {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f || QStringLiteral("/@?#\\[]").contains(c)) {
            // ':' alone is allowed below for IPv6 literals.
            bad = true;
        }
    }
    if (bad) throw std::runtime_error((what + " name \"" + h + "\" is not a valid host name.").toStdString());
    if (h.contains(':')) return "[" + h.toUtf8() + "]";
    return h.toUtf8();
}

curl_slist* applyTransport(CURL* curl, const MailTransportOptions& options, const char* protocol,
                           Exchange& exchange) {
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, stopWhenCancelled);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocol);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(options.connectTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(options.timeoutMs));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    // On a plain port, switch to TLS (STLS / STARTTLS) whenever the server offers it, with the same
    // certificate checks, so a login does not travel in clear; a server without it stays plain.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    if (!options.extraCaFile.isEmpty()) {
        QFile extra(options.extraCaFile);
        if (!extra.open(QIODevice::ReadOnly))
            throw std::runtime_error(("The certificate file " + options.extraCaFile + " cannot be read.").toStdString());
        // The system's bundle plus the extra CAs, handed over as one block (libcurl copies it).
        QByteArray bundle;
        char* systemBundle = nullptr;
        if (curl_easy_getinfo(curl, CURLINFO_CAINFO, &systemBundle) == CURLE_OK && systemBundle) {
            QFile system(QString::fromLocal8Bit(systemBundle));
            if (system.open(QIODevice::ReadOnly)) bundle = system.readAll() + "\n";
        }
        bundle += extra.readAll();
        curl_blob blob{bundle.data(), size_t(bundle.size()), CURL_BLOB_COPY};
        curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
    }
    curl_slist* connectTo = nullptr;
    for (const QString& entry : options.connectTo)
        connectTo = curl_slist_append(connectTo, entry.toUtf8().constData());
    curl_easy_setopt(curl, CURLOPT_CONNECT_TO, connectTo);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, exchange.errorBuffer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collectData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collectReply);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &exchange);
    return connectTo;
}

QString describeFailure(const QString& what, const QString& host, int port, CURLcode code,
                        const Exchange& exchange, const MailTransportOptions& options,
                        const std::function<bool(const QByteArray&)>& serverError) {
    const QString detail = QString::fromUtf8(exchange.errorBuffer).trimmed();
    QString refusal;
    for (auto it = exchange.replies.crbegin(); it != exchange.replies.crend(); ++it) {
        if (serverError(*it)) {
            refusal = QString::fromUtf8(*it).trimmed();
            break;
        }
    }
    QString reason;
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        reason = "the server name could not be found";
        break;
    case CURLE_COULDNT_CONNECT:
        reason = "no connection could be made (the server is not reachable or refused it)";
        break;
    case CURLE_OPERATION_TIMEDOUT:
        reason = detail.startsWith("Connection", Qt::CaseInsensitive) || detail.contains("connect", Qt::CaseInsensitive)
                     ? "no connection within " + seconds(options.connectTimeoutMs) + " s"
                     : "the server did not answer within " + seconds(options.timeoutMs) + " s";
        break;
    case CURLE_PEER_FAILED_VERIFICATION:
        reason = "the server's certificate could not be verified";
        break;
    case CURLE_SSL_CONNECT_ERROR:
        reason = "the secure (TLS) connection failed";
        break;
    case CURLE_SSL_CACERT_BADFILE:
        reason = "the trusted certificates could not be loaded";
        break;
    case CURLE_LOGIN_DENIED:
        reason = "the user name or password was refused";
        break;
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        reason = refusal.isEmpty() ? "the connection was lost" : "the server refused the request";
        break;
    default:
        reason = refusal.isEmpty() ? QString::fromUtf8(curl_easy_strerror(code))
                                   : "the server refused the request";
        break;
    }
    QString text = what + " " + host + ":" + QString::number(port) + ": " + reason;
    if (!refusal.isEmpty()) text += " (server: " + refusal + ")";
    else if (!detail.isEmpty() && code != CURLE_LOGIN_DENIED) text += " (" + detail + ")";
    return text + ".";
}

}  // namespace quillon::mailnet_detail
