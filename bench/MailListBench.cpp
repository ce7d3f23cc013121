// Listing the 12 newest headers of a 10,000-message mailbox: our POP3 client, and the main
// window's Receive (headers listed in the mail panel's grid), against the curl program issuing the
// same commands (one session: login, STAT, TOP n 0 twelve times, QUIT) on the same Dovecot in the
// same run. Every session speaks TLS from the first byte (port 995, reached on the test server's
// port) and trusts the same CA set: the system's bundle plus the run's test CA. Prints the median
// of each and their ratios to curl.
//
//   mail_bench [rounds]     (needs root for Dovecot's mailbox, like the mail tests)
#include "BenchSupport.h"
#include "MailServers.h"

#include "mail/MailAccounts.h"
#include "platform/core/Settings.h"
#include "platform/mailnet/MailMessage.h"
#include "platform/mailnet/Pop3Client.h"
#include "shell/QuillonM.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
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

// The system's CA bundle (Debian's), which both sides trust besides the run's test CA.
const QString kSystemBundle = QStringLiteral("/etc/ssl/certs/ca-certificates.crt");

// Ours: what the receive path does, with the settings the window uses. Adds the time of each TOP
// call (command, answer and the hand-over to and from the worker thread) to `topCalls`.
QStringList listOurs(const test::PopServer& server, QList<double>* topCalls = nullptr) {
    Pop3Client pop;
    pop.setOptions(MailTransportOptions::fromSettings(Settings::instance()));
    pop.connect("localhost", 995, server.user, server.password);
    const int count = pop.messageCount();
    QStringList subjects;
    for (int n = std::max(1, count - kListed + 1); n <= count; ++n) {
        QElapsedTimer call;
        call.start();
        const QByteArray header = pop.retrieveHeader(n);
        if (topCalls) *topCalls << call.nsecsElapsed() / 1e6;
        subjects << parseMail(header).subject;
    }
    pop.disconnect();
    return subjects;
}

// The window: the current account on the test server, 12 to list, a click on Receive. The window
// keeps its session open for reading a message; it is ended here (QUIT, as the other two do), since
// Dovecot holds the next session of the mailbox while one is open.
QStringList listInWindow(TQuillon1& window, const test::PopServer& server) {
    POP_HOST = "localhost";
    POP_PORT = 995;
    POP_USER = server.user;
    POP_PASSWORD = server.password;
    window.SpinBox1->setValue(kListed);
    window.EMReceive->click();
    window.POP->disconnect();
    QStringList subjects;
    for (int r = 0; r < window.StringGrid4->rowCount(); ++r)
        subjects << (window.StringGrid4->item(r, 2) ? window.StringGrid4->item(r, 2)->text() : QString());
    return subjects;
}

// curl: one process, one connection reused for every transfer (--next), trusting `caBundle`.
int listWithCurl(const test::PopServer& server, const QString& netrc, const QString& caBundle) {
    const QString url = QStringLiteral("pop3s://localhost:995/");
    const QStringList common = {"-s", "--netrc-file", netrc, "--cacert", caBundle, "--connect-to",
                                QString("localhost:995:127.0.0.1:%1").arg(server.tlsPort), url};
    QStringList args = common + QStringList{"-X", "STAT", "-I"};
    for (int n = kMessages - kListed + 1; n <= kMessages; ++n)
        args << "--next" << common << "-X" << QString("TOP %1 0").arg(n);
    QProcess curl;
    curl.start("curl", args);
    curl.waitForFinished(60000);
    return int(curl.readAllStandardOutput().count("Subject: message "));
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
    auto& servers = test::MailServers::instance();
    const test::PopServer* server = servers.popWithMailbox("bench", mailbox(), true);
    if (!server) {
        std::fprintf(stderr, "no POP3 server: %s\n", qPrintable(servers.missingReason()));
        return 1;
    }
    // The program runs in a private folder with a loopback-only configuration: localhost:995 is
    // the test server's TLS port, trusted through the run's CA besides the system's.
    QTemporaryDir home;
    quillon::bench::writeLoopbackConfig(home.path(), QString("[mail]\nextra_ca_file=%1\nconnect_to=localhost:995:127.0.0.1:%2\n")
                                                         .arg(servers.caFile())
                                                         .arg(server->tlsPort)
                                                         .toUtf8());
    QDir::setCurrent(home.path());
    QTemporaryDir dir;
    // curl gets the same CA set as one file.
    const QString caBundle = dir.filePath("ca-set.pem");
    QFile system(kSystemBundle), extra(servers.caFile()), bundle(caBundle);
    if (!system.open(QIODevice::ReadOnly) || !extra.open(QIODevice::ReadOnly) || !bundle.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot make the CA set from %s and %s\n", qPrintable(kSystemBundle), qPrintable(servers.caFile()));
        return 1;
    }
    bundle.write(system.readAll() + "\n" + extra.readAll());
    bundle.close();
    const QString netrc = dir.filePath("netrc");
    QFile f(netrc);
    f.open(QIODevice::WriteOnly);
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    f.write(QString("machine localhost login %1 password %2\n").arg(server->user, server->password).toUtf8());
    f.close();

    // Warm up: Dovecot indexes the mailbox on the first session.
    const QStringList first = listOurs(*server);
    if (first.size() != kListed || first.last() != QString("message %1").arg(kMessages)) {
        std::fprintf(stderr, "unexpected listing: %s\n", qPrintable(first.join(", ")));
        return 1;
    }
    if (listWithCurl(*server, netrc, caBundle) != kListed) {
        std::fprintf(stderr, "curl did not list %d headers\n", kListed);
        return 1;
    }

    TQuillon1 window;
    const QStringList shown = listInWindow(window, *server);
    if (shown.size() != kListed || shown.last() != QString("message %1").arg(kMessages)) {
        std::fprintf(stderr, "unexpected grid: %s\n", qPrintable(shown.join(", ")));
        return 1;
    }

    QList<double> ours, inWindow, theirs, topCalls;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        listOurs(*server, &topCalls);
        ours << t.nsecsElapsed() / 1e6;
        t.restart();
        listInWindow(window, *server);
        inWindow << t.nsecsElapsed() / 1e6;
        t.restart();
        listWithCurl(*server, netrc, caBundle);
        theirs << t.nsecsElapsed() / 1e6;
    }
    const double a = median(ours), w = median(inWindow), b = median(theirs);
    std::printf("12 newest headers of %d messages, median of %d rounds:\n", kMessages, rounds);
    std::printf("  Quillon Pop3Client:     %8.2f ms   ratio to curl %5.2f\n", a, b > 0 ? a / b : 0.0);
    std::printf("  main window's Receive:  %8.2f ms   ratio to curl %5.2f\n", w, b > 0 ? w / b : 0.0);
    std::printf("  curl program:           %8.2f ms\n", b);
    std::printf("  one TOP by Pop3Client:  %8.3f ms (median of %lld calls)\n", median(topCalls), qlonglong(topCalls.size()));
    servers.stopAll();
    return 0;
}
