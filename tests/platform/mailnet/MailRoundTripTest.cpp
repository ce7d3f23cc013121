// Whole messages through the real servers: listing the newest headers and reading a message with
// attachments from Dovecot, sending a file and a zip through the SMTP server.
#include "MailServers.h"

#include "platform/mailnet/MailMessage.h"
#include "platform/mailnet/Pop3Client.h"
#include "platform/mailnet/SmtpClient.h"
#include "platform/mailnet/ZipWriter.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <zip.h>

#include <QFile>

namespace quillon {
namespace {

using test::MailServers;

QByteArray fixture(const QString& name) {
    QFile f(MailServers::sourceDir() + "/fixtures/" + name);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("missing fixture");
    return f.readAll();
}

QMap<QString, QByteArray> zipEntries(const QByteArray& bytes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (!archive) throw std::runtime_error("not a zip archive");
    QMap<QString, QByteArray> out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(archive, zip_uint64_t(i), 0, &st);
        QByteArray data(qsizetype(st.size), '\0');
        zip_file_t* f = zip_fopen_index(archive, zip_uint64_t(i), 0);
        zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        out.insert(QString::fromUtf8(st.name), data);
    }
    zip_close(archive);
    return out;
}

TEST(MailOverServers, ListsTheNewestHeadersAndReadsAMessageWithTwoAttachments) {
    QList<QByteArray> mailbox;
    for (int i = 1; i <= 5; ++i)
        mailbox << QString("From: n%1@example.org\nTo: alice@example.com\nSubject: note %1\n\nbody %1\n").arg(i).toUtf8();
    mailbox << fixture("two-attachments.eml");
    const test::PopServer* server = MailServers::instance().popWithMailbox("pop-listing", mailbox);
    if (!server) GTEST_SKIP() << MailServers::instance().missingReason().toStdString();

    MailTransportOptions options;
    options.connectTimeoutMs = 5000;
    options.timeoutMs = 10000;
    options.plainHosts << "127.0.0.1";  // this Dovecot speaks no TLS
    Pop3Client pop;
    pop.setOptions(options);
    pop.connect("127.0.0.1", server->plainPort, server->user, server->password);
    // The newest three, newest last, from their header blocks alone.
    const int count = pop.messageCount();
    ASSERT_EQ(count, 6);
    QStringList subjects;
    for (int n = count - 2; n <= count; ++n) subjects << parseMail(pop.retrieveHeader(n)).subject;
    EXPECT_EQ(subjects, QStringList({"note 4", "note 5", "Two attachments"}));

    const ParsedMail mail = parseMail(pop.retrieve(count));
    pop.disconnect();
    EXPECT_EQ(mail.from, (MailAddress{"Carol", "carol@example.org"}));
    EXPECT_EQ(mail.plainText().trimmed(), "Hello Alice, two files attached.");
    EXPECT_EQ(mail.htmlText().trimmed(), "<p>Hello Alice, <b>two</b> files attached.</p>");
    const QList<MailPart> attachments = mail.attachments();
    ASSERT_EQ(attachments.size(), 2);
    EXPECT_EQ(attachments[0].fileName, QString::fromUtf8("Rechnung März.pdf"));
    EXPECT_EQ(attachments[0].contentType, "application/pdf");
    EXPECT_EQ(attachments[0].data, QByteArray("%PDF-1.4\x00\x01\x02 binary \xff\xfe end", 25));
    EXPECT_EQ(attachments[1].fileName, "data.csv");
    EXPECT_EQ(attachments[1].data, "a;b\n1;2\n");
}

TEST(MailOverServers, SendsAFileAndAZipToTwoRecipients) {
    REQUIRE_SMTP(server);
    MailServers::instance().takeReceived();
    test::TempFolder folder;
    const QByteArray binary("\x00\x10\x7f\x80\xff binary", 12);
    const QString report = folder.write("report.bin", binary);
    const QString a = folder.write("a/x.txt", "x text\n");
    const QString b = folder.write("b/y.txt", QByteArray(5000, 'y'));
    const QString zipPath = folder.file("bundle.zip");
    writeZip(zipPath, {a, b});

    OutgoingMail out;
    out.from = {"Alice", "alice@example.com"};
    out.to = {{"Bob", "bob@example.com"}, {"", "carol@example.org"}};
    out.subject = "Files";
    out.text = "Two files.\n";
    out.attachmentFiles = {report, zipPath};

    MailTransportOptions options;
    options.extraCaFile = MailServers::instance().caFile();
    options.connectTo << QString("localhost:465:127.0.0.1:%1").arg(server->tlsPort);
    SmtpClient smtp;
    smtp.setOptions(options);
    smtp.setServer("localhost", 465);
    smtp.setAuth(SmtpAuth::Login, server->user, server->password);
    smtp.send("alice@example.com", {"bob@example.com", "carol@example.org"}, {}, buildMail(out));

    const QList<test::ReceivedMessage> got = MailServers::instance().takeReceived();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].rcptTos, QStringList({"bob@example.com", "carol@example.org"}));
    EXPECT_TRUE(got[0].tls);
    const ParsedMail sent = parseMail(got[0].data);
    EXPECT_EQ(sent.plainText(), "Two files.\n");
    const QList<MailPart> attachments = sent.attachments();
    ASSERT_EQ(attachments.size(), 2);
    EXPECT_EQ(attachments[0].fileName, "report.bin");
    EXPECT_EQ(attachments[0].data, binary);
    EXPECT_EQ(attachments[1].fileName, "bundle.zip");
    const QMap<QString, QByteArray> entries = zipEntries(attachments[1].data);
    EXPECT_EQ(entries.keys(), QStringList({"x.txt", "y.txt"}));
    EXPECT_EQ(entries.value("x.txt"), "x text\n");
    EXPECT_EQ(entries.value("y.txt"), QByteArray(5000, 'y'));
}

}  // namespace
}  // namespace quillon
