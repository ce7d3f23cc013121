#pragma once
// File-level safety of the data-set files, below SQLite: which files are ours before SQLite opens
// them, which files were refused, and how a new file comes into being whole or not at all.
#include <QString>

#include <optional>

namespace quillon::dsimpl {

// Why a file cannot be used; the caller puts the file's name in front. `content` is true when the
// file itself is the reason (not ours, damaged), false for a missing folder, a read-only file, ...
struct FileProblem {
    QString reason;
    bool content = true;
};

// SQLite's application id that marks our files ("QDS1").
inline constexpr qint32 kApplicationId = 0x51445331;

// Reads the file's first bytes and throws FileProblem unless they are a SQLite header carrying our
// application id. Nothing else touches the file, so a file of another program is never opened by
// SQLite (which could write to it: a journal mode change, a checkpoint of its write-ahead log).
void checkHeader(const QString& path);

// A file refused for its content is remembered (by device, inode and change time) for the rest of
// the run: a save never replaces it while it is the same file. A file put in its place is new.
void rememberRefused(const QString& path, const QString& reason);
std::optional<QString> refusedBefore(const QString& path);

// A data-set file being created: SQLite writes it under a temporary name in the same folder, and
// publish() moves it into place, so the file either does not exist or is whole. A file that
// appeared at the path meanwhile is never replaced.
class NewFile {
public:
    explicit NewFile(const QString& path);
    ~NewFile();  // removes the temporary file unless published
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    QString tempPath() const { return temp_; }
    // Flushes the finished temporary file to disk and gives it its final name; throws FileProblem.
    // The SQLite connection on the temporary file must be closed first.
    void publish();

private:
    QString path_;
    QString temp_;
    bool published_ = false;
};

}  // namespace quillon::dsimpl
