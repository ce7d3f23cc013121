#include "platform/mailnet/SmtpClient.h"

#include "platform/core/BlockingWait.h"
#include "platform/mailnet/CurlSupport.h"
#include "platform/mailnet/MailMessage.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>

namespace quillon {

using namespace mailnet_detail;

namespace {

// A bare envelope address: something@something, no spaces, controls or angle brackets, except
// inside a quoted local part ("john doe"@example.org), which is sent as it is.
QByteArray envelopeAddress(const QString& address) {
    const QString a = address.trimmed();
    bool ok = !a.isEmpty() && a.count('@') >= 1 && !a.startsWith('@') && !a.endsWith('@');
    const qsizetype at = a.lastIndexOf('@');
    const bool quotedLocal = ok && a.startsWith('"') && isQuotedLocalPart(a.left(at));
    for (const QChar c : quotedLocal ? a.mid(at + 1) : a) {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f || c == '<' || c == '>' || c == ',' || c == ';')
            ok = false;
    }
    if (!ok) throw std::runtime_error(("\"" + a + "\" is not a valid e-mail address.").toStdString());
    return "<" + a.toUtf8() + ">";
}

// SMTP wants CRLF line ends; a lone LF (or CR) becomes CRLF. Dot-stuffing is done by libcurl.
QByteArray withCrLf(const QByteArray& in) {
    QByteArray out;
    out.reserve(in.size() + in.size() / 40 + 2);
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '\r') {
            out.append("\r\n");
            if (i + 1 < in.size() && in[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out.append("\r\n");
        } else {
            out.append(c);
        }
    }
    return out;
}

struct Upload {
    const QByteArray* bytes;
    qsizetype offset = 0;
};

size_t readUpload(char* buffer, size_t size, size_t count, void* user) {
    auto* up = static_cast<Upload*>(user);
    const size_t room = size * count;
    const size_t left = size_t(up->bytes->size() - up->offset);
    const size_t n = std::min(room, left);
    std::memcpy(buffer, up->bytes->constData() + up->offset, n);
    up->offset += qsizetype(n);
    return n;
}

}  // namespace

void SmtpClient::setServer(const QString& host, int port) {
    host_ = host.trimmed();
    port_ = port;
}

void SmtpClient::setAuth(SmtpAuth auth, const QString& user, const QString& password) {
    auth_ = auth;
    user_ = user;
    password_ = password;
}

void SmtpClient::send(const QString& from, const QStringList& to, const QStringList& cc, const QByteArray& mime) {
    const QString what = "SMTP server";
    if (port_ <= 0 || port_ > 65535)
        throw std::runtime_error((what + " " + host_ + ": port " + QString::number(port_) + " is not valid.").toStdString());
    const QByteArray scheme = usesImplicitTls(port_) ? "smtps" : "smtp";
    const QByteArray url = scheme + "://" + urlHost(host_, what) + ":" + QByteArray::number(port_);
    const QByteArray sender = envelopeAddress(from);
    QList<QByteArray> recipients;
    for (const QString& a : to + cc) {
        if (!a.trimmed().isEmpty()) recipients << envelopeAddress(a);
    }
    if (recipients.isEmpty()) throw std::runtime_error("The message has no recipient.");
    const QByteArray body = withCrLf(mime);
    const QByteArray user = user_.toUtf8();
    QByteArray password = password_.toUtf8();

    ensureCurlReady();
    Exchange exchange;
    CURLcode code = CURLE_OK;
    runBlocking([&] {
        CURL* curl = curl_easy_init();
        if (!curl) {
            code = CURLE_FAILED_INIT;
            return;
        }
        curl_slist* connectTo = nullptr;
        curl_slist* rcpt = nullptr;
        try {
            connectTo = applyTransport(curl, options_, scheme.constData(), host_, exchange);
        } catch (...) {
            curl_easy_cleanup(curl);
            throw;
        }
        for (const QByteArray& r : recipients) rcpt = curl_slist_append(rcpt, r.constData());
        Upload upload{&body};
        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
        curl_easy_setopt(curl, CURLOPT_MAIL_FROM, sender.constData());
        curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, readUpload);
        curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(body.size()));
        if (auth_ == SmtpAuth::Login) {
            curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
            curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
            curl_easy_setopt(curl, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN;AUTH=PLAIN");
        }
        code = curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        curl_slist_free_all(rcpt);
        curl_slist_free_all(connectTo);
    });
    password.fill('\0');
    if (code == CURLE_FAILED_INIT) throw std::runtime_error("The network library could not open a session.");
    if (exchange.cancelled) throw CancelledError();  // the user cancelled the wait
    if (code != CURLE_OK) {
        const QString text = describeFailure(what, host_, port_, code, exchange, options_, [](const QByteArray& line) {
            return line.size() >= 3 && (line[0] == '4' || line[0] == '5') && std::isdigit(uchar(line[1])) &&
                   std::isdigit(uchar(line[2]));
        });
        throw std::runtime_error(text.toStdString());
    }
}

}  // namespace quillon
