#include "platform/net/HttpClient.h"

#include "platform/net/ServiceSettings.h"

#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>

#include <curl/curl.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <mutex>

namespace quillon {

namespace {

std::runtime_error failure(const QString& text) { return std::runtime_error(text.toStdString()); }

QString stringOrMessage(const QJsonValue& v) {
    if (v.isString()) return v.toString();
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        if (o.value("message").isString()) return o.value("message").toString();
        if (o.value("error").isString()) return o.value("error").toString();
    }
    return {};
}

struct ReplyDeleter {
    void operator()(QNetworkReply* r) const {
        if (r) r->deleteLater();
    }
};

}  // namespace

QUrlQuery encodedQuery(const FormFields& fields) {
    QUrlQuery q;
    for (const auto& f : fields)
        q.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(f.first)),
                       QString::fromLatin1(QUrl::toPercentEncoding(f.second)));
    return q;
}

HttpHeaders bearer(const QString& accessToken) {
    return {{"Authorization", "Bearer " + accessToken.toUtf8()}};
}

// --- response / error ----------------------------------------------------------------------------
QByteArray HttpResponse::header(const QByteArray& name) const {
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    return {};
}

QJsonObject HttpResponse::json() const {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        throw failure(QStringLiteral("The service gave an answer that could not be read (%1).")
                          .arg(err.error != QJsonParseError::NoError ? err.errorString()
                                                                    : QStringLiteral("no JSON object")));
    return doc.object();
}

HttpError::HttpError(const QString& text, int status, QString serviceMessage, QByteArray body)
    : std::runtime_error(text.toStdString()),
      status_(status),
      serviceMessage_(std::move(serviceMessage)),
      body_(std::move(body)) {}

QJsonObject HttpError::json() const {
    const QJsonDocument doc = QJsonDocument::fromJson(body_);
    return doc.isObject() ? doc.object() : QJsonObject{};
}

MultipartPart MultipartPart::text(const QByteArray& name, const QByteArray& value) {
    MultipartPart p;
    p.name = name;
    p.value = value;
    return p;
}

MultipartPart MultipartPart::file(const QByteArray& name, const QString& path,
                                  const QByteArray& contentType) {
    MultipartPart p;
    p.name = name;
    p.filePath = path;
    p.contentType = contentType;
    return p;
}

QString cappedServiceText(const QString& text) {
    // Cut before simplifying: a huge text is never walked whole.
    QString shown = text.left(kServiceTextChars * 4).simplified();
    if (shown.size() > kServiceTextChars) shown = shown.left(kServiceTextChars - 1) + QChar(0x2026);
    return shown;
}

namespace {
QString wholeServiceErrorMessage(const QByteArray& body) {
    const QByteArray trimmed = body.trimmed();
    if (trimmed.isEmpty()) return {};
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(trimmed, &err);
    if (err.error == QJsonParseError::NoError && doc.isObject()) {
        const QJsonObject o = doc.object();
        if (o.value("error_description").isString()) return o.value("error_description").toString();
        if (o.value("stat").toString() == "fail") return o.value("message").toString();
        QString m = stringOrMessage(o.value("error"));
        if (m.isEmpty() && o.value("message").isString()) m = o.value("message").toString();
        if (m.isEmpty()) m = stringOrMessage(o.value("data"));
        return m;
    }
    if (trimmed.startsWith('<') || trimmed.contains('\0')) return {};  // an HTML page or binary
    return QString::fromUtf8(trimmed.left(kServiceTextChars * 4));
}
}  // namespace

QString serviceErrorMessage(const QByteArray& body) { return cappedServiceText(wholeServiceErrorMessage(body)); }

QString redactedForLog(const QUrl& url) {
    static const char* const kSensitive[] = {"token", "code", "secret", "signature", "verifier",
                                             "password", "key", "assertion"};
    QUrl shown = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
    QUrlQuery query(url);
    QUrlQuery out;
    for (const auto& item : query.queryItems(QUrl::FullyEncoded)) {
        bool sensitive = false;
        for (const char* word : kSensitive)
            sensitive = sensitive || item.first.contains(QLatin1String(word), Qt::CaseInsensitive);
        out.addQueryItem(item.first, sensitive ? QStringLiteral("[redacted]") : item.second);
    }
    if (!out.isEmpty()) shown.setQuery(out);
    return shown.toString(QUrl::FullyEncoded);
}

void checkTransportAllowed(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (scheme == "https") return;
    if (scheme == "http") {
        const QString host = url.host();
        const QHostAddress address(host);
        if (host.compare("localhost", Qt::CaseInsensitive) == 0 ||
            (!address.isNull() && address.isLoopback()))
            return;
        throw failure(QStringLiteral("Refusing to contact %1 without encryption: only https "
                                     "addresses are allowed.")
                          .arg(host));
    }
    throw failure(QStringLiteral("The address \"%1\" is not a web address.")
                      .arg(url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo)));
}

// --- client --------------------------------------------------------------------------------------
enum class TransferStop { None, Silence, Deadline, Slow, TooLarge, Cancelled, Unconfirmed };

namespace {

constexpr qint64 kSignInAnswerCap = 64 * 1024;
constexpr qint64 kMemoryAnswerCap = 64 * 1024 * 1024;
// What is read of an error answer (4xx/5xx): its message is at the start, and nothing more is shown.
constexpr qint64 kErrorAnswerCap = 64 * 1024;
// What an answer read into memory may have waiting in the network stack beyond what was counted.
constexpr qint64 kAnswerReadAhead = 1024 * 1024;
constexpr int kMaxRedirects = 5;

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(a.scheme() == "https" ? 443 : 80) == b.port(b.scheme() == "https" ? 443 : 80);
}

bool hasHeader(const HttpHeaders& headers, const QByteArray& name) {
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// A word quoted inside a header of a multipart body (a field or file name): quotes and control
// characters become '_', so it stays within its quotes and its line.
QByteArray headerWord(QByteArray word) {
    for (char& c : word)
        if (c == '"' || uchar(c) < 0x20 || uchar(c) == 0x7f) c = '_';
    return word;
}

// A header name that is a plain token (RFC 9110): visible ASCII without separators.
bool isHeaderName(const QByteArray& name) {
    if (name.isEmpty()) return false;
    for (const char c : name)
        if (uchar(c) <= 0x20 || uchar(c) >= 0x7f || QByteArrayView("\"(),/:;<=>?@[\\]{}").contains(c)) return false;
    return true;
}

QString sizeText(qint64 bytes) {
    return bytes >= 1024 * 1024 ? QStringLiteral("%1 MiB").arg(bytes / (1024 * 1024))
                                : QStringLiteral("%1 KiB").arg(bytes / 1024);
}

// What the request log says of a request that was ended early.
QString stopOutcome(TransferStop why) {
    switch (why) {
    case TransferStop::None: break;
    case TransferStop::Cancelled: return QStringLiteral("cancelled");
    case TransferStop::Unconfirmed: return QStringLiteral("cancelled while waiting for the answer");
    case TransferStop::Silence: return QStringLiteral("no answer within the timeout");
    case TransferStop::Deadline: return QStringLiteral("not finished within the call deadline");
    case TransferStop::Slow: return QStringLiteral("slower than the least speed");
    case TransferStop::TooLarge: return QStringLiteral("answer over the size cap");
    }
    return {};
}

QByteArray verbOf(const QNetworkReply& reply) {
    const QByteArray verb = reply.request().attribute(QNetworkRequest::CustomVerbAttribute).toByteArray();
    if (!verb.isEmpty()) return verb;
    switch (reply.operation()) {
    case QNetworkAccessManager::GetOperation: return "GET";
    case QNetworkAccessManager::PostOperation: return "POST";
    case QNetworkAccessManager::PutOperation: return "PUT";
    case QNetworkAccessManager::DeleteOperation: return "DELETE";
    case QNetworkAccessManager::HeadOperation: return "HEAD";
    default: return "?";
    }
}

// A file upload's body: the file opened where the body starts (the asked offset, kept within the
// file), and the headers that describe it.
struct FileBody {
    std::unique_ptr<QFile> file;
    qint64 size = 0;    // the whole file
    qint64 offset = 0;  // where the body starts
    QByteArray contentType;
    QByteArray contentRange;  // "bytes <offset>-<last>/<size>" when asked for, else empty

    qint64 length() const { return size - offset; }
};

FileBody openFileBody(const QString& path, const UploadOptions& upload, const QByteArray& contentType) {
    FileBody body;
    body.file = std::make_unique<QFile>(path);
    if (!body.file->open(QIODevice::ReadOnly))
        throw failure(QStringLiteral("Cannot read %1: %2").arg(path, body.file->errorString()));
    body.size = body.file->size();
    body.offset = std::clamp<qint64>(upload.offset, 0, body.size);
    if (body.offset > 0 && !body.file->seek(body.offset))
        throw failure(QStringLiteral("Cannot read %1: %2").arg(path, body.file->errorString()));
    body.contentType = contentType.isEmpty() ? QByteArray("application/octet-stream") : contentType;
    if (upload.contentRange)
        body.contentRange = body.offset < body.size
                                ? "bytes " + QByteArray::number(body.offset) + '-' + QByteArray::number(body.size - 1) +
                                      '/' + QByteArray::number(body.size)
                                : "bytes */" + QByteArray::number(body.size);
    return body;
}

// The wait after an upload's last byte, shown as its own step (UploadOptions::AfterLastByte).
class AnswerWait {
public:
    // Opens the step (once); `stopWaiting` ends the wait when Cancel asks for it.
    void open(const UploadOptions& upload, const QString& serviceName, const std::function<void()>& stopWaiting) {
        if (plain_ || finishing_ || !WaitTask::current()) return;
        const QString text = upload.finishingText.isEmpty()
                                 ? QStringLiteral("Waiting for %1 to finish the upload").arg(serviceName)
                                 : upload.finishingText;
        switch (upload.afterLastByte) {
        case UploadOptions::AfterLastByte::Abort: plain_.emplace(text); break;
        case UploadOptions::AfterLastByte::KeepWaiting: finishing_.emplace(text); break;
        case UploadOptions::AfterLastByte::StopWaiting: finishing_.emplace(text, stopWaiting); break;
        }
    }
    void close() {
        plain_.reset();
        finishing_.reset();
    }

private:
    std::optional<WaitTask> plain_;
    std::optional<FinishingStep> finishing_;
};

}  // namespace

// One request as the caller asked for it; redirects may send it again.
struct HttpClient::Call {
    QByteArray verb;
    QUrl url;
    HttpHeaders headers;
    CallKind kind = CallKind::Api;
    QByteArray body;  // in-memory bodies
    bool hasBody = false;
    QByteArray contentType;
    QString filePath;  // a file body (uploadFile)
    UploadOptions upload;
    QList<MultipartPart> parts;  // a multipart body
    bool multipart = false;
    QIODevice* sink = nullptr;  // a download's file
    ProgressFn downloadProgress;
    QString text;  // what the progress window says
    // Called with the answer (or the failure) the moment it is complete, in the event that completes
    // it: a call waiting inside this one's wait can use it before this wait unwinds.
    std::function<void(const HttpResponse*, std::exception_ptr)> concluded;

    bool transfer() const { return !filePath.isEmpty() || multipart || sink; }
    bool sendsBody() const { return hasBody || !filePath.isEmpty() || multipart; }
};

HttpClient::HttpClient(QString serviceName)
    : serviceName_(std::move(serviceName)),
      userAgent_(defaultUserAgent()),
      timeoutMs_(defaultTimeoutMs()),
      callMs_(defaultCallDeadlineMs()),
      uploadAnswerMs_(defaultUploadAnswerMs()),
      minBytesPerSecond_(defaultMinBytesPerSecond()),
      manager_(std::make_unique<QNetworkAccessManager>()) {}

HttpClient::~HttpClient() = default;

void HttpClient::checkHeaders(const HttpHeaders& headers) const {
    for (const auto& [name, value] : headers) {
        const bool breaks = value.contains('\r') || value.contains('\n') || value.contains('\0');
        if (!breaks && isHeaderName(name)) continue;
        // The value is not shown: it may be a token.
        throw failure(QStringLiteral("The request to %1 was not sent: its header \"%2\" holds a line break or a "
                                     "NUL character.")
                          .arg(serviceName_, QString::fromLatin1(headerWord(name.left(64)))));
    }
}

QNetworkReply* HttpClient::start(const Call& call, const QUrl& url, const QByteArray& verb, bool withBody) {
    checkHeaders(call.headers + HttpHeaders{{"User-Agent", userAgent_.toUtf8()}, {"Content-Type", call.contentType}});
    QNetworkRequest req(url);
    req.setHeader(QNetworkRequest::UserAgentHeader, userAgent_);
    // Redirects are ours to judge (execute()).
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto& h : call.headers) req.setRawHeader(h.first, h.second);
    if (!withBody) return manager_->sendCustomRequest(req, verb);

    if (!call.filePath.isEmpty()) {
        FileBody body = openFileBody(call.filePath, call.upload, call.contentType);
        req.setHeader(QNetworkRequest::ContentTypeHeader, body.contentType);
        req.setHeader(QNetworkRequest::ContentLengthHeader, body.length());
        if (!body.contentRange.isEmpty()) req.setRawHeader("Content-Range", body.contentRange);
        QNetworkReply* reply = manager_->sendCustomRequest(req, verb, body.file.get());
        body.file.release()->setParent(reply);
        return reply;
    }
    if (call.multipart) {
        auto multi = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
        for (const MultipartPart& p : call.parts) {
            QHttpPart part;
            checkHeaders({{"Content-Type", p.contentType}});
            QByteArray disposition = "form-data; name=\"" + headerWord(p.name) + "\"";
            if (p.filePath.isEmpty()) {
                part.setBody(p.value);
            } else {
                auto* file = new QFile(p.filePath, multi.get());
                if (!file->open(QIODevice::ReadOnly))
                    throw failure(QStringLiteral("Cannot read %1: %2").arg(p.filePath, file->errorString()));
                disposition += "; filename=\"" + headerWord(QFileInfo(p.filePath).fileName().toUtf8()) + "\"";
                part.setHeader(QNetworkRequest::ContentTypeHeader,
                               p.contentType.isEmpty() ? QByteArray("application/octet-stream") : p.contentType);
                part.setBodyDevice(file);
            }
            part.setHeader(QNetworkRequest::ContentDispositionHeader, disposition);
            multi->append(part);
        }
        QNetworkReply* reply = manager_->post(req, multi.get());
        multi.release()->setParent(reply);
        return reply;
    }
    if (!call.contentType.isEmpty()) req.setHeader(QNetworkRequest::ContentTypeHeader, call.contentType);
    return manager_->sendCustomRequest(req, verb, call.body);
}

namespace {

// The token of the call's "Authorization: Bearer" header (empty without one).
QString bearerOf(const HttpHeaders& headers) {
    for (const auto& h : headers)
        if (h.first.compare("Authorization", Qt::CaseInsensitive) == 0 && h.second.startsWith("Bearer "))
            return QString::fromUtf8(h.second.mid(7));
    return {};
}

void setBearer(HttpHeaders& headers, const QString& token) {
    for (auto& h : headers)
        if (h.first.compare("Authorization", Qt::CaseInsensitive) == 0) h.second = "Bearer " + token.toUtf8();
}

}  // namespace

// A renewal under way: its outcome, shared by every call that waits for it.
struct HttpClient::Renewal {
    QString old;     // the token it renews
    bool done = false;
    QString token;   // the new one (empty: refused)
    std::exception_ptr failure;
    bool told = false;  // the refusal was reported
};

HttpResponse HttpClient::execute(Call& call) {
    // A large file body goes through libcurl (multipart bodies never do).
    const auto send = [&] { return call.upload.large && !call.multipart ? uploadLarge(call) : sendFollowing(call); };
    const QString carried = bearerOf(call.headers);
    const QString current = renewal_.grant && call.kind != CallKind::SignIn && !carried.isEmpty()
                                ? renewal_.accessToken()
                                : QString();
    if (current.isEmpty()) return send();
    // Headers made before an earlier renewal carry the old token: they get the current one.
    if (carried != current) {
        if (!renewedTokens_.contains(carried)) return send();
        setBearer(call.headers, current);
    }
    const auto renew = [&] { setBearer(call.headers, renewedToken(bearerOf(call.headers))); };
    const QDateTime expiry = renewal_.expiry();
    const bool expired = expiry.isValid() && expiry <= QDateTime::currentDateTimeUtc();
    if (expired) renew();
    try {
        return send();
    } catch (const HttpError& e) {
        if (e.status() != 401 || expired) throw;
    }
    renew();  // once; an upload's file is opened again for the repeat
    return send();
}

QString HttpClient::renewedToken(const QString& old) {
    // Renewed since this call took its token (by a call that ran during its wait).
    const QString current = renewal_.accessToken();
    if (!current.isEmpty() && current != old && renewedTokens_.contains(old)) return current;

    const QString text = QStringLiteral("Waiting for %1").arg(serviceName_);
    std::optional<WaitTask> own;
    if (!WaitTask::current()) own.emplace(text);
    std::shared_ptr<Renewal> flight = renewing_;
    bool cancelled = false;
    {
        // Once the grant is out, the service may have dropped the old refresh token: Cancel waits
        // for the answer, so the new tokens are kept, and ends the call afterwards.
        const FinishingStep step(WaitTask::current() ? WaitTask::current()->text() : text, [&] { cancelled = true; });
        if (!flight) {
            flight = std::make_shared<Renewal>();
            flight->old = old;
            renewing_ = flight;
            sendGrant(flight);
        } else {
            waitUntil([&] { return flight->done; }, 0);  // the renewal this call started within
        }
    }
    WaitTask* task = WaitTask::current();
    if (cancelled && task) task->cancel();  // now as the user asked: the call ends
    if (flight->failure) std::rethrow_exception(flight->failure);
    if (flight->token.isEmpty()) {
        // One message for a refusal: a call that waited for the refused renewal ends quietly.
        if (std::exchange(flight->told, true)) throw CancelledError();
        throw failure(renewal_.refused ? renewal_.refused() : QStringLiteral("%1 refused to renew the sign-in.").arg(serviceName_));
    }
    if (!renewedTokens_.contains(flight->old)) renewedTokens_.append(flight->old);
    if (task && task->abortFlag()->load()) throw CancelledError();
    return flight->token;
}

void HttpClient::sendGrant(const std::shared_ptr<Renewal>& flight) {
    const auto conclude = [this, flight](const HttpResponse* answer, std::exception_ptr failed) {
        if (flight->done) return;
        try {
            if (answer || failed) flight->token = renewal_.accept(answer, failed);
        } catch (...) {
            flight->failure = std::current_exception();
        }
        flight->done = true;
        if (renewing_ == flight) renewing_.reset();
    };
    try {
        const QPair<QUrl, FormFields> grant = renewal_.grant();
        if (grant.first.isEmpty()) return conclude(nullptr, nullptr);  // nothing to renew with: as refused
        Call call = formCall(grant.first, grant.second, {}, CallKind::SignIn);
        call.concluded = conclude;
        sendFollowing(call);
    } catch (...) {
        conclude(nullptr, std::current_exception());  // failed before an answer came
    }
}

HttpResponse HttpClient::sendFollowing(Call& call) {
    std::optional<WaitTask> own;
    if (!WaitTask::current())
        own.emplace(call.text.isEmpty() ? QStringLiteral("Waiting for %1").arg(serviceName_) : call.text);
    if (WaitTask* task = WaitTask::current(); task && task->abortFlag()->load()) throw CancelledError();

    // A call that carries a token or a body stays with its origin.
    const bool confidential = call.sendsBody() || hasHeader(call.headers, "Authorization");
    QUrl url = call.url;
    QByteArray verb = call.verb;
    bool withBody = call.sendsBody();
    for (int hops = 0;; ++hops) {
        checkTransportAllowed(url);
        HttpResponse response = await(start(call, url, verb, withBody), call);
        const QByteArray location = response.header("Location");
        if (!isRedirect(response.status) || location.isEmpty()) return response;

        const QUrl next = url.resolved(QUrl::fromEncoded(location));
        if (call.kind == CallKind::SignIn)
            throw failure(QStringLiteral("%1 answered the sign-in with a redirect to %2; a sign-in never "
                                         "follows a redirect.")
                              .arg(serviceName_, next.host()));
        if (hops + 1 > kMaxRedirects)
            throw failure(QStringLiteral("%1 redirected the request more than %2 times.")
                              .arg(serviceName_)
                              .arg(kMaxRedirects));
        checkTransportAllowed(next);
        if (confidential && !sameOrigin(url, next))
            throw failure(QStringLiteral("%1 redirected the request to another address (%2); a request that "
                                         "carries a token or data is not sent there.")
                              .arg(serviceName_, next.host()));
        if (response.status == 303 || ((response.status == 301 || response.status == 302) && verb == "POST")) {
            verb = "GET";
            withBody = false;
        }
        url = next;
    }
}

HttpResponse HttpClient::await(QNetworkReply* rawReply, const Call& call) {
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(rawReply);
    WaitTask* task = WaitTask::current();
    QEventLoop loop;
    QTimer silence;
    silence.setSingleShot(true);
    silence.setInterval(timeoutMs_);
    QTimer deadline;
    deadline.setSingleShot(true);
    QTimer rate;  // a transfer's average speed over each timeout period
    rate.setInterval(timeoutMs_);
    using Stop = TransferStop;
    Stop stop = Stop::None;
    bool uploadSent = false;
    qint64 moved = 0, movedAtCheck = 0, lastUp = 0, lastDown = 0;
    QString sinkError;
    QByteArray errorBody;
    const qint64 cap = call.sink ? 0 : call.kind == CallKind::SignIn ? kSignInAnswerCap : kMemoryAnswerCap;
    // Qt's HTTP thread otherwise reads the socket as fast as it can and queues what we have not
    // taken yet without limit: an endless answer would fill memory long before it is counted here.
    // The limit reaches that thread only once the request was handed to it, which for a request
    // with a body happens on the next turn of the event loop: so it is set now and again then.
    if (cap > 0) {
        const qint64 readAhead = std::min(cap, kAnswerReadAhead);
        reply->setReadBufferSize(readAhead);
        QNetworkReply* r = reply.get();
        QMetaObject::invokeMethod(r, [r, readAhead] { r->setReadBufferSize(readAhead); }, Qt::QueuedConnection);
    }
    const auto statusOf = [&] {
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    };
    const auto stopWith = [&](Stop why) {
        if (stop == Stop::None) stop = why;
        reply->abort();
    };
    const qint64 uploadBase = call.filePath.isEmpty() ? 0 : std::max<qint64>(call.upload.offset, 0);
    AnswerWait answerWait;  // opened after the last byte, closed when the answer is in

    QObject::connect(reply.get(), &QNetworkReply::uploadProgress, &loop, [&](qint64 sent, qint64 total) {
        silence.start();
        moved += sent - lastUp;
        lastUp = sent;
        if (total <= 0 || !call.sendsBody()) return;
        if (call.transfer()) {
            if (task) task->setProgress(uploadBase + sent, uploadBase + total);
            if (call.upload.progress) call.upload.progress(uploadBase + sent, uploadBase + total);
        }
        if (sent >= total && !uploadSent) {
            // The service may take its time to answer an upload it has to process.
            uploadSent = true;
            rate.stop();
            if (!call.transfer()) return;  // an API call's answer gets the usual silence
            silence.setInterval(std::max(uploadAnswerMs_, timeoutMs_));
            silence.start();
            answerWait.open(call.upload, serviceName_, [&] { stopWith(Stop::Unconfirmed); });
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64 total) {
        silence.start();
        moved += received - lastDown;
        lastDown = received;
        if (cap > 0 && received > cap) return stopWith(Stop::TooLarge);
        if (call.sink) {
            if (task) task->setProgress(received, total);
            if (call.downloadProgress) call.downloadProgress(received, total);
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (cap > 0 && statusOf() < 400 && length.isValid() && length.toLongLong() > cap) stopWith(Stop::TooLarge);
    });
    QObject::connect(&silence, &QTimer::timeout, &loop, [&] { stopWith(Stop::Silence); });
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] { stopWith(Stop::Deadline); });
    QObject::connect(&rate, &QTimer::timeout, &loop, [&] {
        if (uploadSent) return;
        if ((moved - movedAtCheck) * 1000 < minBytesPerSecond_ * qint64(timeoutMs_)) return stopWith(Stop::Slow);
        movedAtCheck = moved;
    });
    const auto drain = [&] {
        if (!call.sink) return;
        const int st = statusOf();
        while (reply->bytesAvailable() > 0) {
            const QByteArray chunk = reply->read(256 * 1024);
            if (st >= 200 && st < 300) {
                if (sinkError.isEmpty() && call.sink->write(chunk) != chunk.size()) {
                    sinkError = call.sink->errorString();
                    reply->abort();
                    return;
                }
            } else {
                errorBody += chunk.left(kErrorAnswerCap - errorBody.size());
                if (errorBody.size() >= kErrorAnswerCap) {
                    reply->abort();  // the rest of an error answer is not read
                    return;
                }
            }
        }
    };
    // An answer kept in memory is counted as it arrives, whatever its headers announced (a chunked
    // answer announces nothing): it stops at the cap, never read whole first.
    QByteArray body;
    bool errorCut = false;  // an error answer's first kErrorAnswerCap bytes are in: the rest is not read
    const auto take = [&] {
        if (stop == Stop::TooLarge || errorCut) return;
        if (statusOf() >= 400) {
            body += reply->read(kErrorAnswerCap - body.size() + 1);
            if (body.size() > kErrorAnswerCap) {
                body.truncate(kErrorAnswerCap);
                errorCut = true;
                reply->abort();
            }
            return;
        }
        body += reply->read(cap - body.size() + 1);
        if (cap > 0 && body.size() > cap) {
            body.clear();
            stopWith(Stop::TooLarge);
        }
    };
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] { call.sink ? drain() : take(); });
    const int abortId = task ? task->onAbort([&] { stopWith(Stop::Cancelled); }) : 0;

    silence.start();
    if (call.transfer()) {
        if (minBytesPerSecond_ > 0) rate.start();
    } else if (callMs_ > 0) {
        deadline.start(callMs_);
    }
    // What the answer came to, worked out once: when the call has a `concluded` hook, in the event
    // that completes the reply (even if a wait nested in this one runs then), else after the wait.
    const auto finish = [&]() -> HttpResponse {
        if (!call.sink && reply->isOpen()) take();  // what came with the end of the answer
        const bool failed = reply->error() != QNetworkReply::NoError;
        // Over the cap is refused even when the answer had ended by the time it was counted.
        if (stop == Stop::TooLarge || (failed && stop != Stop::None))
            endStopped(stop, verbOf(*reply), reply->request().url(), silence.interval(), cap);
        if (!sinkError.isEmpty()) {
            log(*reply, QStringLiteral("download not written"));
            throw failure(QStringLiteral("Could not write the file downloaded from %1: %2")
                              .arg(serviceName_, sinkError));
        }

        HttpResponse response;
        response.status = statusOf();
        for (const auto& h : reply->rawHeaderPairs()) response.headers.append(h);
        if (call.sink) {
            drain();
            response.body = errorBody;
        } else {
            response.body = std::move(body);
        }
        log(*reply, response.status == 0
                        ? QStringLiteral("not reached (network error %1)").arg(int(reply->error()))
                        : QStringLiteral("HTTP %1, %2 bytes").arg(response.status).arg(response.body.size()));

        if (response.status == 0) {
            throw failure(QStringLiteral("Could not reach %1: %2").arg(serviceName_, reply->errorString()));
        }
        throwIfError(response);
        if (failed)
            throw failure(QStringLiteral("The transfer with %1 failed: %2").arg(serviceName_, reply->errorString()));
        return response;
    };
    std::optional<HttpResponse> answer;
    std::exception_ptr thrown;
    bool concluded = false;
    const auto conclude = [&] {
        if (concluded) return;
        concluded = true;
        silence.stop();
        deadline.stop();
        rate.stop();
        try {
            answer = finish();
        } catch (...) {
            thrown = std::current_exception();
        }
        // A redirect is no answer yet: the caller judges it (a sign-in call fails on it).
        const bool redirected = answer && isRedirect(answer->status) && !answer->header("Location").isEmpty();
        if (call.concluded && !redirected) call.concluded(answer ? &*answer : nullptr, thrown);
    };
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, [&] {
        if (call.concluded) conclude();
        loop.quit();
    });
    if (!reply->isFinished()) execWait(loop);
    answerWait.close();
    if (task) task->removeOnAbort(abortId);
    conclude();
    if (thrown) std::rethrow_exception(thrown);
    return std::move(*answer);
}

void HttpClient::log(const QNetworkReply& reply, const QString& outcome) const {
    logLine(verbOf(reply), reply.request().url(), outcome);
}

void HttpClient::endStopped(TransferStop why, const QByteArray& verb, const QUrl& url, int silenceMs,
                            qint64 cap) const {
    logLine(verb, url, stopOutcome(why));
    switch (why) {
    case TransferStop::None: break;
    case TransferStop::Cancelled: throw CancelledError();
    case TransferStop::Unconfirmed: throw UploadUnconfirmed();
    case TransferStop::Silence:
        throw failure(QStringLiteral("%1 did not answer within %2 seconds.")
                          .arg(serviceName_)
                          .arg((silenceMs + 999) / 1000));
    case TransferStop::Deadline:
        throw failure(QStringLiteral("%1 did not finish answering within %2 seconds.")
                          .arg(serviceName_)
                          .arg((callMs_ + 999) / 1000));
    case TransferStop::Slow:
        throw failure(QStringLiteral("The transfer with %1 was too slow (under %2 bytes a second for %3 "
                                     "seconds).")
                          .arg(serviceName_)
                          .arg(minBytesPerSecond_)
                          .arg((timeoutMs_ + 999) / 1000));
    case TransferStop::TooLarge:
        throw failure(QStringLiteral("%1 sent an answer larger than %2; it was refused.")
                          .arg(serviceName_, sizeText(cap)));
    }
    throw failure(QStringLiteral("The transfer with %1 failed.").arg(serviceName_));
}

void HttpClient::throwIfError(const HttpResponse& response) const {
    if (response.status < 400) return;
    const QString message = serviceErrorMessage(response.body);
    QString text = QStringLiteral("%1 answered with an error (HTTP %2)").arg(serviceName_).arg(response.status);
    text += message.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + message;
    throw HttpError(text, response.status, message, response.body);
}

void HttpClient::logLine(const QByteArray& verb, const QUrl& url, const QString& outcome) const {
    if (logFile_.isEmpty()) return;
    QFile f(logFile_);
    const bool fresh = !f.exists();
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) return;  // a log never stops the work
    if (fresh) f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString line = QStringLiteral("%1 %2 %3 %4 -> %5\n")
                             .arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODate), serviceName_,
                                  QString::fromLatin1(verb), redactedForLog(url), outcome);
    f.write(line.toUtf8());
}

HttpResponse HttpClient::get(const QUrl& url, const HttpHeaders& headers, CallKind kind) {
    Call call{"GET", url, headers, kind};
    return execute(call);
}

HttpResponse HttpClient::deleteResource(const QUrl& url, const HttpHeaders& headers) {
    Call call{"DELETE", url, headers};
    return execute(call);
}

HttpClient::Call HttpClient::formCall(const QUrl& url, const FormFields& form,
                                     const HttpHeaders& headers, CallKind kind) {
    Call call{"POST", url, headers, kind};
    call.body = encodedQuery(form).toString(QUrl::FullyEncoded).toUtf8();
    call.hasBody = true;
    call.contentType = "application/x-www-form-urlencoded";
    return call;
}

HttpResponse HttpClient::postForm(const QUrl& url, const FormFields& form, const HttpHeaders& headers,
                                  CallKind kind) {
    Call call = formCall(url, form, headers, kind);
    return execute(call);
}

HttpResponse HttpClient::sendJson(const QByteArray& verb, const QUrl& url, const QJsonDocument& body,
                                  const HttpHeaders& headers) {
    return sendBytes(verb, url, body.toJson(QJsonDocument::Compact), "application/json; charset=UTF-8",
                     headers);
}

HttpResponse HttpClient::sendBytes(const QByteArray& verb, const QUrl& url, const QByteArray& body,
                                   const QByteArray& contentType, const HttpHeaders& headers) {
    Call call{verb, url, headers};
    call.body = body;
    call.hasBody = true;
    call.contentType = contentType;
    return execute(call);
}

HttpResponse HttpClient::uploadFile(const QByteArray& verb, const QUrl& url, const QString& path,
                                    const QByteArray& contentType, const HttpHeaders& headers,
                                    const UploadOptions& options) {
    Call call{verb, url, headers};
    call.filePath = path;
    call.contentType = contentType;
    call.upload = options;
    call.text = options.text.isEmpty() ? QStringLiteral("Uploading %1").arg(QFileInfo(path).fileName())
                                       : options.text;
    return execute(call);
}

HttpResponse HttpClient::postMultipart(const QUrl& url, const QList<MultipartPart>& parts,
                                       const HttpHeaders& headers, const UploadOptions& options) {
    Call call{"POST", url, headers};
    call.parts = parts;
    call.multipart = true;
    call.upload = options;
    call.upload.offset = 0;
    call.text = options.text;
    for (const MultipartPart& p : parts)
        if (call.text.isEmpty() && !p.filePath.isEmpty())
            call.text = QStringLiteral("Uploading %1").arg(QFileInfo(p.filePath).fileName());
    return execute(call);
}

HttpResponse HttpClient::download(const QUrl& url, const QString& path, const HttpHeaders& headers,
                                  const DownloadOptions& options) {
    checkTransportAllowed(url);
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        throw failure(QStringLiteral("Cannot write %1: %2").arg(path, out.errorString()));
    Call call{"GET", url, headers};
    call.sink = &out;
    call.downloadProgress = options.progress;
    call.text = options.text.isEmpty() ? QStringLiteral("Downloading %1").arg(QFileInfo(path).fileName())
                                       : options.text;
    HttpResponse response = execute(call);  // throws before commit on failure
    if (response.status >= 300) {  // a 3xx that is an answer: nothing to write
        out.cancelWriting();
        return response;
    }
    if (!out.commit())
        throw failure(QStringLiteral("Cannot write %1: %2").arg(path, out.errorString()));
    return response;
}

}  // namespace quillon

namespace quillon {

namespace {

// What a libcurl upload shares between its callbacks (worker thread) and the waiting GUI thread.
struct LargeUpload {
    QFile* file = nullptr;
    qint64 total = 0;  // bytes of this request's body
    std::atomic<qint64> sent{0};
    HttpResponse response;
    qint64 answerCap = 0;
    // Guards, checked in the progress callback.
    int idleMs = 0;
    int answerMs = 0;
    qint64 minBytesPerSecond = 0;
    int rateWindowMs = 0;
    std::chrono::steady_clock::time_point lastActivity, windowStart;
    curl_off_t lastUp = 0, lastDown = 0, windowBytes = 0;
    TransferStop stop = TransferStop::None;
    std::atomic<bool> stopWaiting{false};  // Cancel asked to end the wait for the answer

    // How long the connection may stay silent: longer once the whole body is sent.
    int silenceMs(bool allSent) const { return allSent ? std::max(answerMs, idleMs) : idleMs; }
};

size_t readBody(char* buffer, size_t size, size_t count, void* p) {
    auto* u = static_cast<LargeUpload*>(p);
    const qint64 got = u->file->read(buffer, qint64(size * count));
    return got < 0 ? CURL_READFUNC_ABORT : size_t(got);
}

size_t writeAnswer(char* data, size_t size, size_t count, void* p) {
    auto* u = static_cast<LargeUpload*>(p);
    const size_t n = size * count;
    if (u->response.body.size() + qint64(n) > u->answerCap) {
        u->stop = TransferStop::TooLarge;
        return 0;
    }
    u->response.body.append(data, qsizetype(n));
    return n;
}

size_t writeHeader(char* data, size_t size, size_t count, void* p) {
    auto* u = static_cast<LargeUpload*>(p);
    const size_t n = size * count;
    const QByteArray line = QByteArray(data, qsizetype(n)).trimmed();
    if (line.startsWith("HTTP/")) {
        u->response.headers.clear();  // a new answer (after "100 Continue")
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        u->response.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return n;
}

int guard(void* p, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
    auto* u = static_cast<LargeUpload*>(p);
    if (transferCancelled()) {
        u->stop = TransferStop::Cancelled;
        return 1;
    }
    if (u->stopWaiting) {
        u->stop = TransferStop::Unconfirmed;
        return 1;
    }
    u->sent = up;
    const auto now = std::chrono::steady_clock::now();
    const auto since = [&](std::chrono::steady_clock::time_point t) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(now - t).count();
    };
    const bool allSent = up >= u->total;
    if (up != u->lastUp || down != u->lastDown) {
        u->lastActivity = now;
        u->lastUp = up;
        u->lastDown = down;
    } else if (since(u->lastActivity) > u->silenceMs(allSent)) {
        u->stop = TransferStop::Silence;
        return 1;
    }
    if (!allSent && u->minBytesPerSecond > 0 && since(u->windowStart) >= u->rateWindowMs) {
        if ((up - u->windowBytes) * 1000 < u->minBytesPerSecond * u->rateWindowMs) {
            u->stop = TransferStop::Slow;
            return 1;
        }
        u->windowStart = now;
        u->windowBytes = up;
    }
    return 0;
}

// The kernel's send buffer of an upload's connection: small enough that the bytes counted as sent
// are about what the service received, large enough not to slow a fast line down.
constexpr int kUploadSendBuffer = 1024 * 1024;

int smallSendBuffer(void*, curl_socket_t socket, curlsocktype purpose) {
    if (purpose == CURLSOCKTYPE_IPCXN) {
        const int size = kUploadSendBuffer;
        setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    }
    return CURL_SOCKOPT_OK;
}

}  // namespace

HttpResponse HttpClient::uploadLarge(const Call& call) {
    checkTransportAllowed(call.url);
    static std::once_flag curlReady;
    std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    const FileBody body = openFileBody(call.filePath, call.upload, call.contentType);
    const qint64 size = body.size;
    const qint64 offset = body.offset;

    LargeUpload u;
    u.file = body.file.get();
    u.total = body.length();
    u.answerCap = kMemoryAnswerCap;
    u.idleMs = timeoutMs_;
    u.answerMs = uploadAnswerMs_;
    u.minBytesPerSecond = minBytesPerSecond_;
    u.rateWindowMs = std::max(timeoutMs_, 1000);

    HttpHeaders headers = call.headers;
    headers.append({"Content-Type", body.contentType});
    if (!body.contentRange.isEmpty()) headers.append({"Content-Range", body.contentRange});
    checkHeaders(headers + HttpHeaders{{"User-Agent", userAgent_.toUtf8()}});
    curl_slist* list = nullptr;
    for (const auto& h : headers) list = curl_slist_append(list, (h.first + ": " + h.second).constData());
    list = curl_slist_append(list, "Expect:");  // no wait for "100 Continue"
    const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(list, curl_slist_free_all);
    const QByteArray address = call.url.toEncoded();
    const QByteArray agent = userAgent_.toUtf8();
    char errorText[CURL_ERROR_SIZE] = {0};

    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
    CURL* curl = handle.get();
    if (!curl) throw failure(QStringLiteral("Could not start the upload to %1.").arg(serviceName_));
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.constData());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, call.verb.constData());
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(u.total));
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readBody);
    curl_easy_setopt(curl, CURLOPT_READDATA, &u);
    curl_easy_setopt(curl, CURLOPT_UPLOAD_BUFFERSIZE, 2L * 1024 * 1024);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeAnswer);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &u);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, writeHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &u);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, guard);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &u);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(std::max(timeoutMs_, 1000)));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_SOCKOPTFUNCTION, smallSendBuffer);

    // The progress window follows the bytes sent, then shows the wait for the answer as its own step.
    std::optional<WaitTask> own;
    if (!WaitTask::current()) own.emplace(call.text);
    AnswerWait answerWait;
    QTimer progress;
    const auto report = [&] {
        const qint64 done = offset + u.sent.load();
        if (u.sent.load() >= u.total) {
            answerWait.open(call.upload, serviceName_, [&] { u.stopWaiting = true; });
        } else if (WaitTask* task = WaitTask::current()) {
            task->setProgress(done, size);
        }
        if (call.upload.progress) call.upload.progress(done, size);
    };
    QObject::connect(&progress, &QTimer::timeout, report);
    progress.start(100);
    CURLcode code = CURLE_OK;
    try {
        runOffThread(
            [&] {
                u.lastActivity = u.windowStart = std::chrono::steady_clock::now();
                code = curl_easy_perform(curl);
                if (code == CURLE_OK) {
                    long status = 0;
                    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
                    u.response.status = int(status);
                }
                if (u.stop == TransferStop::Cancelled) throw CancelledError();
            },
            call.text);
    } catch (...) {
        logLine(call.verb, call.url, stopOutcome(TransferStop::Cancelled));
        throw;
    }
    progress.stop();
    answerWait.close();
    if (call.upload.progress) call.upload.progress(offset + u.sent.load(), size);

    if (u.stop != TransferStop::None)
        endStopped(u.stop, call.verb, call.url, u.silenceMs(u.sent >= u.total), u.answerCap);
    HttpResponse& response = u.response;
    logLine(call.verb, call.url,
            code != CURLE_OK ? QStringLiteral("not reached (transfer error %1)").arg(int(code))
                             : QStringLiteral("HTTP %1, %2 bytes").arg(response.status).arg(response.body.size()));
    if (code != CURLE_OK)
        throw failure(QStringLiteral("The transfer with %1 failed: %2")
                          .arg(serviceName_, QString::fromUtf8(*errorText ? errorText : curl_easy_strerror(code))));
    throwIfError(response);
    return response;
}

}  // namespace quillon
