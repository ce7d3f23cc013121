#include "platform/data/DataSetFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtEndian>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace quillon::dsimpl {

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

// One version of one file: replacing the file or writing to it gives another stamp.
struct FileStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    qint64 ctimeNs = 0;
    bool operator<(const FileStamp& o) const {
        return std::tie(dev, ino, ctimeNs) < std::tie(o.dev, o.ino, o.ctimeNs);
    }
};

std::optional<FileStamp> stampOf(const QString& path) {
    struct stat st {};
    if (::stat(native(path).constData(), &st) != 0) return std::nullopt;
    return FileStamp{st.st_dev, st.st_ino, qint64(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec};
}

std::mutex refusedMutex;
std::map<FileStamp, QString>& refusedFiles() {
    static std::map<FileStamp, QString> files;
    return files;
}

void syncPath(const QString& path, int flags) {
    const int fd = ::open(native(path).constData(), flags | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The temporary files of creations that died: ".<name>.<pid>-<random>.new" whose process is gone.
void removeAbandoned(const QString& folder, const QString& name) {
    const QString prefix = QStringLiteral(".%1.").arg(name);
    const QDir dir(folder);
    const QStringList found =
        dir.entryList({prefix + QStringLiteral("*.new")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& entry : found) {
        const QString middle = entry.mid(prefix.size(), entry.size() - prefix.size() - 4);
        bool ok = false;
        const qint64 pid = middle.section(u'-', 0, 0).toLongLong(&ok);
        if (!ok || pid <= 0 || pid == ::getpid()) continue;
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;  // its writer may still run
        QFile::remove(dir.filePath(entry));
    }
}

}  // namespace

void checkHeader(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw FileProblem{QStringLiteral("the file cannot be read"), false};
    const QByteArray head = f.read(100);
    static const QByteArray magic("SQLite format 3\0", 16);
    if (head.isEmpty()) throw FileProblem{QStringLiteral("it is not a data set file of this program (it is empty)")};
    if (head.size() < 100 || !head.startsWith(magic))
        throw FileProblem{QStringLiteral("it is not a data set file (no database header)")};
    if (qFromBigEndian<qint32>(head.constData() + 68) != kApplicationId)
        throw FileProblem{QStringLiteral("it is not a data set file of this program")};
}

void rememberRefused(const QString& path, const QString& reason) {
    const auto stamp = stampOf(path);
    if (!stamp) return;
    const std::lock_guard lock(refusedMutex);
    refusedFiles()[*stamp] = reason;
}

std::optional<QString> refusedBefore(const QString& path) {
    const auto stamp = stampOf(path);
    if (!stamp) return std::nullopt;
    const std::lock_guard lock(refusedMutex);
    const auto it = refusedFiles().find(*stamp);
    if (it == refusedFiles().end()) return std::nullopt;
    return it->second;
}

NewFile::NewFile(const QString& path) : path_(path) {
    const QFileInfo fi(path);
    removeAbandoned(fi.absolutePath(), fi.fileName());
    temp_ = fi.absoluteDir().filePath(QStringLiteral(".%1.%2-%3.new")
                                          .arg(fi.fileName())
                                          .arg(::getpid())
                                          .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
}

NewFile::~NewFile() {
    if (!published_) QFile::remove(temp_);
}

void NewFile::publish() {
    syncPath(temp_, O_RDONLY);
    const QByteArray from = native(temp_), to = native(path_);
    int err = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0 ? 0 : errno;
    if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP) {
        // A file system without the no-replace rename: a hard link never replaces either, and where
        // there are no hard links the file is moved only while nothing has the name.
        err = ::link(from.constData(), to.constData()) == 0 ? 0 : errno;
        if (err == 0)
            ::unlink(from.constData());
        else if (err != EEXIST && !QFileInfo::exists(path_))
            err = ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
    }
    if (err == EEXIST) throw FileProblem{QStringLiteral("another program created the file meanwhile"), false};
    if (err != 0)
        throw FileProblem{
            QStringLiteral("the new file cannot be put in place (%1)").arg(QString::fromLocal8Bit(std::strerror(err))),
            false};
    published_ = true;
    syncPath(QFileInfo(path_).absolutePath(), O_RDONLY | O_DIRECTORY);
}

}  // namespace quillon::dsimpl
