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

#include <functional>
#include <map>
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

// One Dovecot master with its own folder (configuration, run and state folders, log).
struct Dovecot {
    QString dir;
    std::unique_ptr<PopServer> server;
    QProcess process;
};

struct MailServers::Impl {
    QTemporaryDir root{QDir::tempPath() + "/quillon-mailnet-XXXXXX"};
    bool certsTried = false;
    bool certsMade = false;

    std::map<QString, std::unique_ptr<Dovecot>> dovecots;

    std::unique_ptr<SmtpServer> smtp;
    QProcess python;
    QString spool;

    QString file(const QString& name) const { return root.filePath(name); }
    const PopServer* startPop(MailServers& owner, const QString& name, bool tls, const QList<QByteArray>& messages);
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

static QList<QByteArray> fixtureMessages() {
    QList<QByteArray> messages;
    for (const char* name : {"plain.eml", "dots.eml", "latin1-html.eml"}) {
        QFile f(MailServers::sourceDir() + "/fixtures/" + name);
        if (!f.open(QIODevice::ReadOnly)) fail("missing fixture " + f.fileName());
        messages << f.readAll();
    }
    return messages;
}

const PopServer* MailServers::pop() { return d->startPop(*this, "pop", true, fixtureMessages()); }

const PopServer* MailServers::plainOnlyPop() { return d->startPop(*this, "pop-plain", false, fixtureMessages()); }

const PopServer* MailServers::popWithMailbox(const QString& name, const QList<QByteArray>& messages, bool tls) {
    return d->startPop(*this, name, tls, messages);
}

const PopServer* MailServers::Impl::startPop(MailServers& owner, const QString& name, bool tls,
                                             const QList<QByteArray>& messages) {
    if (auto it = dovecots.find(name); it != dovecots.end()) return it->second->server.get();
    const QString dovecotProgram = findProgram("dovecot");
    if (dovecotProgram.isEmpty()) {
        owner.missing_ = "dovecot is not installed";
        return nullptr;
    }
    if (!owner.makeCertificates()) return nullptr;
    const passwd* account = ::getpwnam("dovecot");
    if (!account || !::getpwnam("dovenull")) fail("the users dovecot and dovenull are missing");
    if (::geteuid() != 0) fail("the POP3 test server needs root to hand its mailbox to the dovecot user");
    const uid_t uid = account->pw_uid;
    const gid_t gid = account->pw_gid;

    auto instance = std::make_unique<Dovecot>();
    instance->dir = file(name);
    QDir().mkpath(instance->dir);
    QFile::setPermissions(instance->dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                             QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    const QString dir = instance->dir;
    auto server = std::make_unique<PopServer>();
    server->user = "alice";
    server->password = "pop-secret-1";

    // The mailbox: an mbox of the messages, owned by the dovecot user.
    const QString home = dir + "/mail/alice";
    QDir().mkpath(home);
    QByteArray mbox;
    for (QByteArray message : messages) {
        message.replace("\r\n", "\n");
        if (!message.endsWith('\n')) message += '\n';
        server->messages << QString::fromUtf8(message);
        mbox += "From sender@example.com Mon Jan  1 00:00:00 2024\n" + message + "\n";
    }
    writeText(home + "/inbox", mbox);
    for (const QString& p : {dir + "/mail", home, home + "/inbox"}) {
        if (::chown(QFile::encodeName(p).constData(), uid, gid) != 0) fail("cannot hand " + p + " to dovecot");
    }
    writeText(dir + "/passwd", QString("%1:{PLAIN}%2:%3:%4::%5\n")
                                   .arg(server->user, server->password)
                                   .arg(uid)
                                   .arg(gid)
                                   .arg(home)
                                   .toUtf8());
    QDir().mkpath(dir + "/run");
    QDir().mkpath(dir + "/state");

    const QString conf = dir + "/dovecot.conf";
    const QString log = dir + "/dovecot.log";
    QString lastLog;
    for (int attempt = 0; attempt < 4; ++attempt) {
        server->plainPort = freePort();
        server->tlsPort = tls ? freePort() : 0;
        while (tls && server->tlsPort == server->plainPort) server->tlsPort = freePort();
        const QString tlsPart = tls ? QString("ssl = yes\nssl_cert = <%1/server.pem\nssl_key = <%1/server.key\n").arg(root.path())
                                    : QString("ssl = no\n");
        const QString tlsListener =
            tls ? QString("  inet_listener pop3s {\n    port = %1\n    ssl = yes\n  }\n").arg(server->tlsPort) : QString();
        const QString text = QString(R"(base_dir = %1/run
state_dir = %1/state
log_path = %1/dovecot.log
info_log_path = %1/dovecot.log
protocols = pop3
listen = 127.0.0.1
default_internal_user = dovecot
default_login_user = dovenull
first_valid_uid = %2
mail_location = mbox:~/:INBOX=~/inbox
%3disable_plaintext_auth = no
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
    port = %4
  }
%5}
service anvil {
  chroot =
}
)")
                                 .arg(dir)
                                 .arg(uid > 0 ? uid - 1 : 0)
                                 .arg(tlsPart)
                                 .arg(server->plainPort)
                                 .arg(tlsListener);
        writeText(conf, text.toUtf8());
        QFile::remove(log);
        QProcess& process = instance->process;
        dieWithParent(process);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(dovecotProgram, {"-F", "-c", conf});
        if (!process.waitForStarted(5000)) fail("dovecot does not start: " + process.errorString());
        QElapsedTimer clock;
        clock.start();
        bool up = false;
        while (clock.elapsed() < 10000 && process.state() == QProcess::Running) {
            if (accepts(server->plainPort) && (!tls || accepts(server->tlsPort))) {
                up = true;
                break;
            }
            QThread::msleep(20);
        }
        if (up) {
            instance->server = std::move(server);
            const PopServer* started = instance->server.get();
            dovecots[name] = std::move(instance);
            return started;
        }
        process.terminate();
        stopProcess(process);
        QFile logFile(log);
        logFile.open(QIODevice::ReadOnly);
        lastLog = QString::fromLocal8Bit(logFile.readAll() + process.readAll());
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
    if (ready.size() != 4 || ready[0] != "READY") {
        const QString err = QString::fromLocal8Bit(d->python.readAllStandardError());
        stopProcess(d->python);
        fail("the SMTP test server did not start: " + err);
    }
    server->plainPort = ready[1].toInt();
    server->tlsPort = ready[2].toInt();
    server->plainOnlyPort = ready[3].toInt();
    d->smtp = std::move(server);
    return d->smtp.get();
}

namespace {
QByteArray waitForLog(const QString& path, const std::function<int(const QByteArray&)>& count, int atLeast, int waitMs) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        QFile log(path);
        const QByteArray text = log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
        if (count(text) >= atLeast || clock.elapsed() >= waitMs) return text;
        QThread::msleep(20);
    }
}
}  // namespace

int MailServers::popSessionsQuit(int atLeast, int waitMs) {
    auto it = d->dovecots.find("pop");
    if (it == d->dovecots.end()) return 0;
    auto count = [](const QByteArray& text) { return int(text.count("Disconnected: Logged out")); };
    return count(waitForLog(it->second->dir + "/dovecot.log", count, atLeast, waitMs));
}

QStringList MailServers::popLogins(const PopServer* server, int atLeast, int waitMs) {
    for (const auto& [name, instance] : d->dovecots) {
        if (instance->server.get() != server) continue;
        auto count = [](const QByteArray& text) { return int(text.count("pop3-login: Info: Login: ")); };
        QStringList lines;
        for (const QByteArray& line : waitForLog(instance->dir + "/dovecot.log", count, atLeast, waitMs).split('\n'))
            if (line.contains("pop3-login: Info: Login: ")) lines << QString::fromUtf8(line);
        return lines;
    }
    return {};
}

bool MailServers::deleteMessage(const PopServer* server, int n) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(server->plainPort));
    if (!socket.waitForConnected(5000)) return false;
    auto ok = [&socket] {
        while (!socket.canReadLine())
            if (!socket.waitForReadyRead(5000)) return false;
        return socket.readLine().startsWith("+OK");
    };
    if (!ok()) return false;  // the greeting
    for (const QByteArray& command : {"USER " + server->user.toUtf8(), "PASS " + server->password.toUtf8(),
                                      "DELE " + QByteArray::number(n), QByteArray("QUIT")}) {
        socket.write(command + "\r\n");
        if (!ok()) return false;
    }
    return true;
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
        m.tls = o.value("tls").toBool();
        m.starttls = o.value("starttls").toBool();
        m.data = data.readAll();
        out << m;
        meta.remove();
        data.remove();
    }
    return out;
}

void MailServers::stopAll() {
    for (auto& [name, instance] : d->dovecots) {
        if (instance->process.state() == QProcess::NotRunning) continue;
        // SIGTERM to the master we started in the foreground: what `dovecot -c FILE stop` sends,
        // without its polling, which costs seconds per test program.
        instance->process.terminate();
        stopProcess(instance->process);
    }
    if (d->python.state() != QProcess::NotRunning) {
        d->python.closeWriteChannel();  // the server stops when its input closes
        stopProcess(d->python);
    }
    d->dovecots.clear();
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
