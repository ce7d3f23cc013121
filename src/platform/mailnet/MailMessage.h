#pragma once
// Mail messages as plain data: reading a received message (headers only or whole) and building an
// outgoing one. The MIME work is done by GMime inside MailMessage.cpp only.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace quillon {

struct MailAddress {
    QString name;     // display name, decoded; may be empty
    QString address;  // bare address
    // "Name <address>", or the bare address when there is no name. A name holding a character that
    // has a meaning in an address list (RFC 5322's specials such as ',' ';' '"' '<' or '\\'; a '.'
    // stays bare) is written as a quoted string, so parseAddressList() reads the text back as this
    // address.
    QString text() const;
    bool operator==(const MailAddress&) const = default;
};

// True when `local` is an RFC 5322 quoted string fit to be an address's local part, quotes
// included, as in "john doe"@example.org: a quote or backslash inside is escaped by a backslash,
// and no control character (CR, LF, NUL, ...) is in it. Such an address is kept quoted in
// headers and in RCPT TO.
bool isQuotedLocalPart(const QString& local);

// "a, b" as the message fields show a list.
QString addressListText(const QList<MailAddress>& list);

// Splits what a user typed into a To or CC field: items separated by ';' or ',' (outside quotes
// and angle brackets), each "Name <address>" or a bare address; empty items are skipped.
// Throws std::runtime_error for an item with a line break or another control character, or
// without a usable address.
QList<MailAddress> parseAddressList(const QString& text);

struct MailPart {
    enum class Kind { Text, Attachment };
    Kind kind = Kind::Attachment;
    QString contentType;  // "text/plain", "image/png", ...
    QString fileName;     // attachments: the sender's name for it, decoded; may be empty
    QString text;         // text parts: the decoded text
    QByteArray data;      // attachments: the decoded bytes
};

struct ParsedMail {
    MailAddress from;
    QList<MailAddress> to;
    QList<MailAddress> cc;
    QList<MailAddress> replyTo;
    QString subject;
    QDateTime date;  // local time; invalid when missing or unreadable
    QString messageId;
    // A single-part text message: its text (and bodyContentType its type). A multipart message:
    // the text before the first part, usually empty.
    QString body;
    QString bodyContentType;
    // Every leaf of a multipart message in document order, nested multiparts flattened. A text/*
    // leaf not marked as an attachment is a text part; everything else (including a forwarded
    // message/rfc822 and a single-part non-text message) is an attachment.
    QList<MailPart> parts;

    // The first text/plain (text/html) text of the message, whether single-part or multipart.
    QString plainText() const;
    QString htmlText() const;
    QList<MailPart> attachments() const;
};

// The bytes given as a message are not a message at all.
class UnreadableMailError : public std::runtime_error {
public:
    UnreadableMailError();
};

// Multiparts inside multiparts deeper than this are not shown (a sender could nest them without
// end); parseMail() throws "This message is nested too deeply to show." for such a message.
constexpr int kMaxMailNesting = 1000;

// Reads a message as it came from the server (a header block alone, as TOP n 0 gives, is fine).
// Encoded words (RFC 2047) and charsets are decoded. An attachment name ends at a NUL byte.
// Throws UnreadableMailError when the bytes are not a message at all, std::runtime_error when
// its parts are nested deeper than kMaxMailNesting.
ParsedMail parseMail(const QByteArray& raw);

struct OutgoingMail {
    MailAddress from;
    QList<MailAddress> to;
    QList<MailAddress> cc;
    QList<MailAddress> replyTo;
    QString subject;
    QString text;                 // sent as a text/plain UTF-8 part
    QList<MailPart> keptParts;    // parts carried from a received message (a forward), in order
    QStringList attachmentFiles;  // paths; each file is read now and sent base64 under its name
};

// The message as raw bytes (CRLF line ends) with a new Date and Message-ID. Header values are
// encoded as needed; line breaks and control characters in the subject become spaces.
// Throws std::runtime_error when there is no sender, no recipient, or an attachment file
// cannot be read.
QByteArray buildMail(const OutgoingMail& mail);

}  // namespace quillon
