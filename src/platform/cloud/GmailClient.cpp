#include "platform/cloud/GmailClient.h"

#include <QJsonArray>
#include <QUrlQuery>

#include <algorithm>
#include <stdexcept>

namespace quillon {

namespace {
const QString kMessages = QStringLiteral("https://gmail.googleapis.com/gmail/v1/users/me/messages");
// The most messages.list returns in one page (its maxResults may not be larger).
constexpr int kMaxListPage = 500;

// "A <a@x>, b@y" split at the commas between addresses (not inside quotes or angle brackets).
QStringList splitAddresses(const QString& header) {
    QStringList out;
    QString current;
    bool quoted = false, angled = false;
    for (const QChar c : header) {
        if (c == '"' && !angled) quoted = !quoted;
        else if (c == '<' && !quoted) angled = true;
        else if (c == '>' && !quoted) angled = false;
        if (c == ',' && !quoted && !angled) {
            if (!current.trimmed().isEmpty()) out << current.trimmed();
            current.clear();
            continue;
        }
        current += c;
    }
    if (!current.trimmed().isEmpty()) out << current.trimmed();
    return out;
}
}  // namespace

GmailClient::GmailClient(QObject* parent) : GoogleService(parent) {}

void GmailClient::resetInbox() {
    messages_.clear();
    nextPageToken_.clear();
    lastPageRead_ = false;
}

QList<GmailMessage> GmailClient::fetchInbox(int count) {
    QList<GmailMessage> fetched;
    // messages.list gives at most kMaxListPage ids a call: the count is read page by page.
    while (fetched.size() < count && !lastPageRead_) {
        QUrl url = endpoint(kMessages);
        // Every value percent-encoded: a page token may hold "+", which a server reads as a space.
        FormFields query{{"labelIds", "INBOX"},
                         {"maxResults", QString::number(std::min<qsizetype>(kMaxListPage, count - fetched.size()))}};
        if (!nextPageToken_.isEmpty()) query.append({"pageToken", nextPageToken_});
        url.setQuery(encodedQuery(query));
        const QJsonObject page = http().get(url, bearer(tokens_.accessToken)).json();
        QList<GmailMessage> pageMessages;
        for (const QJsonValue& v : page.value("messages").toArray()) {
            const QString id = v.toObject().value("id").toString();
            if (!id.isEmpty()) pageMessages << fetchHeaders(id);
        }
        nextPageToken_ = page.value("nextPageToken").toString();
        lastPageRead_ = nextPageToken_.isEmpty();
        messages_ += pageMessages;
        fetched += pageMessages;
        if (pageMessages.isEmpty()) break;  // a page without messages ends the call, token or not
    }
    return fetched;
}

GmailMessage GmailClient::fetchHeaders(const QString& id) {
    QUrl url = endpoint(kMessages + "/" + QString::fromUtf8(QUrl::toPercentEncoding(id)));
    FormFields query{{"format", "metadata"}};
    for (const char* h : {"Date", "From", "To", "Subject"}) query.append(QPair<QString, QString>("metadataHeaders", h));
    url.setQuery(encodedQuery(query));
    const QJsonObject m = http().get(url, bearer(tokens_.accessToken)).json();
    GmailMessage out;
    out.id = m.value("id").toString(id);
    out.threadId = m.value("threadId").toString();
    out.snippet = m.value("snippet").toString();
    for (const QJsonValue& h : m.value("payload").toObject().value("headers").toArray()) {
        const QString name = h.toObject().value("name").toString().toLower();
        const QString value = h.toObject().value("value").toString();
        if (name == "date") out.date = value;
        else if (name == "from") out.from = value;
        else if (name == "to") out.to += splitAddresses(value);
        else if (name == "subject") out.subject = value;
    }
    return out;
}

}  // namespace quillon
