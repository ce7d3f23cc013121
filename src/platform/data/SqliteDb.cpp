#include "platform/data/SqliteDb.h"

#include <sqlite3.h>

namespace quillon::dsimpl {

Database::Database(const QString& path, int flags) {
    const QByteArray p = path.toUtf8();
    const int rc = sqlite3_open_v2(p.constData(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        const std::string text = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw SqliteError(rc & 0xff, text);
    }
    sqlite3_extended_result_codes(db_, 0);
}

Database::~Database() { sqlite3_close_v2(db_); }

void Database::fail(int rc) const { throw SqliteError(rc & 0xff, sqlite3_errmsg(db_)); }

void Database::exec(const char* sql) {
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) fail(rc);
}

bool Database::readOnly() const { return sqlite3_db_readonly(db_, "main") == 1; }

Statement::Statement(Database& db, const QByteArray& sql) : db_(db) {
    const int rc = sqlite3_prepare_v2(db.handle(), sql.constData(), int(sql.size()), &st_, nullptr);
    if (rc != SQLITE_OK) db.fail(rc);
}

Statement::~Statement() { sqlite3_finalize(st_); }

void Statement::bindNull(int i) {
    if (const int rc = sqlite3_bind_null(st_, i); rc != SQLITE_OK) db_.fail(rc);
}
void Statement::bindInt(int i, qint64 v) {
    if (const int rc = sqlite3_bind_int64(st_, i, v); rc != SQLITE_OK) db_.fail(rc);
}
void Statement::bindText(int i, const QString& v) {
    const QByteArray u = v.toUtf8();
    if (const int rc = sqlite3_bind_text64(st_, i, u.constData(), sqlite3_uint64(u.size()), SQLITE_TRANSIENT,
                                           SQLITE_UTF8);
        rc != SQLITE_OK)
        db_.fail(rc);
}
void Statement::bindBlob(int i, const QByteArray& v) {
    // A zero-length blob stays a blob (not NULL): bind through a valid pointer.
    static const char empty = 0;
    const char* data = v.isEmpty() ? &empty : v.constData();
    if (const int rc = sqlite3_bind_blob64(st_, i, data, sqlite3_uint64(v.size()), SQLITE_TRANSIENT); rc != SQLITE_OK)
        db_.fail(rc);
}

bool Statement::step() {
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    sqlite3_reset(st_);
    db_.fail(rc);
}

void Statement::run() {
    while (step()) {
    }
    reset();
}

void Statement::reset() {
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
}

int Statement::columnType(int i) const { return sqlite3_column_type(st_, i); }
qint64 Statement::columnInt(int i) const { return sqlite3_column_int64(st_, i); }
QString Statement::columnText(int i) const {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st_, i));
    return QString::fromUtf8(t, sqlite3_column_bytes(st_, i));
}
QByteArray Statement::columnBlob(int i) const {
    const auto* b = static_cast<const char*>(sqlite3_column_blob(st_, i));
    return QByteArray(b, sqlite3_column_bytes(st_, i));
}

}  // namespace quillon::dsimpl
