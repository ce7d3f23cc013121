// Reading and building mail messages (GMime underneath).
#include "MailServers.h"
#include "OddMessages.h"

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

using test::messageOf;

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

// A local part may be an RFC 5322 quoted string; it stays quoted. Every other form is refused as before.
TEST(MailMessage, AQuotedLocalPartIsAnAddressAndStaysQuoted) {
    struct {
        const char* typed;
        QList<MailAddress> read;
    } good[] = {
        {R"("john doe"@example.org)", {{"", R"("john doe"@example.org)"}}},
        {R"(John <"john doe"@example.org>; "a,b"@x.org)", {{"John", R"("john doe"@example.org)"}, {"", R"("a,b"@x.org)"}}},
        {R"("Q" <"say \"hi\" \\ <there>"@example.org>)", {{"Q", R"("say \"hi\" \\ <there>"@example.org)"}}},
        {R"("a@b"@example.org)", {{"", R"("a@b"@example.org)"}}},
    };
    for (const auto& c : good) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(parseAddressList(QString::fromUtf8(c.typed)), c.read);
        EXPECT_EQ(parseAddressList(addressListText(c.read)), c.read);
    }
    for (const char* bad : {"\"john\rdoe\"@example.org", "\"john\ndoe\"@example.org", R"("jo"hn"@example.org)",
                            R"("john\"@example.org)", R"("john doe@example.org)", R"(""@example.org)",
                            R"(john doe@example.org)", R"("john doe"@exa mple.org)", R"("x"y@example.org)"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(parseAddressList(QString::fromUtf8(bad)), std::runtime_error);
    }
    EXPECT_FALSE(isQuotedLocalPart(QString::fromUtf8("\"a\0b\"", 5)));

    // Built into a message: the headers keep the quotes, and the message reads back the same.
    OutgoingMail mail;
    mail.from = {"", "alice@example.org"};
    mail.to = {{"", R"("john doe"@example.org)"}, {"Q", R"("say \"hi\""@example.org)"}};
    mail.text = "hello";
    const QByteArray raw = buildMail(mail);
    EXPECT_TRUE(raw.contains(R"("john doe"@example.org)")) << raw.constData();
    EXPECT_EQ(parseMail(raw).to, mail.to);
}

// What the fields show for an address list reads back as the same list, whatever the names hold.
TEST(MailMessage, AnAddressListTextReadsBackAsTheSameList) {
    const QList<MailAddress> cases[] = {
        {{"Last, First", "lf@example.org"}, {"", "alice@example.org"}},
        {{"Semi; Colon", "sc@example.org"}},
        {{"Say \"Hi\"", "q@example.org"}, {"\"", "only-quote@example.org"}},
        {{"Back\\slash", "bs@example.org"}, {"end\\", "end@example.org"}, {"\\\"", "mixed@example.org"}},
        {{QString::fromUtf8("Jörg Müller"), "jm@example.org"}, {QString::fromUtf8("山田, 太郎"), "yt@example.jp"}},
        {{"A <b> (c) [d] e:f @g.h", "all@example.org"}, {"Plain Name", "plain@example.org"}},
    };
    for (const QList<MailAddress>& list : cases) {
        const QString text = addressListText(list);
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(parseAddressList(text), list);
    }
    EXPECT_EQ(MailAddress({"Plain Name", "p@example.org"}).text(), "Plain Name <p@example.org>");
    EXPECT_EQ(MailAddress({"Last, First", "lf@example.org"}).text(), "\"Last, First\" <lf@example.org>");
}

// Damaged and hostile messages: read without a crash, names reported exactly as the sender gave
// them (this layer never turns them into paths).
TEST(MailMessage, ReadsMalformedMessagesWithoutCrashing) {
    const QByteArray head = "From: x@example.org\nTo: alice@example.com\nSubject: s\nMIME-Version: 1.0\n";
    auto attachmentNamed = [&](const QByteArray& disposition) {
        return head + "Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\nContent-Type: text/plain\n\nhi\n--b\n"
                      "Content-Type: application/octet-stream\nContent-Disposition: attachment; " +
               disposition + "\nContent-Transfer-Encoding: base64\n\nQUJD\n--b--\n";
    };
    struct Case {
        const char* name;
        QByteArray raw;
        std::function<void(const ParsedMail&)> check;  // null: only "no crash"
    } cases[] = {
        {"truncated in the middle of a base64 part",
         head + "Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\nContent-Type: text/plain\n\nfirst\n--b\n"
                "Content-Type: image/png\nContent-Disposition: attachment; filename=\"cut.png\"\n"
                "Content-Transfer-Encoding: base64\n\niVBORw0KGgoAAAANSUhEUgAAAAEAAAAB",
         [](const ParsedMail& m) {
             EXPECT_EQ(m.plainText().trimmed(), "first");
             ASSERT_EQ(m.attachments().size(), 1);
             EXPECT_EQ(m.attachments()[0].fileName, "cut.png");
         }},
        {"truncated inside the header block", QByteArray("From: x@example.org\nSubject: half a he"), nullptr},
        {"bad base64",
         head + "Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\nContent-Type: application/pdf\n"
                "Content-Disposition: attachment; filename=\"bad.pdf\"\nContent-Transfer-Encoding: base64\n\n"
                "!!!*** not base64 at all ***%%%\n--b--\n",
         [](const ParsedMail& m) {
             ASSERT_EQ(m.attachments().size(), 1);
             EXPECT_EQ(m.attachments()[0].fileName, "bad.pdf");
         }},
        {"multipart without a boundary parameter",
         head + "Content-Type: multipart/mixed\n\n--b\nContent-Type: text/plain\n\nlost\n--b--\n", nullptr},
        {"boundary declared but never used",
         head + "Content-Type: multipart/mixed; boundary=\"nowhere\"\n\njust text, no parts\n", nullptr},
        {"closing boundary missing",
         head + "Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\nContent-Type: text/plain\n\nstill here\n",
         [](const ParsedMail& m) { EXPECT_EQ(m.plainText().trimmed(), "still here"); }},
        {"raw 8-bit UTF-8 in the headers",
         QByteArray("From: J\xc3\xb6rg <j@example.org>\nTo: alice@example.com\nSubject: Gr\xc3\xbc\xc3\x9f" "e\n\nbody\n"),
         [](const ParsedMail& m) {
             EXPECT_EQ(m.subject, QString::fromUtf8("Grüße"));
             EXPECT_EQ(m.from.address, "j@example.org");
         }},
        {"raw 8-bit Latin-1 in the headers",
         QByteArray("From: J\xf6rg <j@example.org>\nSubject: Gr\xfc\xdf" "e\n\nbody\n"),
         [](const ParsedMail& m) {
             EXPECT_EQ(m.from.address, "j@example.org");
             EXPECT_FALSE(m.subject.isEmpty());
         }},
        {"attachment named ../../x", attachmentNamed("filename=\"../../x\""),
         [](const ParsedMail& m) {
             ASSERT_EQ(m.attachments().size(), 1);
             EXPECT_EQ(m.attachments()[0].fileName, "../../x");
             EXPECT_EQ(m.attachments()[0].data, "ABC");
         }},
        {"attachment named with an absolute path", attachmentNamed("filename=\"/etc/passwd\""),
         [](const ParsedMail& m) { EXPECT_EQ(m.attachments().value(0).fileName, "/etc/passwd"); }},
        {"attachment name encoded to hide a traversal", attachmentNamed("filename=\"=?UTF-8?B?Li4vLi4veA==?=\""),
         [](const ParsedMail& m) { EXPECT_EQ(m.attachments().value(0).fileName, "../../x"); }},
        {"nested multiparts forty deep",
         [&] {
             QByteArray raw = head;
             for (int i = 0; i < 40; ++i)
                 raw += "Content-Type: multipart/mixed; boundary=\"b" + QByteArray::number(i) + "\"\n\n--b" +
                        QByteArray::number(i) + "\n";
             return raw + "Content-Type: text/plain\n\ndeep\n";
         }(),
         nullptr},
        {"binary noise", QByteArray("\x00\xff\x01\xfe\n\n\x00\x00--", 10), nullptr},
        {"attachment name with a NUL inside its quotes", test::nulNamedMessage(),
         [](const ParsedMail& m) {
             ASSERT_EQ(m.attachments().size(), 1);
             EXPECT_EQ(m.attachments()[0].fileName, "nul");
             EXPECT_EQ(m.attachments()[0].data, "NUL DATA");
         }},
        {"attachment name that starts with an escaped quote", attachmentNamed("filename=\"\\\"q.txt\""),
         [](const ParsedMail& m) { EXPECT_EQ(m.attachments().value(0).fileName, "\"q.txt"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParsedMail mail;
        bool parsed = false;
        try {
            mail = parseMail(c.raw);
            parsed = true;
        } catch (const std::runtime_error& e) {
            EXPECT_FALSE(QString::fromUtf8(e.what()).isEmpty());
        }
        if (c.check) {
            ASSERT_TRUE(parsed);
            c.check(mail);
        }
    }
}

// Noise is no message; nesting is read to a depth far beyond any real mail and refused beyond
// that with a message, never read as an empty message.
TEST(MailMessage, NoiseIsUnreadableAndNestingHasAReadableLimit) {
    EXPECT_THROW(parseMail(test::garbageMessage()), UnreadableMailError);

    const ParsedMail wide = parseMail(test::nestedMessage(200, 50));  // 10,000 leaves
    EXPECT_EQ(wide.parts.size(), 200 * 50 + 1);
    EXPECT_EQ(wide.parts.last().text.trimmed(), "innermost");

    for (int depth : {kMaxMailNesting + 1, 3000}) {
        SCOPED_TRACE(depth);
        EXPECT_EQ(messageOf([&] { parseMail(test::nestedMessage(depth, 0)); }),
                  "This message is nested too deeply to show.");
    }
}

}  // namespace
}  // namespace quillon
