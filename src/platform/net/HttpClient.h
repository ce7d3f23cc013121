#pragma once
// Blocking HTTP for the cloud clients. Each call starts the request, then waits (BlockingWait: the
// window repaints and timers tick, no click re-enters a handler; the progress window with Cancel
// shows when the call lasts) until the answer is in, the call fails or the user cancels.
//
// Every failure throws: a transport failure or a timeout as std::runtime_error, an HTTP error
// status as HttpError carrying the status and the message the service gave, a cancel as
// CancelledError. Request bodies from files and downloads are streamed, so memory stays flat
// whatever the file's size.
//
// Limits ([net] settings): the connection may stay silent timeout_seconds; an API call ends within
// call_seconds; an upload or download moves at least min_bytes_per_second on average over each
// timeout_seconds; after an upload's last byte its answer may take upload_answer_seconds (any other
// call's answer gets timeout_seconds once its body is sent, as before it). Answers
// read into memory are capped (64 KiB for sign-in and token calls, 64 MiB otherwise); downloads
// written to a file are not. Of an error answer (4xx/5xx) only the first 64 KiB are read.
//
// Redirects: sign-in and token calls follow none; calls that carry a token (an Authorization
// header) or a body follow only redirects to the same origin; token-less GETs follow any, at most
// five hops. Every hop must be https (or http to loopback). A 3xx without a Location is an answer.
//
// A header value holding CR, LF or NUL (whatever it came from: a token, an etag, an address a
// service gave) is never sent: the request fails before it goes out, on both transports.
#include "platform/core/BlockingWait.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include <exception>
#include <functional>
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

// Bytes done of a total (total <= 0: not known).
using ProgressFn = std::function<void(qint64 done, qint64 total)>;

// A sign-in or token call (follows no redirect, small answers) or any other call.
enum class CallKind { Api, SignIn };

struct UploadOptions {
    qint64 offset = 0;          // send the file from this byte on (a resumed upload)
    bool contentRange = false;  // add "Content-Range: bytes <offset>-<last>/<size>"
    ProgressFn progress;        // bytes of the file sent (the offset included) of its size
    QString text;               // what the progress window says; "Uploading <file name>" when empty
    // A large body (a video): sent by libcurl on a worker thread, which moves it several times faster
    // than Qt's HTTP stack (that one passes 16 KiB per hop between its threads). The same limits,
    // errors, cancel and progress apply; no redirect is followed.
    bool large = false;
    // Once the last byte is out the service is making the item: the progress window shows that
    // wait as its own step (`finishingText`, else "Waiting for <service> to finish the upload", a
    // busy bar). What Cancel does then:
    enum class AfterLastByte {
        KeepWaiting,  // noted only: the answer is awaited, so an item the service made is known
        StopWaiting,  // the wait ends and the call throws UploadUnconfirmed (the caller asks the service)
        Abort,        // the request is aborted as before (nothing exists until a later call)
    };
    AfterLastByte afterLastByte = AfterLastByte::KeepWaiting;
    QString finishingText;
};

// Cancel was pressed while an upload waited for its answer after its last byte
// (UploadOptions::AfterLastByte::StopWaiting): the service may have made the item.
class UploadUnconfirmed : public CancelledError {};

struct DownloadOptions {
    ProgressFn progress;  // bytes received of the announced size
    QString text;         // what the progress window says; "Downloading <file name>" when empty
};

// Extracts the human-readable message from a service's error answer: OAuth's error_description,
// {"error":{"message"}}, {"message"}, Imgur's {"data":{"error"}}, Flickr's stat=fail message, or a
// short plain-text body. Empty when the body holds none. Never longer than kServiceTextChars.
QString serviceErrorMessage(const QByteArray& body);

// The most of a service's own text (a refusal's message) that the program keeps and shows.
constexpr int kServiceTextChars = 300;
// `text` with its runs of white space made single blanks, cut to kServiceTextChars with "…".
QString cappedServiceText(const QString& text);

// Why a request was ended before its answer was complete (HttpClient.cpp).
enum class TransferStop;

// How a client renews its access token during a session (OAuth2Service installs one). A request
// that carries the current token as "Authorization: Bearer" and is answered 401, or would go out
// after the token's known expiry, renews once and goes out again with the new token.
//
// One renewal at a time: a call that needs one while another is under way (it started during that
// one's wait) waits for it and takes its token. The service's answer to a renewal is taken the
// moment it arrives and kept even when the user cancelled meanwhile (a service that rotates its
// refresh tokens has already dropped the old one): Cancel then ends the call after the renewal.
struct TokenRenewal {
    // The access token that may be renewed now (empty: none, requests go out as they are).
    std::function<QString()> accessToken;
    // When that token expires, as its token answer said (invalid: not known).
    std::function<QDateTime()> expiry;
    // The refresh grant to send: the token endpoint and the form (an empty address: none to send,
    // which counts as a refusal).
    std::function<QPair<QUrl, FormFields>()> grant;
    // Takes the service's answer to the grant (`failure` set when the call failed, `answer` null
    // then), keeps the tokens it brings and returns the new access token; returns an empty one when
    // the service refused, throws what is neither.
    std::function<QString(const HttpResponse* answer, std::exception_ptr failure)> accept;
    // The service refused: tells the client (once per refused renewal) and returns the text the
    // call fails with.
    std::function<QString()> refused;
};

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
    // The whole time an API call may take (uploads and downloads have none).
    void setCallDeadlineMs(int ms) { callMs_ = ms; }
    int callDeadlineMs() const { return callMs_; }
    // How long an upload's answer may take after its last byte.
    void setUploadAnswerMs(int ms) { uploadAnswerMs_ = ms; }
    int uploadAnswerMs() const { return uploadAnswerMs_; }
    // The least average speed of an upload or download over each timeoutMs() (0: none).
    void setMinBytesPerSecond(qint64 bytes) { minBytesPerSecond_ = bytes; }
    qint64 minBytesPerSecond() const { return minBytesPerSecond_; }
    QString serviceName() const { return serviceName_; }
    // Appends one line per request (verb, redacted address, status, size; never a header or a body)
    // to the file at `path`, created readable by its owner only. Empty: no log.
    void setLogFile(const QString& path) { logFile_ = path; }
    QString logFile() const { return logFile_; }
    // Renews the access token of requests that carry it (see TokenRenewal); empty: never.
    void setTokenRenewal(TokenRenewal renewal) { renewal_ = std::move(renewal); }

    HttpResponse get(const QUrl& url, const HttpHeaders& headers = {}, CallKind kind = CallKind::Api);
    HttpResponse deleteResource(const QUrl& url, const HttpHeaders& headers = {});
    // application/x-www-form-urlencoded body.
    HttpResponse postForm(const QUrl& url, const FormFields& form, const HttpHeaders& headers = {},
                          CallKind kind = CallKind::Api);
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
    // The body is the file at `path` (from options.offset on), streamed from disk.
    HttpResponse uploadFile(const QByteArray& verb, const QUrl& url, const QString& path,
                            const QByteArray& contentType, const HttpHeaders& headers = {},
                            const UploadOptions& options = {});
    // multipart/form-data, file parts streamed from disk.
    HttpResponse postMultipart(const QUrl& url, const QList<MultipartPart>& parts,
                               const HttpHeaders& headers = {}, const UploadOptions& options = {});
    // Streams the answer's body into `path` (written only when the whole body arrived).
    HttpResponse download(const QUrl& url, const QString& path, const HttpHeaders& headers = {},
                          const DownloadOptions& options = {});

private:
    struct Call;
    struct Renewal;
    // A POST of `form` as an HTML form sends it.
    static Call formCall(const QUrl& url, const FormFields& form, const HttpHeaders& headers,
                         CallKind kind);
    // Sends the call, renewing its access token where the renewal applies.
    HttpResponse execute(Call& call);
    // A new access token for a call that carried `old`: the one a renewal since gave, the one of the
    // renewal under way, or that of a renewal started now. Throws when the renewal fails.
    QString renewedToken(const QString& old);
    // Sends the refresh grant of `flight`; its answer is taken the moment it arrives.
    void sendGrant(const std::shared_ptr<Renewal>& flight);
    // Throws when a header would not go out as one line of its own (CR, LF or NUL in its value, or
    // a name that is not a plain token): such a request is never sent.
    void checkHeaders(const HttpHeaders& headers) const;
    HttpResponse sendFollowing(Call& call);
    QNetworkReply* start(const Call& call, const QUrl& url, const QByteArray& verb, bool withBody);
    HttpResponse await(QNetworkReply* reply, const Call& call);
    HttpResponse uploadLarge(const Call& call);
    void log(const QNetworkReply& reply, const QString& outcome) const;
    void logLine(const QByteArray& verb, const QUrl& url, const QString& outcome) const;
    // Logs a request that was ended early and throws its error (CancelledError for a cancel);
    // `silenceMs` is the silence it was allowed, `cap` the size cap of its answer.
    [[noreturn]] void endStopped(TransferStop why, const QByteArray& verb, const QUrl& url, int silenceMs,
                                 qint64 cap) const;
    // Throws HttpError for an error status (4xx/5xx).
    void throwIfError(const HttpResponse& response) const;

    QString serviceName_;
    QString userAgent_;
    int timeoutMs_;
    int callMs_;
    int uploadAnswerMs_;
    qint64 minBytesPerSecond_;
    QString logFile_;
    TokenRenewal renewal_;
    QStringList renewedTokens_;  // tokens renewed away: a request that still carries one gets the current
    std::shared_ptr<Renewal> renewing_;  // the renewal under way
    std::unique_ptr<QNetworkAccessManager> manager_;
};

// An address as a log shows it: no user info, and the value of every query parameter that can carry
// a token, code, key, signature or secret replaced by "[redacted]".
QString redactedForLog(const QUrl& url);

// Plain http is accepted only for loopback addresses (local test services); everything else must
// be https. Throws otherwise.
void checkTransportAllowed(const QUrl& url);

}  // namespace quillon
