/*
 * Computes the mail panel's values that need no window: which mailbox numbers a receive lists, the
 * row texts, one-line header values, attachment save names, the To field after Select, and the
 * outgoing message. Each function keeps no state.
 */
#include "mail/MailRules.h"

#include <QLocale>

#include <algorithm>
#include <stdexcept>

namespace quillon {

int firstListedMessage(int count, int toList) {
    // With count 10: toList 3 gives 8, so 8 to 10 are listed; toList 0 gives 11, so nothing is.
    if (toList <= 0) return std::max(1, count + 1);
    return std::max(1, count - toList + 1);
}

QString mailDateText(const QDateTime& when) {
    if (!when.isValid()) return {};
    return QLocale::system().toString(when, QStringLiteral("dd MMM yyyy HH:mm:ss"));
}

QString unreadableMessageText(int number) { return QStringLiteral("(unreadable message %1)").arg(number); }

QString oversizedMessageText(int number, qint64 limitBytes) {
    // Integer division: a 1.5 MB limit shows as 1 MB.
    return QStringLiteral("(message %1 is larger than %2 MB)").arg(number).arg(limitBytes / (1024 * 1024));
}

QString receiveAgainText() { return QStringLiteral("Receive again to read this message"); }

QString headerFieldText(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        // Drops C0 and C1 controls, DEL and the line and paragraph separators, so a header cannot
        // break its one-line field.
        if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0) || u == 0x2028 || u == 0x2029) continue;
        out += c;
    }
    return out;
}

QString attachmentSaveName(const QString& name) {
    QString base = headerFieldText(name);
    // "a/b\\c.txt" gives "c.txt".
    const qsizetype cut = std::max(base.lastIndexOf('/'), base.lastIndexOf('\\'));
    if (cut >= 0) base = base.mid(cut + 1);
    const QString trimmed = base.trimmed();
    // Trimmed only for this test; the name returned keeps its blanks.
    if (trimmed.isEmpty() || trimmed == "." || trimmed == "..")
        throw std::runtime_error(("The attachment name \"" + headerFieldText(name) +
                                  "\" cannot be used as a file name.").toStdString());
    return base;
}

QString appendAddress(const QString& toField, const QString& address) {
    if (toField.trimmed().isEmpty()) return toField + address;
    return toField + ";" + address;
}

OutgoingMail composeMail(const ComposeFields& fields) {
    OutgoingMail mail;
    mail.from = MailAddress{{}, fields.fromAddress.trimmed()};
    // Reply-To is set only when the account has an address.
    if (!mail.from.address.isEmpty()) mail.replyTo = {mail.from};
    mail.to = parseAddressList(fields.to);
    mail.cc = parseAddressList(fields.cc);
    mail.subject = fields.subject;
    mail.text = fields.text;
    mail.keptParts = fields.keptParts;
    mail.attachmentFiles = fields.files;
    return mail;
}

}  // namespace quillon
