#include "platform/mailnet/CurlSupport.h"

#include "platform/core/BlockingWait.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <mutex>
#include <stdexcept>

namespace quillon::mailnet_detail {

namespace {

// Counts `n` more received bytes; false once the call's cap is passed.
bool admit(Exchange& e, size_t n) {
    e.lastActivity = std::chrono::steady_clock::now();
    e.received += qint64(n);
    if (e.limit > 0 && e.received > e.limit) {
        e.tooLarge = true;
        return false;
    }
    return true;
}

size_t collectData(char* ptr, size_t size, size_t count, void* user) {
    auto* e = static_cast<Exchange*>(user);
    if (!admit(*e, size * count)) return 0;  // libcurl ends the transfer with a write error
    e->data.append(ptr, qsizetype(size * count));
    return size * count;
}

size_t collectReply(char* ptr, size_t size, size_t count, void* user) {
    auto* e = static_cast<Exchange*>(user);
    if (!admit(*e, size * count)) return 0;
    QByteArray line(ptr, qsizetype(size * count));
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    e->replies.append(line);
    return size * count;
}

// Called by libcurl often while bytes move and about once a second when none do. Ends the
// transfer when the user cancelled the wait it runs in, or when nothing moved for too long.
int watchProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto* e = static_cast<Exchange*>(user);
    if (transferCancelled()) {
        e->cancelled = true;
        return 1;  // CURLE_ABORTED_BY_CALLBACK
    }
    const auto now = std::chrono::steady_clock::now();
    if (dlnow != e->lastDown || ulnow != e->lastUp) {
        e->lastDown = dlnow;
        e->lastUp = ulnow;
        e->lastActivity = now;
    }
    if (e->idleMs > 0 && now - e->lastActivity >= std::chrono::milliseconds(e->idleMs)) {
        e->stalled = true;
        return 1;  // CURLE_ABORTED_BY_CALLBACK
    }
    return 0;
}

QString seconds(int ms) { return QString::number((ms + 999) / 1000); }

// The CAs a TLS connection trusts: libcurl's default bundle and folder, plus the options' extra
// file. Parsing the bundle (a few hundred certificates) is the costliest step of a handshake, so
// each set is built once per run and every connection's TLS context shares it (OpenSSL counts
// the references and locks the store itself).
X509_STORE* trustStore(CURL* curl, const QString& extraCaFile) {
    static std::mutex lock;
    static QHash<QString, X509_STORE*> stores;  // by extra file; kept for the whole run
    const std::lock_guard<std::mutex> hold(lock);
    if (X509_STORE* store = stores.value(extraCaFile)) return store;

    if (!extraCaFile.isEmpty() && !QFile(extraCaFile).open(QIODevice::ReadOnly))
        throw std::runtime_error(("The certificate file " + extraCaFile + " cannot be read.").toStdString());
    X509_STORE* store = X509_STORE_new();
    if (!store) throw std::runtime_error("The network library could not open a session.");
    char* bundle = nullptr;
    char* folder = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CAINFO, &bundle) == CURLE_OK && bundle) X509_STORE_load_file(store, bundle);
    if (curl_easy_getinfo(curl, CURLINFO_CAPATH, &folder) == CURLE_OK && folder) X509_STORE_load_path(store, folder);
    if (!extraCaFile.isEmpty() && X509_STORE_load_file(store, QFile::encodeName(extraCaFile).constData()) != 1) {
        X509_STORE_free(store);
        throw std::runtime_error(("The certificate file " + extraCaFile + " holds no usable certificate.").toStdString());
    }
    // As libcurl sets up its own store: trusted certificates first, and a trusted intermediate
    // CA is enough.
    X509_STORE_set_flags(store, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
    stores.insert(extraCaFile, store);
    return store;
}

// libcurl's hook into each new TLS context: the shared store replaces the empty one.
CURLcode useTrustStore(CURL*, void* context, void* store) {
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(context), static_cast<X509_STORE*>(store));
    return CURLE_OK;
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

void bindExchange(CURL* curl, Exchange& exchange, const MailTransportOptions& options) {
    exchange.limit = options.maxMessageBytes;
    exchange.idleMs = options.timeoutMs;
    exchange.lastActivity = std::chrono::steady_clock::now();
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, exchange.errorBuffer);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &exchange);
}

curl_slist* applyTransport(CURL* curl, const MailTransportOptions& options, const char* protocol,
                           const QString& host, Exchange& exchange) {
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocol);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(options.connectTimeoutMs));
    // No total time limit: a transfer fails only when nothing moves for options.timeoutMs.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, watchProgress);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    // On a plain port the session must switch to TLS (STLS / STARTTLS, same certificate checks)
    // before any command that carries data; a server that does not offer it or refuses it is left
    // at once. Only the hosts the user listed in plain_hosts may stay plain when they offer no TLS.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, long(options.allowsPlain(host) ? CURLUSESSL_TRY : CURLUSESSL_ALL));
    // libcurl loads no CA file of its own; the run's shared store is put into each TLS context.
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, trustStore(curl, options.extraCaFile));
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, useTrustStore);
    curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    curl_slist* connectTo = nullptr;
    for (const QString& entry : options.connectTo)
        connectTo = curl_slist_append(connectTo, entry.toUtf8().constData());
    curl_easy_setopt(curl, CURLOPT_CONNECT_TO, connectTo);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collectData);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collectReply);
    bindExchange(curl, exchange, options);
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
    if (exchange.stalled)
        return what + " " + host + ":" + QString::number(port) + ": no data moved for " +
               seconds(options.timeoutMs) + " s.";
    if (exchange.tooLarge)
        return what + " " + host + ":" + QString::number(port) + ": the answer is larger than " +
               QString::number(options.maxMessageBytes / (1024 * 1024)) +
               " MB, the limit for one message (max_message_mb in the [mail] section of Quillon.ini).";
    if (code == CURLE_USE_SSL_FAILED)
        return what + " " + host + ":" + QString::number(port) +
               ": the server offers no secure (TLS) connection or refused to start one, so nothing was sent. "
               "To use this server without TLS, add " + host +
               " to plain_hosts in the [mail] section of Quillon.ini.";
    QString reason;
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        reason = "the server name could not be found";
        break;
    case CURLE_COULDNT_CONNECT:
        reason = "no connection could be made (the server is not reachable or refused it)";
        break;
    case CURLE_OPERATION_TIMEDOUT:  // only the connect phase has a time limit
        reason = "no connection within " + seconds(options.connectTimeoutMs) + " s";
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
