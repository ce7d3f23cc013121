#pragma once
// A thin RAII layer over the SQLite C API for the data-set files. Every statement takes its values
// through bound parameters; failures throw SqliteError carrying SQLite's own message and code.
#include <QByteArray>
#include <QString>

#include <stdexcept>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace quillon::dsimpl {

class SqliteError : public std::runtime_error {
public:
    SqliteError(int code, const std::string& text) : std::runtime_error(text), code_(code) {}
    int code() const { return code_; }  // primary result code (SQLITE_CORRUPT, SQLITE_NOTADB, ...)

private:
    int code_;
};

class Statement;

class Database {
public:
    // flags are sqlite3_open_v2 flags.
    Database(const QString& path, int flags);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void exec(const char* sql);  // for statements without values only
    bool readOnly() const;
    sqlite3* handle() const { return db_; }
    [[noreturn]] void fail(int rc) const;

private:
    sqlite3* db_ = nullptr;
};

class Statement {
public:
    Statement(Database& db, const QByteArray& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bindNull(int i);
    void bindInt(int i, qint64 v);
    void bindText(int i, const QString& v);
    void bindBlob(int i, const QByteArray& v);
    bool step();   // true while a row is available
    void run();    // steps a statement that returns no rows, then resets it
    void reset();

    int columnType(int i) const;  // SQLITE_INTEGER, SQLITE_TEXT, ...
    qint64 columnInt(int i) const;
    QString columnText(int i) const;
    QByteArray columnBlob(int i) const;

private:
    Database& db_;
    sqlite3_stmt* st_ = nullptr;
};

}  // namespace quillon::dsimpl
