#pragma once
// The Gmail API for the mail panel: the inbox listed page by page (messages.list, then each
// message's headers with messages.get format=metadata), on the shared Google sign-in.
#include "platform/cloud/GoogleService.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace quillon {

struct GmailMessage {
    QString id;
    QString threadId;
    QString date;       // the Date header as the message gives it
    QString from;       // the From header
    QStringList to;     // the To header's addresses as texts
    QString subject;
    QString snippet;
};

class GmailClient : public GoogleService {
    Q_OBJECT
public:
    explicit GmailClient(QObject* parent = nullptr);

    // Reads the next `count` messages of the inbox (label INBOX), following the list's pages of
    // at most 500: the first call gets the newest messages, each later call the next, older ones,
    // which are added to messages(). After the last page a call adds nothing. Throws on failure;
    // what was fetched before stays.
    QList<GmailMessage> fetchInbox(int count);
    const QList<GmailMessage>& messages() const { return messages_; }
    // Forgets the fetched messages and starts again from the newest.
    void resetInbox();

private:
    GmailMessage fetchHeaders(const QString& id);

    QList<GmailMessage> messages_;
    QString nextPageToken_;
    bool lastPageRead_ = false;
};

}  // namespace quillon
