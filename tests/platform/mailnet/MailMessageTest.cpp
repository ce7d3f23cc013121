// Reading and building mail messages (GMime underneath).
#include "MailServers.h"

#include "platform/mailnet/MailMessage.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTimeZone>

namespace quillon {
namespace {

QByteArray fixture(const QString& name) {
    QFile f(test::MailServers::sourceDir() + "/fixtures/" + name);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("missing fixture");
    return f.readAll();
}

QString messageOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::runtime_error& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

TEST(MailMessage, ReadsEncodedWordsCharsetsHtmlAndAttachment) {
    const ParsedMail mail = parseMail(fixture("latin1-html.eml"));
    EXPECT_EQ(mail.from, (MailAddress{QString::fromUtf8("Jörg Müller"), "joerg@example.org"}));
    EXPECT_EQ(mail.to, (QList<MailAddress>{{"", "alice@example.com"}, {"Bob B.", "bob@example.com"}}));
    EXPECT_EQ(addressListText(mail.to), "alice@example.com, Bob B. <bob@example.com>");
    EXPECT_EQ(mail.cc, (QList<MailAddress>{{QString::fromUtf8("Álvaro"), "alvaro@example.net"}}));
    EXPECT_EQ(mail.subject, QString::fromUtf8("Grüße aus München"));
    EXPECT_EQ(mail.date.toUTC(), QDateTime(QDate(2024, 1, 5), QTime(8, 7, 3), QTimeZone::utc()));
    EXPECT_EQ(mail.messageId, "latin1-1@example.org");

    ASSERT_EQ(mail.parts.size(), 3);
    EXPECT_EQ(mail.parts[0].kind, MailPart::Kind::Text);
    EXPECT_EQ(mail.parts[0].contentType, "text/plain");
    EXPECT_EQ(mail.parts[1].contentType, "text/html");
    EXPECT_EQ(mail.plainText().trimmed(), QString::fromUtf8("Hallo Alice,\nSchöne Grüße"));
    EXPECT_EQ(mail.htmlText().trimmed(), QString::fromUtf8("<html><body><p>Schöne Grüße</p></body></html>"));

    const QList<MailPart> attachments = mail.attachments();
    ASSERT_EQ(attachments.size(), 1);
    EXPECT_EQ(attachments[0].fileName, QString::fromUtf8("Präsentation.bin"));
    EXPECT_EQ(attachments[0].data, QByteArray("\x00\x01\x02\xff\xfe" "ATTACHMENT", 15));
}

TEST(MailMessage, ReadsAHeaderBlockAlone) {
    QByteArray raw = fixture("latin1-html.eml");
    raw = raw.left(raw.indexOf("\n\n") + 2);
    const ParsedMail mail = parseMail(raw);
    EXPECT_EQ(mail.subject, QString::fromUtf8("Grüße aus München"));
    EXPECT_EQ(mail.from.name, QString::fromUtf8("Jörg Müller"));
    EXPECT_TRUE(mail.date.isValid());
    EXPECT_TRUE(mail.attachments().isEmpty());
    EXPECT_TRUE(mail.plainText().isEmpty());
}

TEST(MailMessage, ABuiltMessageReadsBackWithAllItsParts) {
    test::TempFolder folder;
    const QByteArray binary = QByteArray("\x00\xff\x10 binary \r\n\x80", 14).repeated(200);
    const QString report = folder.write(QString::fromUtf8("a/Bericht für Jörg.pdf"), binary);
    const QString notes = folder.write("b/notes.txt", "line one\nline two\n");

    OutgoingMail out;
    out.from = {QString::fromUtf8("Zoë Example"), "zoe@example.com"};
    out.to = {{"Bob", "bob@example.com"}, {QString::fromUtf8("Çelik, Ayşe"), "ayse@example.org"}};
    out.cc = {{"", "carol@example.net"}};
    out.replyTo = {{"", "zoe@example.com"}};
    out.subject = QString::fromUtf8("Grüße ✓\r\nBcc: eve@example.com");
    out.text = QString::fromUtf8("Hallo,\nschöne Grüße\n.\n");
    out.keptParts = {{MailPart::Kind::Attachment, "image/png", QString::fromUtf8("kept ö.png"), {}, "PNGDATA"}};
    out.attachmentFiles = {report, notes};
    const QByteArray raw = buildMail(out);

    // 7-bit, CRLF only, a fresh Date and Message-ID, no injected header.
    for (char c : raw) ASSERT_LT(uchar(c), 0x80);
    EXPECT_EQ(raw.count("\n"), raw.count("\r\n"));
    EXPECT_FALSE(raw.contains("\r\nBcc:"));
    const QByteArray headers = "\r\n" + raw.left(raw.indexOf("\r\n\r\n") + 2);
    EXPECT_TRUE(headers.contains("\r\nDate: "));
    EXPECT_TRUE(headers.contains("\r\nMessage-Id: <") || headers.contains("\r\nMessage-ID: <"));
    EXPECT_TRUE(raw.contains("Content-Transfer-Encoding: base64"));

    const ParsedMail back = parseMail(raw);
    EXPECT_EQ(back.from, out.from);
    EXPECT_EQ(back.to, out.to);
    EXPECT_EQ(back.cc, out.cc);
    EXPECT_EQ(back.replyTo, out.replyTo);
    EXPECT_EQ(back.subject, QString::fromUtf8("Grüße ✓  Bcc: eve@example.com"));
    EXPECT_LE(qAbs(back.date.secsTo(QDateTime::currentDateTime())), 60);
    EXPECT_TRUE(back.messageId.endsWith("@example.com"));
    EXPECT_NE(parseMail(buildMail(out)).messageId, back.messageId);

    ASSERT_EQ(back.parts.size(), 4);
    EXPECT_EQ(back.parts[0].kind, MailPart::Kind::Text);
    EXPECT_EQ(back.parts[0].text, out.text);
    const QList<MailPart> attachments = back.attachments();
    ASSERT_EQ(attachments.size(), 3);
    EXPECT_EQ(attachments[0].fileName, QString::fromUtf8("kept ö.png"));
    EXPECT_EQ(attachments[0].contentType, "image/png");
    EXPECT_EQ(attachments[0].data, "PNGDATA");
    EXPECT_EQ(attachments[1].fileName, QString::fromUtf8("Bericht für Jörg.pdf"));
    EXPECT_EQ(attachments[1].data, binary);
    EXPECT_EQ(attachments[2].fileName, "notes.txt");
    EXPECT_EQ(attachments[2].data, "line one\nline two\n");
}

TEST(MailMessage, ASingleTextMessageIsItsBody) {
    OutgoingMail out;
    out.from = {"", "zoe@example.com"};
    out.to = {{"", "bob@example.com"}};
    out.subject = "plain";
    out.text = "just text";
    const ParsedMail back = parseMail(buildMail(out));
    EXPECT_TRUE(back.parts.isEmpty());
    EXPECT_EQ(back.bodyContentType, "text/plain");
    EXPECT_EQ(back.plainText(), "just text\n");
}

TEST(MailMessage, BuildRefusesAnIncompleteMessage) {
    test::TempFolder folder;
    OutgoingMail base;
    base.from = {"", "zoe@example.com"};
    base.to = {{"", "bob@example.com"}};
    struct Case {
        const char* name;
        std::function<void(OutgoingMail&)> change;
        QString expected;
    } cases[] = {
        {"no recipient", [](OutgoingMail& m) { m.to.clear(); }, "The message has no recipient."},
        {"no sender", [](OutgoingMail& m) { m.from = {}; }, "The message has no sender address."},
        {"missing attachment", [&](OutgoingMail& m) { m.attachmentFiles = {folder.file("gone.pdf")}; },
         "The attachment " + folder.file("gone.pdf") + " cannot be read."},
        {"address with a line break", [](OutgoingMail& m) { m.cc = {{"", "x@example.com\r\nBcc: eve@example.com"}}; },
         "is not a valid e-mail address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OutgoingMail mail = base;
        c.change(mail);
        EXPECT_TRUE(messageOf([&] { buildMail(mail); }).contains(c.expected));
    }
}

TEST(MailMessage, ParsesWhatTheUserTypesAsAddresses) {
    EXPECT_EQ(parseAddressList(" a@x.com; Bob <b@y.org>,\"Last, First\" <c@z.net>;; "),
              (QList<MailAddress>{{"", "a@x.com"}, {"Bob", "b@y.org"}, {"Last, First", "c@z.net"}}));
    EXPECT_TRUE(parseAddressList("  ").isEmpty());
    for (const char* bad : {"a@x.com\r\nBcc: e@v.com", "not an address", "Bob <b@y.org", "@y.org"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(parseAddressList(QString::fromUtf8(bad)), std::runtime_error);
    }
}

}  // namespace
}  // namespace quillon
