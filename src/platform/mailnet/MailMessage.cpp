// GMime (glib) comes first and stays in this file: glib's `signals` clashes with Qt's keywords.
#include <gmime/gmime.h>

#include "platform/mailnet/MailMessage.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace quillon {

namespace {

[[noreturn]] void fail(const QString& text) { throw std::runtime_error(text.toStdString()); }

void ensureGMime() {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

struct GObjectUnref {
    void operator()(gpointer p) const {
        if (p) g_object_unref(p);
    }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

struct GFree {
    void operator()(gpointer p) const { g_free(p); }
};
using GString_ = std::unique_ptr<char, GFree>;

QString fromUtf8(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

bool isControl(QChar c) { return (c.unicode() < 0x20 && c != '\t') || c.unicode() == 0x7f; }

// Header values we write never carry line breaks or other controls.
QString oneLine(const QString& s) {
    QString out = s;
    for (QChar& c : out) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = ' ';
    }
    return out.trimmed();
}

// The text of exactly one quoted string ("..." with its backslash escapes), without its quotes
// and escapes; nothing for anything else (more than one quoted string, an escape at the end).
std::optional<QString> quotedStringText(QStringView s) {
    if (s.size() < 2 || !s.startsWith('"') || !s.endsWith('"')) return std::nullopt;
    QString out;
    bool escaped = false;
    for (qsizetype i = 1; i < s.size() - 1; ++i) {
        const QChar c = s[i];
        if (!escaped && c == '\\') {
            escaped = true;
            continue;
        }
        if (!escaped && c == '"') return std::nullopt;
        escaped = false;
        out += c;
    }
    if (escaped) return std::nullopt;
    return out;
}

bool usableAddress(const QString& a) {
    const qsizetype at = a.lastIndexOf('@');
    if (a.isEmpty() || at <= 0 || at == a.size() - 1) return false;
    const auto plain = [](QStringView part) {
        for (const QChar c : part) {
            if (c.unicode() <= 0x20 || c.unicode() == 0x7f || QStringLiteral("<>()[],;:\\\"").contains(c)) return false;
        }
        return true;
    };
    const QStringView local = QStringView(a).left(at);
    // A local part that needs them is a quoted string ("john doe"@example.org).
    if (local.startsWith('"')) return isQuotedLocalPart(local.toString()) && plain(QStringView(a).mid(at + 1));
    return plain(a);
}

// The position of the last `c` outside quoted strings in `item` at or after `from` (-1: none);
// `first` takes the first instead.
qsizetype outsideQuotes(const QString& item, QChar c, qsizetype from, bool first) {
    qsizetype found = -1;
    bool quoted = false, escaped = false;
    for (qsizetype i = 0; i < item.size(); ++i) {
        const QChar x = item[i];
        if (escaped) {
            escaped = false;
        } else if (quoted && x == '\\') {
            escaped = true;
        } else if (x == '"') {
            quoted = !quoted;
        } else if (!quoted && x == c && i >= from) {
            found = i;
            if (first) break;
        }
    }
    return found;
}

// A display name written as one quoted string, without its quotes and escapes; any other name
// as it is.
QString unquotedName(const QString& name) { return quotedStringText(name).value_or(name); }

// --- reading ---------------------------------------------------------------------------------

QList<MailAddress> addressesOf(InternetAddressList* list) {
    QList<MailAddress> out;
    if (!list) return out;
    const int n = internet_address_list_length(list);
    for (int i = 0; i < n; ++i) {
        InternetAddress* ia = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_GROUP(ia)) {
            out += addressesOf(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(ia)));
        } else if (INTERNET_ADDRESS_IS_MAILBOX(ia)) {
            out.append({fromUtf8(internet_address_get_name(ia)).trimmed(),
                        fromUtf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(ia)))});
        }
    }
    return out;
}

QByteArray decodedContent(GMimePart* part) {
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    if (!content) return {};
    GPtr<GMimeStream> mem(g_mime_stream_mem_new());
    g_mime_data_wrapper_write_to_stream(content, mem.get());
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem.get()));
    return QByteArray(reinterpret_cast<const char*>(bytes->data), qsizetype(bytes->len));
}

QString mimeTypeOf(GMimeObject* object) {
    GString_ type(g_mime_content_type_get_mime_type(g_mime_object_get_content_type(object)));
    return fromUtf8(type.get()).toLower();
}

// The decoded text with "\n" line ends.
QString textOf(GMimeTextPart* part) {
    GString_ text(g_mime_text_part_get_text(part));
    // Unknown charset: keep the bytes readable rather than lose the text.
    QString s = text ? QString::fromUtf8(text.get()) : QString::fromLatin1(decodedContent(GMIME_PART(part)));
    return s.replace("\r\n", "\n");
}

// True when `value` ends inside a quoted string: the header was cut short there (GMime ends a
// header at a NUL byte), and what stands after the opening quote is all that is left of it.
bool endsInsideQuotes(const char* value) {
    bool quoted = false, escaped = false;
    for (const char* c = value; c && *c; ++c) {
        if (escaped) escaped = false;
        else if (quoted && *c == '\\') escaped = true;
        else if (*c == '"') quoted = !quoted;
    }
    return quoted;
}

QString fileNameOf(GMimeObject* object) {
    const char* header = "Content-Disposition";
    const char* name = g_mime_object_get_content_disposition_parameter(object, "filename");
    if (!name) {
        header = "Content-Type";
        name = g_mime_object_get_content_type_parameter(object, "name");
    }
    // A name ends at a NUL. GMime reads the quoted name of a header cut there as an unclosed
    // quoted string and keeps its opening quote: the name is what follows it.
    QString text = fromUtf8(name);
    if (text.startsWith('"') && endsInsideQuotes(g_mime_object_get_header(object, header))) text.remove(0, 1);
    return text;
}

void collectParts(GMimeObject* object, QList<MailPart>& parts, int depth = 0) {
    if (GMIME_IS_MULTIPART(object)) {
        if (depth >= kMaxMailNesting) fail("This message is nested too deeply to show.");
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        const int n = g_mime_multipart_get_count(multipart);
        for (int i = 0; i < n; ++i) collectParts(g_mime_multipart_get_part(multipart, i), parts, depth + 1);
        return;
    }
    MailPart part;
    part.contentType = mimeTypeOf(object);
    if (GMIME_IS_MESSAGE_PART(object)) {
        part.kind = MailPart::Kind::Attachment;
        part.fileName = fileNameOf(object);
        if (GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object))) {
            GPtr<GMimeStream> mem(g_mime_stream_mem_new());
            g_mime_object_write_to_stream(GMIME_OBJECT(inner), nullptr, mem.get());
            GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem.get()));
            part.data = QByteArray(reinterpret_cast<const char*>(bytes->data), qsizetype(bytes->len));
        }
    } else if (GMIME_IS_TEXT_PART(object) && !g_mime_part_is_attachment(GMIME_PART(object))) {
        part.kind = MailPart::Kind::Text;
        part.text = textOf(GMIME_TEXT_PART(object));
    } else if (GMIME_IS_PART(object)) {
        part.kind = MailPart::Kind::Attachment;
        part.fileName = fileNameOf(object);
        part.data = decodedContent(GMIME_PART(object));
    } else {
        return;
    }
    parts.append(part);
}

GMimeParserOptions* readingOptions() {
    static GMimeParserOptions* options = [] {
        GMimeParserOptions* o = g_mime_parser_options_new();
        g_mime_parser_options_set_rfc2047_compliance_mode(o, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_address_compliance_mode(o, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_parameter_compliance_mode(o, GMIME_RFC_COMPLIANCE_LOOSE);
        static const char* fallback[] = {"UTF-8", "windows-1252", nullptr};
        g_mime_parser_options_set_fallback_charsets(o, fallback);
        return o;
    }();
    return options;
}

// --- writing ---------------------------------------------------------------------------------

GMimePart* attachmentPart(const QString& contentType, const QString& fileName, const QByteArray& data) {
    const QString type = contentType.contains('/') ? contentType : QStringLiteral("application/octet-stream");
    const QByteArray major = type.section('/', 0, 0).toUtf8();
    const QByteArray minor = type.section('/', 1).toUtf8();
    GMimePart* part = g_mime_part_new_with_type(major.constData(), minor.constData());
    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(data.constData(), size_t(data.size())));
    GPtr<GMimeDataWrapper> content(g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(part, content.get());
    g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
    g_mime_object_set_disposition(GMIME_OBJECT(part), "attachment");
    if (!fileName.isEmpty()) g_mime_part_set_filename(part, oneLine(fileName).toUtf8().constData());
    return part;
}

GMimeTextPart* textPart(const QString& contentType, const QString& text) {
    QByteArray subtype = contentType.section('/', 1).toUtf8();
    if (subtype.isEmpty()) subtype = "plain";
    GMimeTextPart* part = g_mime_text_part_new_with_subtype(subtype.constData());
    g_mime_text_part_set_text(part, text.toUtf8().constData());
    return part;
}

void addMailboxes(GMimeMessage* message, GMimeAddressType type, const QList<MailAddress>& list) {
    for (const MailAddress& a : list) {
        const QString address = a.address.trimmed();
        if (!usableAddress(address)) fail("\"" + oneLine(a.address) + "\" is not a valid e-mail address.");
        g_mime_message_add_mailbox(message, type, oneLine(a.name).toUtf8().constData(), address.toUtf8().constData());
    }
}

}  // namespace

// --- public ----------------------------------------------------------------------------------

UnreadableMailError::UnreadableMailError() : std::runtime_error("The mail message could not be read.") {}

bool isQuotedLocalPart(const QString& local) {
    // No CR, LF, NUL or other control, not even escaped.
    const auto control = [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; };
    return local.size() >= 3 && std::none_of(local.begin(), local.end(), control) &&
           quotedStringText(local).has_value();
}

QString MailAddress::text() const {
    if (name.isEmpty()) return address;
    // RFC 5322's specials, except the '.' that names such as "Bob B." carry unquoted (obs-phrase).
    static const QString specials = QStringLiteral("()<>[]:;@\\,\"");
    bool quote = false;
    for (const QChar c : name) quote = quote || specials.contains(c);
    if (!quote) return name + " <" + address + ">";
    QString quoted = name;
    quoted.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + quoted + "\" <" + address + ">";
}

QString addressListText(const QList<MailAddress>& list) {
    QStringList texts;
    for (const MailAddress& a : list) texts << a.text();
    return texts.join(", ");
}

QList<MailAddress> parseAddressList(const QString& text) {
    QStringList items;
    QString current;
    bool quoted = false, angled = false, escaped = false;
    for (const QChar c : text) {
        if (isControl(c)) fail("An e-mail address list may not contain a line break or control character.");
        if (escaped) {
            escaped = false;
        } else if (quoted && c == '\\') {
            escaped = true;
        } else if (c == '"' && !angled) {
            quoted = !quoted;
        } else if (c == '<' && !quoted) {
            angled = true;
        } else if (c == '>' && !quoted) {
            angled = false;
        } else if ((c == ';' || c == ',') && !quoted && !angled) {
            items << current;
            current.clear();
            continue;
        }
        current += c;
    }
    items << current;

    QList<MailAddress> out;
    for (QString item : items) {
        item = item.replace('\t', ' ').trimmed();
        if (item.isEmpty()) continue;
        MailAddress a;
        const qsizetype open = outsideQuotes(item, '<', 0, false);
        if (open >= 0) {
            const qsizetype close = outsideQuotes(item, '>', open, true);
            if (close < 0 || !item.mid(close + 1).trimmed().isEmpty())
                fail("\"" + item + "\" is not a valid e-mail address.");
            a.address = item.mid(open + 1, close - open - 1).trimmed();
            QString name = item.left(open).trimmed();
            a.name = unquotedName(name);
        } else {
            a.address = item;
        }
        if (!usableAddress(a.address)) fail("\"" + item + "\" is not a valid e-mail address.");
        out << a;
    }
    return out;
}

QString ParsedMail::plainText() const {
    if (bodyContentType == "text/plain") return body;
    for (const MailPart& p : parts) {
        if (p.kind == MailPart::Kind::Text && p.contentType == "text/plain") return p.text;
    }
    return {};
}

QString ParsedMail::htmlText() const {
    if (bodyContentType == "text/html") return body;
    for (const MailPart& p : parts) {
        if (p.kind == MailPart::Kind::Text && p.contentType == "text/html") return p.text;
    }
    return {};
}

QList<MailPart> ParsedMail::attachments() const {
    QList<MailPart> out;
    for (const MailPart& p : parts) {
        if (p.kind == MailPart::Kind::Attachment) out << p;
    }
    return out;
}

ParsedMail parseMail(const QByteArray& raw) {
    ensureGMime();
    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(raw.constData(), size_t(raw.size())));
    GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MESSAGE);
    GPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), readingOptions()));
    if (!message) throw UnreadableMailError();
    GMimeMessage* m = message.get();

    ParsedMail mail;
    const QList<MailAddress> from = addressesOf(g_mime_message_get_from(m));
    if (!from.isEmpty()) mail.from = from.first();
    mail.to = addressesOf(g_mime_message_get_to(m));
    mail.cc = addressesOf(g_mime_message_get_cc(m));
    mail.replyTo = addressesOf(g_mime_message_get_reply_to(m));
    mail.subject = fromUtf8(g_mime_message_get_subject(m));
    if (GDateTime* date = g_mime_message_get_date(m))
        mail.date = QDateTime::fromSecsSinceEpoch(g_date_time_to_unix(date));
    mail.messageId = fromUtf8(g_mime_message_get_message_id(m));

    GMimeObject* root = g_mime_message_get_mime_part(m);
    if (!root) return mail;
    if (GMIME_IS_MULTIPART(root)) {
        mail.body = fromUtf8(g_mime_multipart_get_prologue(GMIME_MULTIPART(root))).replace("\r\n", "\n");
        collectParts(root, mail.parts);
    } else if (GMIME_IS_TEXT_PART(root) && !g_mime_part_is_attachment(GMIME_PART(root))) {
        mail.body = textOf(GMIME_TEXT_PART(root));
        mail.bodyContentType = mimeTypeOf(root);
    } else {
        collectParts(root, mail.parts);
    }
    return mail;
}

QByteArray buildMail(const OutgoingMail& mail) {
    ensureGMime();
    if (mail.from.address.trimmed().isEmpty()) fail("The message has no sender address.");
    if (mail.to.isEmpty() && mail.cc.isEmpty()) fail("The message has no recipient.");

    // Read every attachment before building anything: a missing file stops the whole message.
    QList<QPair<QString, QByteArray>> files;
    QMimeDatabase types;
    for (const QString& path : mail.attachmentFiles) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) fail("The attachment " + path + " cannot be read.");
        files.append({path, file.readAll()});
    }

    GPtr<GMimeMessage> message(g_mime_message_new(TRUE));
    GMimeMessage* m = message.get();
    addMailboxes(m, GMIME_ADDRESS_TYPE_FROM, {mail.from});
    addMailboxes(m, GMIME_ADDRESS_TYPE_REPLY_TO, mail.replyTo);
    addMailboxes(m, GMIME_ADDRESS_TYPE_TO, mail.to);
    addMailboxes(m, GMIME_ADDRESS_TYPE_CC, mail.cc);
    g_mime_message_set_subject(m, oneLine(mail.subject).toUtf8().constData(), "utf-8");
    GDateTime* now = g_date_time_new_now_local();
    g_mime_message_set_date(m, now);
    g_date_time_unref(now);
    const QString domain = mail.from.address.section('@', -1).trimmed();
    GString_ id(g_mime_utils_generate_message_id(domain.isEmpty() ? "localhost" : domain.toUtf8().constData()));
    g_mime_message_set_message_id(m, id.get());

    GPtr<GMimeTextPart> body(textPart("text/plain", mail.text));
    if (mail.keptParts.isEmpty() && files.isEmpty()) {
        g_mime_message_set_mime_part(m, GMIME_OBJECT(body.get()));
    } else {
        GPtr<GMimeMultipart> mixed(g_mime_multipart_new_with_subtype("mixed"));
        g_mime_multipart_add(mixed.get(), GMIME_OBJECT(body.get()));
        for (const MailPart& kept : mail.keptParts) {
            GMimeObject* part = kept.kind == MailPart::Kind::Text
                                    ? GMIME_OBJECT(textPart(kept.contentType, kept.text))
                                    : GMIME_OBJECT(attachmentPart(kept.contentType, kept.fileName, kept.data));
            g_mime_multipart_add(mixed.get(), part);
            g_object_unref(part);
        }
        for (const auto& [path, bytes] : files) {
            const QString type = types.mimeTypeForFileNameAndData(path, bytes).name();
            GMimePart* part = attachmentPart(type, QFileInfo(path).fileName(), bytes);
            g_mime_multipart_add(mixed.get(), GMIME_OBJECT(part));
            g_object_unref(part);
        }
        g_mime_message_set_mime_part(m, GMIME_OBJECT(mixed.get()));
    }
    g_mime_object_encode(GMIME_OBJECT(m), GMIME_ENCODING_CONSTRAINT_7BIT);

    GMimeFormatOptions* format = g_mime_format_options_new();
    g_mime_format_options_set_newline_format(format, GMIME_NEWLINE_FORMAT_DOS);
    GPtr<GMimeStream> out(g_mime_stream_mem_new());
    g_mime_object_write_to_stream(GMIME_OBJECT(m), format, out.get());
    g_mime_format_options_free(format);
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.get()));
    return QByteArray(reinterpret_cast<const char*>(bytes->data), qsizetype(bytes->len));
}

}  // namespace quillon
