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

QString serviceErrorMessage(const QByteArray& body) {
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
    QString text = QString::fromUtf8(trimmed.left(200)).simplified();
    return text;
}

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
HttpClient::HttpClient(QString serviceName)
    : serviceName_(std::move(serviceName)),
      userAgent_(defaultUserAgent()),
      timeoutMs_(defaultTimeoutMs()),
      manager_(std::make_unique<QNetworkAccessManager>()) {}

HttpClient::~HttpClient() = default;

QNetworkRequest HttpClient::prepare(const QUrl& url, const HttpHeaders& headers) const {
    checkTransportAllowed(url);
    QNetworkRequest req(url);
    req.setHeader(QNetworkRequest::UserAgentHeader, userAgent_);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::NoLessSafeRedirectPolicy);
    for (const auto& h : headers) req.setRawHeader(h.first, h.second);
    return req;
}

HttpResponse HttpClient::finish(QNetworkReply* rawReply, QIODevice* sink) {
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(rawReply);
    QEventLoop loop;
    QTimer silence;
    silence.setSingleShot(true);
    silence.setInterval(timeoutMs_);
    bool timedOut = false;
    QString sinkError;
    QByteArray errorBody;
    const auto statusOf = [&] {
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    };

    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply.get(), &QNetworkReply::uploadProgress, &loop, [&] { silence.start(); });
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &loop, [&] { silence.start(); });
    QObject::connect(&silence, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    const auto drain = [&] {
        if (!sink) return;
        const int st = statusOf();
        while (reply->bytesAvailable() > 0) {
            const QByteArray chunk = reply->read(256 * 1024);
            if (st >= 200 && st < 300) {
                if (sinkError.isEmpty() && sink->write(chunk) != chunk.size()) {
                    sinkError = sink->errorString();
                    reply->abort();
                    return;
                }
            } else {
                errorBody += chunk.left(64 * 1024 - errorBody.size());
            }
        }
    };
    if (sink) QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, drain);

    silence.start();
    if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    silence.stop();

    if (timedOut) {
        log(*reply, QStringLiteral("no answer within the timeout"));
        throw failure(QStringLiteral("%1 did not answer within %2 seconds.")
                          .arg(serviceName_)
                          .arg((timeoutMs_ + 999) / 1000));
    }
    if (!sinkError.isEmpty()) {
        log(*reply, QStringLiteral("download not written"));
        throw failure(QStringLiteral("Could not write the file downloaded from %1: %2")
                          .arg(serviceName_, sinkError));
    }

    HttpResponse response;
    response.status = statusOf();
    for (const auto& h : reply->rawHeaderPairs()) response.headers.append(h);
    if (sink) {
        drain();
        response.body = errorBody;
    } else {
        response.body = reply->readAll();
    }
    log(*reply, response.status == 0
                    ? QStringLiteral("not reached (network error %1)").arg(int(reply->error()))
                    : QStringLiteral("HTTP %1, %2 bytes").arg(response.status).arg(response.body.size()));

    if (response.status == 0) {
        throw failure(QStringLiteral("Could not reach %1: %2").arg(serviceName_, reply->errorString()));
    }
    if (response.status >= 400) {
        const QString message = serviceErrorMessage(response.body);
        QString text = QStringLiteral("%1 answered with an error (HTTP %2)").arg(serviceName_).arg(response.status);
        text += message.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + message;
        throw HttpError(text, response.status, message, response.body);
    }
    if (reply->error() != QNetworkReply::NoError)
        throw failure(QStringLiteral("The transfer with %1 failed: %2").arg(serviceName_, reply->errorString()));
    return response;
}

void HttpClient::log(const QNetworkReply& reply, const QString& outcome) const {
    if (logFile_.isEmpty()) return;
    QByteArray verb = reply.request().attribute(QNetworkRequest::CustomVerbAttribute).toByteArray();
    if (verb.isEmpty()) {
        switch (reply.operation()) {
        case QNetworkAccessManager::GetOperation: verb = "GET"; break;
        case QNetworkAccessManager::PostOperation: verb = "POST"; break;
        case QNetworkAccessManager::PutOperation: verb = "PUT"; break;
        case QNetworkAccessManager::DeleteOperation: verb = "DELETE"; break;
        case QNetworkAccessManager::HeadOperation: verb = "HEAD"; break;
        default: verb = "?"; break;
        }
    }
    QFile f(logFile_);
    const bool fresh = !f.exists();
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) return;  // a log never stops the work
    if (fresh) f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString line = QStringLiteral("%1 %2 %3 %4 -> %5\n")
                             .arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODate), serviceName_,
                                  QString::fromLatin1(verb), redactedForLog(reply.request().url()), outcome);
    f.write(line.toUtf8());
}

HttpResponse HttpClient::get(const QUrl& url, const HttpHeaders& headers) {
    return finish(manager_->get(prepare(url, headers)));
}

HttpResponse HttpClient::deleteResource(const QUrl& url, const HttpHeaders& headers) {
    return finish(manager_->deleteResource(prepare(url, headers)));
}

HttpResponse HttpClient::postForm(const QUrl& url, const FormFields& form, const HttpHeaders& headers) {
    return sendBytes("POST", url, encodedQuery(form).toString(QUrl::FullyEncoded).toUtf8(),
                     "application/x-www-form-urlencoded", headers);
}

HttpResponse HttpClient::sendJson(const QByteArray& verb, const QUrl& url, const QJsonDocument& body,
                                  const HttpHeaders& headers) {
    return sendBytes(verb, url, body.toJson(QJsonDocument::Compact), "application/json; charset=UTF-8",
                     headers);
}

HttpResponse HttpClient::sendBytes(const QByteArray& verb, const QUrl& url, const QByteArray& body,
                                   const QByteArray& contentType, const HttpHeaders& headers) {
    QNetworkRequest req = prepare(url, headers);
    if (!contentType.isEmpty()) req.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    return finish(manager_->sendCustomRequest(req, verb, body));
}

HttpResponse HttpClient::uploadFile(const QByteArray& verb, const QUrl& url, const QString& path,
                                    const QByteArray& contentType, const HttpHeaders& headers) {
    QNetworkRequest req = prepare(url, headers);
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        throw failure(QStringLiteral("Cannot read %1: %2").arg(path, file->errorString()));
    req.setHeader(QNetworkRequest::ContentTypeHeader,
                  contentType.isEmpty() ? QByteArray("application/octet-stream") : contentType);
    req.setHeader(QNetworkRequest::ContentLengthHeader, file->size());
    QNetworkReply* reply = manager_->sendCustomRequest(req, verb, file.get());
    file.release()->setParent(reply);
    return finish(reply);
}

HttpResponse HttpClient::postMultipart(const QUrl& url, const QList<MultipartPart>& parts,
                                       const HttpHeaders& headers) {
    QNetworkRequest req = prepare(url, headers);
    auto multi = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    for (const MultipartPart& p : parts) {
        QHttpPart part;
        QByteArray disposition = "form-data; name=\"" + QByteArray(p.name).replace('"', '_') + "\"";
        if (p.filePath.isEmpty()) {
            part.setBody(p.value);
        } else {
            auto* file = new QFile(p.filePath, multi.get());
            if (!file->open(QIODevice::ReadOnly))
                throw failure(QStringLiteral("Cannot read %1: %2").arg(p.filePath, file->errorString()));
            disposition += "; filename=\"" +
                           QFileInfo(p.filePath).fileName().toUtf8().replace('"', '_') + "\"";
            part.setHeader(QNetworkRequest::ContentTypeHeader,
                           p.contentType.isEmpty() ? QByteArray("application/octet-stream") : p.contentType);
            part.setBodyDevice(file);
        }
        part.setHeader(QNetworkRequest::ContentDispositionHeader, disposition);
        multi->append(part);
    }
    QNetworkReply* reply = manager_->post(req, multi.get());
    multi.release()->setParent(reply);
    return finish(reply);
}

HttpResponse HttpClient::download(const QUrl& url, const QString& path, const HttpHeaders& headers) {
    QNetworkRequest req = prepare(url, headers);
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        throw failure(QStringLiteral("Cannot write %1: %2").arg(path, out.errorString()));
    HttpResponse response = finish(manager_->get(req), &out);  // throws before commit on failure
    if (!out.commit())
        throw failure(QStringLiteral("Cannot write %1: %2").arg(path, out.errorString()));
    return response;
}

}  // namespace quillon
