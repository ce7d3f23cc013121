// Listing the 12 newest headers of a 10,000-message mailbox: our POP3 client against the curl
// program issuing the same commands (one session: login, STAT, TOP n 0 twelve times, QUIT) on
// the same Dovecot in the same run. Prints the median of each and their ratio.
//
//   mail_bench [rounds]     (needs root for Dovecot's mailbox, like the mail tests)
#include "MailServers.h"

#include "platform/mailnet/MailMessage.h"
#include "platform/mailnet/Pop3Client.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace quillon;

namespace {

constexpr int kMessages = 10000;
constexpr int kListed = 12;

double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

QList<QByteArray> mailbox() {
    QList<QByteArray> out;
    out.reserve(kMessages);
    for (int i = 1; i <= kMessages; ++i) {
        out << QString("From: Sender %1 <s%1@example.org>\nTo: alice@example.com\nSubject: message %1\n"
                       "Date: Mon, 1 Jan 2024 10:00:00 +0000\nMessage-ID: <m%1@example.org>\n\n"
                       "Body of message %1.\nA second line to give it some weight.\n")
                   .arg(i)
                   .toUtf8();
    }
    return out;
}

// Ours: what the receive path does.
QStringList listOurs(const test::PopServer& server) {
    Pop3Client pop;
    MailTransportOptions options;
    options.plainHosts << "127.0.0.1";  // the bench's Dovecot speaks no TLS
    pop.setOptions(options);
    pop.connect("127.0.0.1", server.plainPort, server.user, server.password);
    const int count = pop.messageCount();
    QStringList subjects;
    for (int n = std::max(1, count - kListed + 1); n <= count; ++n) subjects << parseMail(pop.retrieveHeader(n)).subject;
    pop.disconnect();
    return subjects;
}

// curl: one process, one connection reused for every transfer (--next).
int listWithCurl(const test::PopServer& server, const QString& netrc) {
    const QString url = QString("pop3://127.0.0.1:%1/").arg(server.plainPort);
    QStringList args = {"-s", "--netrc-file", netrc, url, "-X", "STAT", "-I"};
    for (int n = kMessages - kListed + 1; n <= kMessages; ++n)
        args << "--next" << "-s" << "--netrc-file" << netrc << url << "-X" << QString("TOP %1 0").arg(n);
    QProcess curl;
    curl.start("curl", args);
    curl.waitForFinished(60000);
    return int(curl.readAllStandardOutput().count("Subject: message "));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
    auto& servers = test::MailServers::instance();
    const test::PopServer* server = servers.popWithMailbox("bench", mailbox());
    if (!server) {
        std::fprintf(stderr, "no POP3 server: %s\n", qPrintable(servers.missingReason()));
        return 1;
    }
    QTemporaryDir dir;
    const QString netrc = dir.filePath("netrc");
    QFile f(netrc);
    f.open(QIODevice::WriteOnly);
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    f.write(QString("machine 127.0.0.1 login %1 password %2\n").arg(server->user, server->password).toUtf8());
    f.close();

    // Warm up: Dovecot indexes the mailbox on the first session.
    const QStringList first = listOurs(*server);
    if (first.size() != kListed || first.last() != QString("message %1").arg(kMessages)) {
        std::fprintf(stderr, "unexpected listing: %s\n", qPrintable(first.join(", ")));
        return 1;
    }
    if (listWithCurl(*server, netrc) != kListed) {
        std::fprintf(stderr, "curl did not list %d headers\n", kListed);
        return 1;
    }

    QList<double> ours, theirs;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        listOurs(*server);
        ours << t.nsecsElapsed() / 1e6;
        t.restart();
        listWithCurl(*server, netrc);
        theirs << t.nsecsElapsed() / 1e6;
    }
    const double a = median(ours), b = median(theirs);
    std::printf("12 newest headers of %d messages, median of %d rounds:\n", kMessages, rounds);
    std::printf("  Quillon Pop3Client: %8.2f ms\n  curl program:       %8.2f ms\n  ratio (ours/curl):  %8.2f\n",
                a, b, b > 0 ? a / b : 0.0);
    servers.stopAll();
    return 0;
}
