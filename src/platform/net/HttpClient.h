#pragma once
// Blocking HTTP for the cloud clients. Each call starts the request, then waits in a local event
// loop that takes no user input (the window repaints and timers tick, no click re-enters a handler)
// until the answer is in or the connection stays silent for the timeout.
//
// Every failure throws: a transport failure or a timeout as std::runtime_error, an HTTP error
// status as HttpError carrying the status and the message the service gave. Request bodies from
// files and downloads are streamed, so memory stays flat whatever the file's size.
#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <memory>
#include <stdexcept>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QIODevice;

namespace quillon {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;
// Name/value pairs of a form body or a query, plain (not yet encoded).
using FormFields = QList<QPair<QString, QString>>;

// A query whose every name and value is percent-encoded ("+", "&", "=" included).
QUrlQuery encodedQuery(const FormFields& fields);

// "Authorization: Bearer <token>" as a header list.
HttpHeaders bearer(const QString& accessToken);

struct HttpResponse {
    int status = 0;
    QByteArray body;
    HttpHeaders headers;  // names as the server sent them

    QByteArray header(const QByteArray& name) const;  // case-insensitive; empty when missing
    // The body as a JSON object; throws when it is not one.
    QJsonObject json() const;
};

// The service answered with an error status (4xx/5xx).
class HttpError : public std::runtime_error {
public:
    HttpError(const QString& text, int status, QString serviceMessage, QByteArray body);
    int status() const { return status_; }
    // The message the service put in its answer (empty when it gave none).
    QString serviceMessage() const { return serviceMessage_; }
    QByteArray body() const { return body_; }
    // The answer's body as JSON (an empty object when it is not JSON).
    QJsonObject json() const;

private:
    int status_;
    QString serviceMessage_;
    QByteArray body_;
};

// One part of a multipart/form-data body: a text field or a file streamed from disk.
struct MultipartPart {
    QByteArray name;
    QByteArray value;       // text fields
    QString filePath;       // file fields (streamed)
    QByteArray contentType; // file fields; application/octet-stream when empty

    static MultipartPart text(const QByteArray& name, const QByteArray& value);
    static MultipartPart file(const QByteArray& name, const QString& path,
                              const QByteArray& contentType = {});
};

// Extracts the human-readable message from a service's error answer: OAuth's error_description,
// {"error":{"message"}}, {"message"}, Imgur's {"data":{"error"}}, Flickr's stat=fail message, or a
// short plain-text body. Empty when the body holds none.
QString serviceErrorMessage(const QByteArray& body);

class HttpClient {
public:
    // `serviceName` names the service in error texts ("Google", "Flickr").
    explicit HttpClient(QString serviceName = QStringLiteral("The service"));
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Defaults from the settings ([net] user_agent, [net] timeout_seconds).
    void setUserAgent(const QString& agent) { userAgent_ = agent; }
    QString userAgent() const { return userAgent_; }
    // How long the connection may stay silent before the call fails.
    void setTimeoutMs(int ms) { timeoutMs_ = ms; }
    int timeoutMs() const { return timeoutMs_; }
    QString serviceName() const { return serviceName_; }
    // Appends one line per request (verb, redacted address, status, size; never a header or a body)
    // to the file at `path`, created readable by its owner only. Empty: no log.
    void setLogFile(const QString& path) { logFile_ = path; }
    QString logFile() const { return logFile_; }

    HttpResponse get(const QUrl& url, const HttpHeaders& headers = {});
    HttpResponse deleteResource(const QUrl& url, const HttpHeaders& headers = {});
    // application/x-www-form-urlencoded body.
    HttpResponse postForm(const QUrl& url, const FormFields& form, const HttpHeaders& headers = {});
    // A JSON body with any verb (POST, PUT, PATCH).
    HttpResponse sendJson(const QByteArray& verb, const QUrl& url, const QJsonDocument& body,
                          const HttpHeaders& headers = {});
    HttpResponse postJson(const QUrl& url, const QJsonDocument& body,
                          const HttpHeaders& headers = {}) {
        return sendJson("POST", url, body, headers);
    }
    // A small in-memory body.
    HttpResponse sendBytes(const QByteArray& verb, const QUrl& url, const QByteArray& body,
                           const QByteArray& contentType, const HttpHeaders& headers = {});
    // The whole body is the file at `path`, streamed from disk.
    HttpResponse uploadFile(const QByteArray& verb, const QUrl& url, const QString& path,
                            const QByteArray& contentType, const HttpHeaders& headers = {});
    // multipart/form-data, file parts streamed from disk.
    HttpResponse postMultipart(const QUrl& url, const QList<MultipartPart>& parts,
                               const HttpHeaders& headers = {});
    // Streams the answer's body into `path` (written only when the whole body arrived).
    HttpResponse download(const QUrl& url, const QString& path, const HttpHeaders& headers = {});

private:
    QNetworkRequest prepare(const QUrl& url, const HttpHeaders& headers) const;
    HttpResponse finish(QNetworkReply* reply, QIODevice* sink = nullptr);
    void log(const QNetworkReply& reply, const QString& outcome) const;

    QString serviceName_;
    QString userAgent_;
    int timeoutMs_;
    QString logFile_;
    std::unique_ptr<QNetworkAccessManager> manager_;
};

// An address as a log shows it: no user info, and the value of every query parameter that can carry
// a token, code, key, signature or secret replaced by "[redacted]".
QString redactedForLog(const QUrl& url);

// Plain http is accepted only for loopback addresses (local test services); everything else must
// be https. Throws otherwise.
void checkTransportAllowed(const QUrl& url);

}  // namespace quillon
