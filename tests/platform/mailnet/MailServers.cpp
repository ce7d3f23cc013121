#include "MailServers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <stdexcept>

namespace quillon::test {

namespace {

[[noreturn]] void fail(const QString& text) { throw std::runtime_error(text.toStdString()); }

void writeText(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) fail("cannot write " + path);
    f.write(bytes);
}

// A server child ends with the test program, even when that one is killed.
void dieWithParent(QProcess& p) {
    p.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

void runTool(const QString& program, const QStringList& args, const QString& dir) {
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        fail(program + " " + args.join(' ') + " failed: " + QString::fromLocal8Bit(p.readAll()));
}

int freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) fail("no free port on 127.0.0.1");
    return probe.serverPort();
}

bool accepts(int port) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, quint16(port));
    return s.waitForConnected(200);
}

// Waits for a server that was asked to stop; ends it harder when it does not.
void stopProcess(QProcess& p) {
    if (p.state() == QProcess::NotRunning) return;
    if (!p.waitForFinished(5000)) {
        p.terminate();
        if (!p.waitForFinished(2000)) {
            p.kill();
            p.waitForFinished(2000);
        }
    }
}

QString findProgram(const QString& name) {
    QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty()) path = QStandardPaths::findExecutable(name, {"/usr/sbin", "/sbin", "/usr/bin"});
    return path;
}

const char* kOpensslConfig = R"([req]
distinguished_name = dn
prompt = no
[dn]
CN = Quillon Test
[ca_ext]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
[server_ext]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature,keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost,IP:127.0.0.1
authorityKeyIdentifier = keyid
subjectKeyIdentifier = hash
)";

}  // namespace

struct MailServers::Impl {
    QTemporaryDir root{QDir::tempPath() + "/quillon-mailnet-XXXXXX"};
    bool certsTried = false;
    bool certsMade = false;

    std::unique_ptr<PopServer> pop;
    QProcess dovecot;
    QString dovecotConf;

    std::unique_ptr<SmtpServer> smtp;
    QProcess python;
    QString spool;

    QString file(const QString& name) const { return root.filePath(name); }
};

MailServers& MailServers::instance() {
    static MailServers servers;
    return servers;
}

MailServers::MailServers() : d(std::make_unique<Impl>()) {
    if (!d->root.isValid()) fail("cannot create the mail servers' folder");
    // Dovecot's unprivileged processes must reach the files below.
    QFile::setPermissions(d->root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                              QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

MailServers::~MailServers() { stopAll(); }

QString MailServers::sourceDir() { return QStringLiteral(MAILNET_TEST_DIR); }

bool MailServers::makeCertificates() {
    if (d->certsTried) return d->certsMade;
    d->certsTried = true;
    const QString openssl = findProgram("openssl");
    if (openssl.isEmpty()) {
        missing_ = "openssl is not installed";
        return false;
    }
    const QString dir = d->root.path();
    writeText(d->file("openssl.cnf"), kOpensslConfig);
    const QStringList ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    runTool(openssl, QStringList{"req", "-x509", "-config", "openssl.cnf", "-extensions", "ca_ext"} + ec +
                         QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Quillon Test CA"},
            dir);
    runTool(openssl, QStringList{"req", "-x509", "-config", "openssl.cnf", "-extensions", "ca_ext"} + ec +
                         QStringList{"-keyout", "other-ca.key", "-out", "other-ca.pem", "-days", "2", "-subj",
                                     "/CN=Unrelated Test CA"},
            dir);
    runTool(openssl, QStringList{"req", "-new", "-config", "openssl.cnf"} + ec +
                         QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=localhost"},
            dir);
    runTool(openssl, {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                      "-out", "server.pem", "-days", "2", "-extfile", "openssl.cnf", "-extensions", "server_ext"},
            dir);
    for (const char* name : {"ca.pem", "other-ca.pem", "server.pem", "server.key"})
        QFile::setPermissions(d->file(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    d->certsMade = true;
    return true;
}

QString MailServers::caFile() { return makeCertificates() ? d->file("ca.pem") : QString(); }

QString MailServers::otherCaFile() { return makeCertificates() ? d->file("other-ca.pem") : QString(); }

const PopServer* MailServers::pop() {
    if (d->pop) return d->pop.get();
    const QString dovecot = findProgram("dovecot");
    if (dovecot.isEmpty()) {
        missing_ = "dovecot is not installed";
        return nullptr;
    }
    if (!makeCertificates()) return nullptr;
    const passwd* account = ::getpwnam("dovecot");
    if (!account || !::getpwnam("dovenull")) fail("the users dovecot and dovenull are missing");
    if (::geteuid() != 0) fail("the POP3 test server needs root to hand its mailbox to the dovecot user");
    const uid_t uid = account->pw_uid;
    const gid_t gid = account->pw_gid;

    auto server = std::make_unique<PopServer>();
    server->user = "alice";
    server->password = "pop-secret-1";

    // The mailbox: an mbox of the fixture messages, owned by the dovecot user.
    const QString home = d->file("mail/alice");
    QDir().mkpath(home);
    QByteArray mbox;
    for (const char* name : {"plain.eml", "dots.eml", "latin1-html.eml"}) {
        QFile f(sourceDir() + "/fixtures/" + name);
        if (!f.open(QIODevice::ReadOnly)) fail("missing fixture " + f.fileName());
        QByteArray message = f.readAll();
        message.replace("\r\n", "\n");
        if (!message.endsWith('\n')) message += '\n';
        server->messages << QString::fromUtf8(message);
        mbox += "From sender@example.com Mon Jan  1 00:00:00 2024\n" + message + "\n";
    }
    writeText(home + "/inbox", mbox);
    for (const QString& p : {d->file("mail"), home, home + "/inbox"}) {
        if (::chown(QFile::encodeName(p).constData(), uid, gid) != 0) fail("cannot hand " + p + " to dovecot");
    }
    writeText(d->file("passwd"), QString("%1:{PLAIN}%2:%3:%4::%5\n")
                                     .arg(server->user, server->password)
                                     .arg(uid)
                                     .arg(gid)
                                     .arg(home)
                                     .toUtf8());
    QDir().mkpath(d->file("run"));
    QDir().mkpath(d->file("state"));

    d->dovecotConf = d->file("dovecot.conf");
    QString lastLog;
    for (int attempt = 0; attempt < 4; ++attempt) {
        server->plainPort = freePort();
        server->tlsPort = freePort();
        while (server->tlsPort == server->plainPort) server->tlsPort = freePort();
        const QString root = d->root.path();
        const QString conf = QString(R"(base_dir = %1/run
state_dir = %1/state
log_path = %1/dovecot.log
info_log_path = %1/dovecot.log
protocols = pop3
listen = 127.0.0.1
default_internal_user = dovecot
default_login_user = dovenull
first_valid_uid = %2
mail_location = mbox:~/:INBOX=~/inbox
ssl = yes
ssl_cert = <%1/server.pem
ssl_key = <%1/server.key
disable_plaintext_auth = no
auth_failure_delay = 0
login_trusted_networks = 127.0.0.0/8
passdb {
  driver = passwd-file
  args = %1/passwd
}
userdb {
  driver = passwd-file
  args = %1/passwd
}
service pop3-login {
  inet_listener pop3 {
    port = %3
  }
  inet_listener pop3s {
    port = %4
    ssl = yes
  }
}
service anvil {
  chroot =
}
)")
                                 .arg(root)
                                 .arg(uid > 0 ? uid - 1 : 0)
                                 .arg(server->plainPort)
                                 .arg(server->tlsPort);
        writeText(d->dovecotConf, conf.toUtf8());
        QFile::remove(d->file("dovecot.log"));
        dieWithParent(d->dovecot);
        d->dovecot.setProcessChannelMode(QProcess::MergedChannels);
        d->dovecot.start(dovecot, {"-F", "-c", d->dovecotConf});
        if (!d->dovecot.waitForStarted(5000)) fail("dovecot does not start: " + d->dovecot.errorString());
        QElapsedTimer clock;
        clock.start();
        bool up = false;
        while (clock.elapsed() < 10000 && d->dovecot.state() == QProcess::Running) {
            if (accepts(server->plainPort) && accepts(server->tlsPort)) {
                up = true;
                break;
            }
            QThread::msleep(20);
        }
        if (up) {
            d->pop = std::move(server);
            return d->pop.get();
        }
        d->dovecot.terminate();
        stopProcess(d->dovecot);
        QFile log(d->file("dovecot.log"));
        log.open(QIODevice::ReadOnly);
        lastLog = QString::fromLocal8Bit(log.readAll() + d->dovecot.readAll());
        if (!lastLog.contains("in use")) break;  // only a lost race for a port is worth a retry
    }
    fail("the Dovecot POP3 server did not start: " + lastLog);
}

const SmtpServer* MailServers::smtp() {
    if (d->smtp) return d->smtp.get();
    const QString python = "/usr/bin/python3";
    if (!QFileInfo(python).isExecutable()) {
        missing_ = "/usr/bin/python3 is not installed";
        return nullptr;
    }
    if (!makeCertificates()) return nullptr;
    auto server = std::make_unique<SmtpServer>();
    server->user = "mailer";
    server->password = "smtp-secret-2";
    d->spool = d->file("spool");
    QDir().mkpath(d->spool);
    dieWithParent(d->python);
    d->python.start(python, {sourceDir() + "/smtp_server.py", d->spool, server->user, server->password,
                             d->file("server.pem"), d->file("server.key")});
    if (!d->python.waitForStarted(5000)) fail("the SMTP test server does not start: " + d->python.errorString());
    QElapsedTimer clock;
    clock.start();
    while (!d->python.canReadLine() && clock.elapsed() < 15000 && d->python.state() == QProcess::Running)
        d->python.waitForReadyRead(200);
    const QList<QByteArray> ready = d->python.readLine().trimmed().split(' ');
    if (ready.size() != 3 || ready[0] != "READY") {
        const QString err = QString::fromLocal8Bit(d->python.readAllStandardError());
        stopProcess(d->python);
        fail("the SMTP test server did not start: " + err);
    }
    server->plainPort = ready[1].toInt();
    server->tlsPort = ready[2].toInt();
    d->smtp = std::move(server);
    return d->smtp.get();
}

int MailServers::popSessionsQuit(int atLeast, int waitMs) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        QFile log(d->file("dovecot.log"));
        const int count = log.open(QIODevice::ReadOnly) ? int(log.readAll().count("Disconnected: Logged out")) : 0;
        if (count >= atLeast || clock.elapsed() >= waitMs) return count;
        QThread::msleep(20);
    }
}

QList<ReceivedMessage> MailServers::takeReceived() {
    QList<ReceivedMessage> out;
    if (d->spool.isEmpty()) return out;
    QDir spool(d->spool);
    for (const QString& name : spool.entryList({"*.json"}, QDir::Files, QDir::Name)) {
        const QString base = spool.filePath(name.chopped(5));
        QFile meta(base + ".json"), data(base + ".eml");
        meta.open(QIODevice::ReadOnly);
        data.open(QIODevice::ReadOnly);
        const QJsonObject o = QJsonDocument::fromJson(meta.readAll()).object();
        ReceivedMessage m;
        m.mailFrom = o.value("mail_from").toString();
        for (const QJsonValue& v : o.value("rcpt_tos").toArray()) m.rcptTos << v.toString();
        m.login = o.value("login").toString();
        m.data = data.readAll();
        out << m;
        meta.remove();
        data.remove();
    }
    return out;
}

void MailServers::stopAll() {
    if (d->dovecot.state() != QProcess::NotRunning) {
        // SIGTERM to the master we started in the foreground: what `dovecot -c FILE stop` sends,
        // without its polling, which costs seconds per test program.
        d->dovecot.terminate();
        stopProcess(d->dovecot);
    }
    if (d->python.state() != QProcess::NotRunning) {
        d->python.closeWriteChannel();  // the server stops when its input closes
        stopProcess(d->python);
    }
    d->pop.reset();
    d->smtp.reset();
}

namespace {
// Stops the servers when the test program ends (they also die with it if it is killed).
class StopServers : public ::testing::Environment {
public:
    void TearDown() override { MailServers::instance().stopAll(); }
};
[[maybe_unused]] ::testing::Environment* const stopServers = ::testing::AddGlobalTestEnvironment(new StopServers);
}  // namespace

}  // namespace quillon::test
