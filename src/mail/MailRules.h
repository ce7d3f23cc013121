#pragma once
// The mail panel's computations that need no window: which messages a receive lists, the texts
// of the message list and fields, the names attachments are saved under, the address book's
// Select, and the outgoing message made from the panel's fields.
#include "platform/mailnet/MailMessage.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace quillon {

// The first mailbox number listed when `count` messages are in the mailbox and the newest
// `toList` are wanted (never below 1; count + 1 when nothing is to be listed).
int firstListedMessage(int count, int toList);

// "05 Jan 2024 09:07:03": day and month of the system's short month names, 24-hour time. Empty
// for an invalid date.
QString mailDateText(const QDateTime& when);

// The row (and the fields) of mailbox message `number` whose bytes are no mail message:
// "(unreadable message 7)".
QString unreadableMessageText(int number);

// The row (and the fields) of mailbox message `number` whose header alone is larger than the
// `limitBytes` this program reads of one message: "(message 7 is larger than 100 MB)".
QString oversizedMessageText(int number, qint64 limitBytes);

// What the status line says when a row was numbered in a POP3 session that has ended and the
// mailbox no longer holds its message under that number.
QString receiveAgainText();

// A header value as a one-line field shows it: CR, LF and other control characters removed.
QString headerFieldText(const QString& value);

// The file name an attachment named `name` (the sender's name for it) is saved under: its last
// path component ('/' and '\\' both separate). Throws std::runtime_error with a message when
// nothing usable is left (empty, "." or "..").
QString attachmentSaveName(const QString& name);

// The To field after the address book's Select: the address appended with ";" (no blank) unless
// the field is blank, when it is appended as it is.
QString appendAddress(const QString& toField, const QString& address);

// Where an entry of the attachment list comes from: a file the user attached (its path) or an
// attachment of the message read (the sender's name for it, never opened as a path).
enum class AttachmentOrigin { File, Received };
// The list item's data role that holds an entry's origin (as an int).
constexpr int kAttachmentOriginRole = 0x0100 + 1;  // Qt::UserRole + 1

// What the panel's fields give for one send.
struct ComposeFields {
    QString fromAddress;  // the current account's address
    QString to;           // as typed: items separated by ';' or ','
    QString cc;
    QString subject;
    QString text;
    QList<MailPart> keptParts;  // parts of the message forwarded
    QStringList files;          // paths of files to attach
};

// The outgoing message of `fields` (From and Reply-To are the account's address). Throws
// std::runtime_error for an address that cannot be used.
OutgoingMail composeMail(const ComposeFields& fields);

}  // namespace quillon
