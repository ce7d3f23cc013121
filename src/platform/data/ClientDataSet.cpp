#include "platform/data/ClientDataSet.h"

#include "platform/data/DataSetFiles.h"
#include "platform/data/DataSetFilter.h"
#include "platform/data/DataSetValues.h"
#include "platform/data/SqliteDb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The file is a SQLite database marked with our application id:
//   meta(key, value)            format, next_autoinc, index_names, save_id (random, new at every save)
//   fields(pos, name, type, size)
//   records(rk, c0 .. cN)       rk = the record's key; column ci holds field i (our names only)
// A save whose file still holds the save_id of our last read or write writes only the changed rows;
// any other file of ours is replaced whole, in one transaction either way.

namespace quillon {

using namespace dsimpl;

namespace {

// File marker: SQLite's application id (kApplicationId) plus a format number in the meta table.
constexpr qint64 kFormatVersion = 1;
constexpr int kMaxFields = 1000;

struct Rec {
    qint64 key = 0;  // stable row key; also the row's key in the file
    std::vector<Value> values;
    bool inFile = false;  // the file we last read or wrote holds a row with this key
};

// Which file a path names now (device and inode); a file replaced under the same name differs.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FileId&) const = default;
};

FileId fileId(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
    return {st.st_dev, st.st_ino};
}

// While it lives, files are created readable by their owner only.
struct OwnerOnlyCreation {
    explicit OwnerOnlyCreation(bool on) : on(on), old(on ? ::umask(0077) : 0) {}
    ~OwnerOnlyCreation() {
        if (on) ::umask(old);
    }
    bool on;
    mode_t old;
};

int typeCode(FieldType t) {
    switch (t) {
    case FieldType::AutoInc: return 1;
    case FieldType::String: return 2;
    case FieldType::Memo: return 3;
    case FieldType::Boolean: return 4;
    case FieldType::DateTime: return 5;
    case FieldType::Blob: return 6;
    case FieldType::Integer: return 7;
    case FieldType::LargeInt: return 8;
    }
    return 0;
}

bool typeFromCode(qint64 code, FieldType& t) {
    static const FieldType all[] = {FieldType::AutoInc, FieldType::String,  FieldType::Memo,
                                    FieldType::Boolean, FieldType::DateTime, FieldType::Blob,
                                    FieldType::Integer, FieldType::LargeInt};
    for (FieldType f : all) {
        if (typeCode(f) == code) {
            t = f;
            return true;
        }
    }
    return false;
}

QString columnName(int pos) { return QStringLiteral("c%1").arg(pos); }

QByteArray columnList(int n) {
    QStringList cols;
    for (int i = 0; i < n; ++i) cols << columnName(i);
    return cols.join(QStringLiteral(", ")).toUtf8();
}

QByteArray placeholders(int n) {
    QByteArray s;
    for (int i = 0; i < n; ++i) s += i ? ", ?" : "?";
    return s;
}

QString shownPath(const QString& path) { return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()); }

// The file itself is the reason (not a database, damaged), not the machine or another program.
bool isContentError(const SqliteError& e) {
    return e.code() == SQLITE_NOTADB || e.code() == SQLITE_CORRUPT || e.code() == SQLITE_ERROR ||
           e.code() == SQLITE_FORMAT;
}

QString reasonFor(const SqliteError& e) {
    const QString detail = QString::fromStdString(e.what());
    switch (e.code()) {
    case SQLITE_NOTADB: return QStringLiteral("it is not a data set file (%1)").arg(detail);
    case SQLITE_CORRUPT: return QStringLiteral("the file is damaged (%1)").arg(detail);
    case SQLITE_READONLY: return QStringLiteral("the file is read-only (%1)").arg(detail);
    case SQLITE_CANTOPEN: return QStringLiteral("the file cannot be opened (%1)").arg(detail);
    case SQLITE_FULL: return QStringLiteral("the disk is full (%1)").arg(detail);
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return QStringLiteral("the file is in use by another program (%1)").arg(detail);
    case SQLITE_IOERR: return QStringLiteral("the file cannot be read or written (%1)").arg(detail);
    case SQLITE_ERROR: return QStringLiteral("the file is not a valid data set file (%1)").arg(detail);
    default: return detail;
    }
}

void bindValue(Statement& st, int i, const FieldDef& def, const Value& v) {
    if (isNull(v)) return st.bindNull(i);
    switch (kindOf(def.type)) {
    case Kind::Int: return st.bindInt(i, std::get<qint64>(v));
    case Kind::Text: return st.bindText(i, std::get<QString>(v));
    case Kind::Bytes: return st.bindBlob(i, std::get<QByteArray>(v));
    }
}

// Reads one stored value; anything of the wrong kind means the file was not written by us.
Value readValue(const Statement& st, int col, const FieldDef& def) {
    const int t = st.columnType(col);
    if (t == SQLITE_NULL) return {};
    const auto bad = [&] {
        throw FileProblem{QStringLiteral("the file is damaged (a value of field %1 has the wrong type)").arg(def.name)};
    };
    switch (kindOf(def.type)) {
    case Kind::Int: {
        if (t != SQLITE_INTEGER) bad();
        const qint64 n = st.columnInt(col);
        if ((def.type == FieldType::Integer || def.type == FieldType::AutoInc) &&
            (n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max()))
            bad();
        if (def.type == FieldType::Boolean && n != 0 && n != 1) bad();
        return n;
    }
    case Kind::Text:
        if (t != SQLITE_TEXT) bad();
        if (def.type == FieldType::String) return cutString(st.columnText(col), def.size);
        return st.columnText(col);
    case Kind::Bytes:
        if (t != SQLITE_BLOB) bad();
        return st.columnBlob(col);
    }
    return {};
}

// Everything a file holds, read in one go so that a failed read leaves the data set as it was.
struct FileImage {
    QList<FieldDef> defs;
    QString indexNames;
    qint64 nextAutoInc = 1;
    quint64 saveId = 0;
    std::vector<std::unique_ptr<Rec>> recs;
};

std::optional<qint64> metaInt(Database& db, const char* key) {
    Statement st(db, "SELECT value FROM meta WHERE key = ?");
    st.bindText(1, QString::fromLatin1(key));
    if (!st.step()) return std::nullopt;
    if (st.columnType(0) != SQLITE_INTEGER) throw FileProblem{QStringLiteral("the file is damaged (bad %1)").arg(key)};
    return st.columnInt(0);
}

// Throws FileProblem unless the open database carries our marker and a format we read.
void checkOurs(Database& db) {
    {
        Statement st(db, "PRAGMA application_id");
        if (!st.step() || st.columnInt(0) != kApplicationId)
            throw FileProblem{QStringLiteral("it is not a data set file of this program")};
    }
    {
        Statement st(db, "SELECT count(*) FROM sqlite_master WHERE type = ? AND name IN (?, ?, ?)");
        st.bindText(1, QStringLiteral("table"));
        st.bindText(2, QStringLiteral("meta"));
        st.bindText(3, QStringLiteral("fields"));
        st.bindText(4, QStringLiteral("records"));
        if (!st.step() || st.columnInt(0) != 3)
            throw FileProblem{QStringLiteral("the file is damaged (tables are missing)")};
    }
    const auto format = metaInt(db, "format");
    if (!format || *format < 1) throw FileProblem{QStringLiteral("the file is damaged (no format number)")};
    if (*format > kFormatVersion)
        throw FileProblem{QStringLiteral("it was written by a newer version of the program (format %1)").arg(*format)};
}

// Throws FileProblem when SQLite finds the file damaged.
void checkIntact(Database& db) {
    Statement st(db, "PRAGMA quick_check");
    QStringList problems;
    while (st.step()) problems << st.columnText(0);
    if (problems != QStringList{QStringLiteral("ok")})
        throw FileProblem{QStringLiteral("the file is damaged (%1)").arg(problems.join(QStringLiteral("; ")).left(200))};
}

FileImage readImage(const QString& path, bool recover) {
    const QFileInfo fi(path);
    if (!fi.exists()) {
        if (!QFileInfo(fi.absolutePath()).isDir()) throw FileProblem{QStringLiteral("the folder does not exist"), false};
        throw FileProblem{QStringLiteral("the file does not exist"), false};
    }
    if (fi.isDir()) throw FileProblem{QStringLiteral("it is a folder, not a file"), false};
    if (!fi.isReadable()) throw FileProblem{QStringLiteral("the file cannot be read (permission denied)"), false};
    checkHeader(path);  // SQLite opens only files that carry our marker

    // Read-only: opening never changes the file, whatever it holds. The one exception is `recover`:
    // a save that was cut off left its journal, and SQLite needs to write to roll the file back.
    Database db(path, (recover ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX);
    db.exec("BEGIN");
    checkOurs(db);

    FileImage img;
    {
        Statement st(db, "SELECT pos, name, type, size FROM fields ORDER BY pos");
        QStringList seen;
        while (st.step()) {
            FieldDef def;
            if (st.columnType(0) != SQLITE_INTEGER || st.columnInt(0) != img.defs.size() ||
                st.columnType(1) != SQLITE_TEXT || st.columnType(2) != SQLITE_INTEGER ||
                st.columnType(3) != SQLITE_INTEGER || !typeFromCode(st.columnInt(2), def.type))
                throw FileProblem{QStringLiteral("the file is damaged (bad field definition)")};
            def.name = st.columnText(1);
            const qint64 size = st.columnInt(3);
            if (def.name.trimmed().isEmpty() || seen.contains(def.name, Qt::CaseInsensitive) ||
                (def.type == FieldType::String && (size < 1 || size > 1'000'000)) || img.defs.size() >= kMaxFields)
                throw FileProblem{QStringLiteral("the file is damaged (bad field definition)")};
            def.size = def.type == FieldType::String ? int(size) : 0;
            seen << def.name;
            img.defs << def;
        }
        if (img.defs.isEmpty()) throw FileProblem{QStringLiteral("the file is damaged (no fields)")};
    }
    img.nextAutoInc = metaInt(db, "next_autoinc").value_or(1);
    img.saveId = quint64(metaInt(db, "save_id").value_or(0));
    {
        Statement st(db, "SELECT value FROM meta WHERE key = ?");
        st.bindText(1, QStringLiteral("index_names"));
        if (st.step() && st.columnType(0) == SQLITE_TEXT) img.indexNames = st.columnText(0);
    }
    const int n = int(img.defs.size());
    Statement st(db, "SELECT rk, " + columnList(n) + " FROM records ORDER BY rk");
    while (st.step()) {
        auto rec = std::make_unique<Rec>();
        if (st.columnType(0) != SQLITE_INTEGER) throw FileProblem{QStringLiteral("the file is damaged (bad row key)")};
        rec->key = st.columnInt(0);
        rec->inFile = true;
        rec->values.reserve(size_t(n));
        for (int i = 0; i < n; ++i) rec->values.push_back(readValue(st, i + 1, img.defs[i]));
        img.recs.push_back(std::move(rec));
    }
    db.exec("COMMIT");
    return img;
}

}  // namespace

struct ClientDataSet::Impl {
    ClientDataSet* q;
    QString name;
    QString fileName;
    bool ownerOnly = false;  // a file this data set creates is readable by its owner only
    QList<FieldDef> defs;
    DataSetState state = DataSetState::Inactive;

    // Posted records by key, and all of them in index order (ties by key, which grows with
    // every post); fview holds the visible ones while a filter is on.
    std::unordered_map<qint64, std::unique_ptr<Rec>> records;
    std::vector<Rec*> order;
    std::vector<Rec*> fview;
    Rec* cur = nullptr;  // always a visible posted record, or null when there is none
    bool eof = true;
    bool bof = true;

    // The pending record of Edit or Insert.
    std::vector<Value> buffer;
    bool modified = false;
    bool inNewRecord = false;

    QString indexNames;
    std::vector<int> indexPos;
    QString filterText;
    QList<FilterCondition> filterConds;
    std::vector<std::pair<int, QString>> filterResolved;  // non-empty exactly while filtering
    bool filtered = false;

    qint64 nextAutoInc = 1;
    qint64 nextKey = 1;

    // What the file holds: the path and save id of the last read or write, and what changed since.
    QString syncedPath;
    quint64 saveId = 0;
    bool changed = false;
    std::unordered_set<qint64> toWrite;
    std::vector<qint64> toDelete;

    bool active() const { return state != DataSetState::Inactive; }
    bool pending() const { return state == DataSetState::Edit || state == DataSetState::Insert; }
    bool filtering() const { return !filterResolved.empty(); }
    const std::vector<Rec*>& view() const { return filtering() ? fview : order; }

    QString label() const {
        QString s = name.isEmpty() ? QStringLiteral("the data set") : QStringLiteral("data set %1").arg(name);
        if (!fileName.isEmpty()) s += QStringLiteral(" (%1)").arg(shownPath(fileName));
        return s;
    }

    [[noreturn]] void fail(const QString& text) const { throw DataSetError(text.toStdString()); }

    void requireActive() const {
        if (!active()) fail(QStringLiteral("Cannot do this while %1 is closed").arg(label()));
    }

    void emitChanged() { emit q->recordChanged(); }

    // One record forward (+1) or back (-1) in the visible order; at the end it stays and sets eof
    // (forward) or bof (back).
    void step(int direction) {
        requireActive();
        checkBrowse();
        const auto& v = view();
        if (!cur) {
            eof = bof = true;
        } else {
            const size_t i = lowerBound(v, cur);
            const bool room = direction > 0 ? i + 1 < v.size() : i > 0;
            if (room) {
                cur = v[direction > 0 ? i + 1 : i - 1];
                bof = eof = false;
            } else if (direction > 0) {
                eof = true;
            } else {
                bof = true;
            }
        }
        emitChanged();
    }

    int fieldIndex(const QString& n) const {
        for (int i = 0; i < defs.size(); ++i)
            if (defs[i].name == n) return i;
        for (int i = 0; i < defs.size(); ++i)
            if (defs[i].name.compare(n, Qt::CaseInsensitive) == 0) return i;
        return -1;
    }

    int requireField(const QString& n) const {
        const int i = fieldIndex(n.trimmed());
        if (i < 0) fail(QStringLiteral("Field '%1' not found in %2").arg(n.trimmed(), label()));
        return i;
    }

    std::vector<int> fieldList(const QString& names) const {
        std::vector<int> out;
        for (const QString& n : names.split(u';', Qt::SkipEmptyParts))
            if (!n.trimmed().isEmpty()) out.push_back(requireField(n));
        return out;
    }

    // --- order ---------------------------------------------------------------------------
    bool less(const Rec* a, const Rec* b) const {
        for (int p : indexPos) {
            const int c = compareValues(a->values[size_t(p)], b->values[size_t(p)]);
            if (c != 0) return c < 0;
        }
        return a->key < b->key;
    }
    auto lessFn() const {
        return [this](const Rec* a, const Rec* b) { return less(a, b); };
    }
    size_t lowerBound(const std::vector<Rec*>& v, const Rec* r) const {
        return size_t(std::lower_bound(v.begin(), v.end(), r, lessFn()) - v.begin());
    }
    bool matches(const Rec* r) const {
        for (const auto& [pos, text] : filterResolved)
            if (toText(defs[pos], r->values[size_t(pos)]) != text) return false;
        return true;
    }
    bool visible(const Rec* r) const { return !filtering() || matches(r); }

    void insertSorted(Rec* r) {
        order.insert(order.begin() + qsizetype(lowerBound(order, r)), r);
        if (filtering() && matches(r)) fview.insert(fview.begin() + qsizetype(lowerBound(fview, r)), r);
    }
    void removeSorted(Rec* r) {
        const auto erase = [&](std::vector<Rec*>& v) {
            const size_t i = lowerBound(v, r);
            if (i < v.size() && v[i] == r) v.erase(v.begin() + qsizetype(i));
        };
        erase(order);
        if (filtering()) erase(fview);
    }
    // The visible record at r's place in the order (r itself when visible), else the last one.
    Rec* visibleAt(const Rec* r) const {
        const auto& v = view();
        const size_t i = lowerBound(v, r);
        if (i < v.size()) return v[i];
        return v.empty() ? nullptr : v.back();
    }

    void applyIndex() {
        indexPos = fieldList(indexNames);
        std::sort(order.begin(), order.end(), lessFn());
        std::sort(fview.begin(), fview.end(), lessFn());
    }
    void applyFilter() {
        std::vector<std::pair<int, QString>> resolved;
        if (filtered)
            for (const auto& c : filterConds) resolved.emplace_back(requireField(c.field), c.text);
        filterResolved = std::move(resolved);
        fview.clear();
        if (filtering())
            std::copy_if(order.begin(), order.end(), std::back_inserter(fview), [this](Rec* r) { return matches(r); });
    }

    void placeFirst() {
        const auto& v = view();
        cur = v.empty() ? nullptr : v.front();
        bof = true;
        eof = v.empty();
    }

    // --- pending record ------------------------------------------------------------------
    void checkBrowse() {
        if (!pending()) return;
        if (modified)
            q->post();
        else
            q->cancel();
    }

    const Value& valueAt(int pos) const {
        static const Value null;
        if (pos < 0 || pos >= defs.size()) return null;
        if (pending()) return buffer[size_t(pos)];
        if (cur) return cur->values[size_t(pos)];
        return null;
    }

    void setValueAt(int pos, Value v) {
        const FieldDef& def = defs.at(pos);
        if (!pending())
            fail(QStringLiteral("Cannot write field %1: %2 is not being edited").arg(def.name, label()));
        if (def.type == FieldType::AutoInc)
            fail(QStringLiteral("Field %1 of %2 is assigned automatically and cannot be written").arg(def.name, label()));
        buffer[size_t(pos)] = std::move(v);
        if (!inNewRecord) modified = true;
        emitChanged();
    }

    void clearRecords() {
        order.clear();
        fview.clear();
        records.clear();
        cur = nullptr;
        buffer.clear();
        modified = false;
        toWrite.clear();
        toDelete.clear();
        eof = bof = true;
    }

    // --- file ----------------------------------------------------------------------------
    [[noreturn]] void fileFail(const QString& verb, const QString& path, const QString& reason) const {
        fail(QStringLiteral("Cannot %1 the data set file \"%2\": %3").arg(verb, shownPath(path), reason));
    }
    // As fileFail; a file refused for what it holds is never replaced by a later save.
    [[noreturn]] void refuse(const QString& verb, const QString& path, const FileProblem& p) const {
        if (p.content) rememberRefused(path, p.reason);
        fileFail(verb, path, p.reason);
    }

    void writeAll(Database& db) {
        const int n = int(defs.size());
        db.exec("DROP TABLE IF EXISTS records");
        db.exec("DROP TABLE IF EXISTS fields");
        db.exec("DROP TABLE IF EXISTS meta");
        db.exec("CREATE TABLE meta (key TEXT PRIMARY KEY, value)");
        db.exec("CREATE TABLE fields (pos INTEGER PRIMARY KEY, name TEXT NOT NULL, type INTEGER NOT NULL, "
                "size INTEGER NOT NULL)");
        QStringList cols{QStringLiteral("rk INTEGER PRIMARY KEY")};
        for (int i = 0; i < n; ++i) {
            const Kind k = kindOf(defs[i].type);
            cols << columnName(i) + (k == Kind::Int ? " INTEGER" : k == Kind::Text ? " TEXT" : " BLOB");
        }
        db.exec(("CREATE TABLE records (" + cols.join(QStringLiteral(", ")) + ")").toUtf8().constData());
        db.exec(QByteArray("PRAGMA application_id = " + QByteArray::number(kApplicationId)).constData());
        {
            Statement st(db, "INSERT INTO fields (pos, name, type, size) VALUES (?, ?, ?, ?)");
            for (int i = 0; i < n; ++i) {
                st.bindInt(1, i);
                st.bindText(2, defs[i].name);
                st.bindInt(3, typeCode(defs[i].type));
                st.bindInt(4, defs[i].type == FieldType::String ? defs[i].size : 0);
                st.run();
            }
        }
        Statement ins(db, "INSERT INTO records (rk, " + columnList(n) + ") VALUES (?, " + placeholders(n) + ")");
        for (const Rec* r : order) insertRow(ins, r);
    }

    void insertRow(Statement& ins, const Rec* r) {
        ins.bindInt(1, r->key);
        for (int i = 0; i < defs.size(); ++i) bindValue(ins, i + 2, defs[i], r->values[size_t(i)]);
        ins.run();
    }

    void writeChanges(Database& db) {
        const int n = int(defs.size());
        if (!toDelete.empty()) {
            Statement del(db, "DELETE FROM records WHERE rk = ?");
            for (qint64 k : toDelete) {
                del.bindInt(1, k);
                del.run();
            }
        }
        if (toWrite.empty()) return;
        Statement ins(db, "INSERT INTO records (rk, " + columnList(n) + ") VALUES (?, " + placeholders(n) + ")");
        QStringList sets;
        for (int i = 0; i < n; ++i) sets << columnName(i) + QStringLiteral(" = ?");
        Statement upd(db, "UPDATE records SET " + sets.join(QStringLiteral(", ")).toUtf8() + " WHERE rk = ?");
        for (qint64 k : toWrite) {
            const Rec* r = records.at(k).get();
            if (!r->inFile) {
                insertRow(ins, r);
                continue;
            }
            for (int i = 0; i < n; ++i) bindValue(upd, i + 1, defs[i], r->values[size_t(i)]);
            upd.bindInt(n + 1, k);
            upd.run();
        }
    }

    void writeMeta(Database& db, quint64 newId) {
        Statement st(db, "INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)");
        const auto put = [&](const char* key, qint64 v) {
            st.bindText(1, QString::fromLatin1(key));
            st.bindInt(2, v);
            st.run();
        };
        put("format", kFormatVersion);
        put("next_autoinc", nextAutoInc);
        put("save_id", qint64(newId));
        st.bindText(1, QStringLiteral("index_names"));
        st.bindText(2, indexNames);
        st.run();
    }

    // The connection of the last successful save, kept for the next one while the path still
    // names the same file (a new connection per save costs more than the write itself).
    std::unique_ptr<Database> conn;
    QString connPath;
    FileId connId;

    void writeFile() {
        const QString path = fileName;
        if (path.isEmpty()) fail(QStringLiteral("Cannot save %1: it has no file name").arg(label()));
        const QFileInfo fi(path);
        const bool existed = fi.exists();
        std::unique_ptr<Database> db = std::move(conn);
        std::optional<NewFile> created;
        try {
            if (existed) {
                if (fi.isDir()) throw FileProblem{QStringLiteral("it is a folder, not a file"), false};
                if (const auto reason = refusedBefore(path)) throw FileProblem{*reason};
                const auto writeBits = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
                if (!fi.isWritable() || !(fi.permissions() & writeBits))
                    throw FileProblem{QStringLiteral("the file is read-only"), false};
            } else if (!QFileInfo(fi.absolutePath()).isDir()) {
                throw FileProblem{QStringLiteral("the folder does not exist"), false};
            }
            if (db && !(existed && connPath == path && fileId(path) == connId)) db.reset();
            if (!db && existed) {
                db = openExisting(path);
            } else if (!db) {
                // A new file is written whole under another name and then moved into place; a new
                // owner-only file is 0600 from its first byte.
                const OwnerOnlyCreation mask(ownerOnly);
                created.emplace(path);
                db = std::make_unique<Database>(created->tempPath(),
                                                SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
                db->exec("PRAGMA journal_mode = OFF");  // nobody sees the file before it is complete
                db->exec("PRAGMA synchronous = FULL");
            }
            quint64 newId = 0;
            while (newId == 0 || newId == saveId) newId = QRandomGenerator::global()->generate64() >> 1;
            bool incremental = false;
            db->exec("BEGIN IMMEDIATE");
            try {
                if (existed) {
                    checkOurs(*db);  // reads only: a file that is not ours stays untouched
                    incremental = syncedPath == path && saveId != 0 &&
                                  quint64(metaInt(*db, "save_id").value_or(0)) == saveId;
                    if (!incremental) checkIntact(*db);  // about to replace it: it must be sound
                }
                if (incremental)
                    writeChanges(*db);
                else
                    writeAll(*db);
                writeMeta(*db, newId);
                db->exec("COMMIT");
            } catch (...) {
                sqlite3_exec(db->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
                throw;
            }
            if (created) {
                db.reset();  // the next save opens the file under its own name
                created->publish();
            }
            if (incremental) {
                for (qint64 k : toWrite) records.at(k)->inFile = true;
            } else {
                for (Rec* r : order) r->inFile = true;
            }
            toWrite.clear();
            toDelete.clear();
            changed = false;
            syncedPath = path;
            saveId = newId;
            connId = fileId(path);
            connPath = path;
            conn = std::move(db);
        } catch (const SqliteError& e) {
            db.reset();
            refuse(QStringLiteral("write"), path, FileProblem{reasonFor(e), existed && isContentError(e)});
        } catch (const FileProblem& p) {
            db.reset();
            refuse(QStringLiteral("write"), path, FileProblem{p.reason, existed && p.content});
        }
    }

    // A connection to a file that exists, opened for writing only once the file is known to be ours
    // and set to write no side files that outlive a save.
    static std::unique_ptr<Database> openExisting(const QString& path) {
        checkHeader(path);
        auto db = std::make_unique<Database>(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
        if (db->readOnly()) throw FileProblem{QStringLiteral("the file is read-only"), false};
        db->exec("BEGIN");
        try {
            checkOurs(*db);
            db->exec("COMMIT");
        } catch (...) {
            sqlite3_exec(db->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        // One file with no side files left behind; a save is on disk when it returns.
        db->exec("PRAGMA journal_mode = DELETE");
        db->exec("PRAGMA synchronous = FULL");
        return db;
    }
};

// ---------------------------------------------------------------------------------------------
// Field

const FieldDef& Field::def() const {
    const auto& defs = ds_->d->defs;
    if (pos_ < 0 || pos_ >= defs.size())
        throw DataSetError(QStringLiteral("Field %1 is out of range in %2").arg(pos_).arg(ds_->d->label()).toStdString());
    return defs[pos_];
}

bool Field::isNull() const { return dsimpl::isNull(ds_->d->valueAt(pos_)); }

QVariant Field::value() const { return toVariant(def(), ds_->d->valueAt(pos_)); }

QString Field::asString() const { return toText(def(), ds_->d->valueAt(pos_)); }

qint64 Field::asLargeInt() const {
    const FieldDef& f = def();
    const Value& v = ds_->d->valueAt(pos_);
    if (dsimpl::isNull(v)) return 0;
    if (kindOf(f.type) == Kind::Int && f.type != FieldType::DateTime) return std::get<qint64>(v);
    const Value n = toValue(FieldDef{f.name, FieldType::LargeInt, 0}, toVariant(f, v));
    return dsimpl::isNull(n) ? 0 : std::get<qint64>(n);
}

int Field::asInteger() const { return int(asLargeInt()); }

bool Field::asBoolean() const {
    const FieldDef& f = def();
    const Value& v = ds_->d->valueAt(pos_);
    if (dsimpl::isNull(v)) return false;
    if (kindOf(f.type) == Kind::Int && f.type != FieldType::DateTime) return std::get<qint64>(v) != 0;
    const QString s = toText(f, v).trimmed();
    return !s.isEmpty() && QStringLiteral("YyTt1").contains(s.at(0));
}

QDateTime Field::asDateTime() const {
    const FieldDef& f = def();
    const Value& v = ds_->d->valueAt(pos_);
    if (dsimpl::isNull(v)) return {};
    const Value t = f.type == FieldType::DateTime ? v : toValue(FieldDef{f.name, FieldType::DateTime, 0}, toVariant(f, v));
    return dsimpl::isNull(t) ? QDateTime() : QDateTime::fromMSecsSinceEpoch(std::get<qint64>(t));
}

QByteArray Field::asBytes() const {
    const FieldDef& f = def();
    const Value& v = ds_->d->valueAt(pos_);
    if (const auto* b = std::get_if<QByteArray>(&v)) return *b;
    return toText(f, v).toUtf8();
}

void Field::setValue(const QVariant& v) { ds_->d->setValueAt(pos_, toValue(def(), v)); }

void Field::setAsString(const QString& v) {
    const FieldDef& f = def();
    if (f.type == FieldType::String) return ds_->d->setValueAt(pos_, cutString(v.isNull() ? QStringLiteral("") : v, f.size));
    if (f.type == FieldType::Memo) return ds_->d->setValueAt(pos_, v.isNull() ? QStringLiteral("") : v);
    setValue(QVariant(v));
}

void Field::setAsInteger(int v) { setValue(QVariant(v)); }
void Field::setAsLargeInt(qint64 v) { setValue(QVariant(v)); }
void Field::setAsBoolean(bool v) { setValue(QVariant(v)); }
void Field::setAsDateTime(const QDateTime& v) {
    if (!v.isValid()) return clear();
    setValue(QVariant(v));
}
void Field::setAsBytes(const QByteArray& v) {
    if (def().type == FieldType::Blob) return ds_->d->setValueAt(pos_, v);
    setValue(QVariant(v));
}
void Field::clear() { ds_->d->setValueAt(pos_, Value{}); }

// ---------------------------------------------------------------------------------------------
// ClientDataSet

ClientDataSet::ClientDataSet(const QString& name, QObject* parent) : QObject(parent), d(std::make_unique<Impl>()) {
    d->q = this;
    d->name = name;
    setObjectName(name);
}

// A data set that is still open is dropped without writing: callers close it on their way out.
ClientDataSet::~ClientDataSet() = default;

QString ClientDataSet::name() const { return d->name; }

void ClientDataSet::setFieldDefs(const QList<FieldDef>& defs) {
    if (d->active()) d->fail(QStringLiteral("Cannot change the fields while %1 is open").arg(d->label()));
    QStringList seen;
    for (const FieldDef& f : defs) {
        if (f.name.trimmed().isEmpty()) d->fail(QStringLiteral("A field of %1 has no name").arg(d->label()));
        if (seen.contains(f.name, Qt::CaseInsensitive))
            d->fail(QStringLiteral("Field %1 is defined twice in %2").arg(f.name, d->label()));
        if (f.type == FieldType::String && f.size < 1)
            d->fail(QStringLiteral("String field %1 of %2 needs a size").arg(f.name, d->label()));
        seen << f.name;
    }
    if (defs.size() > kMaxFields) d->fail(QStringLiteral("Too many fields in %1").arg(d->label()));
    d->defs = defs;
    for (FieldDef& f : d->defs)
        if (f.type != FieldType::String) f.size = 0;
}

const QList<FieldDef>& ClientDataSet::fieldDefs() const { return d->defs; }
void ClientDataSet::setFileName(const QString& path) { d->fileName = path; }
QString ClientDataSet::fileName() const { return d->fileName; }

void ClientDataSet::setOwnerOnly(bool ownerOnly) { d->ownerOnly = ownerOnly; }

void ClientDataSet::createDataSet() {
    if (d->active()) d->fail(QStringLiteral("Cannot create %1: it is already open").arg(d->label()));
    if (d->defs.isEmpty()) d->fail(QStringLiteral("Cannot create %1: it has no fields").arg(d->label()));
    d->clearRecords();
    d->nextAutoInc = 1;
    d->nextKey = 1;
    d->syncedPath.clear();
    d->saveId = 0;
    d->changed = false;
    d->state = DataSetState::Browse;
    try {
        d->applyIndex();
        d->applyFilter();
    } catch (...) {
        d->state = DataSetState::Inactive;
        throw;
    }
    d->placeFirst();
    d->emitChanged();
}

void ClientDataSet::open() {
    if (d->active()) return;
    if (d->fileName.isEmpty()) d->fail(QStringLiteral("Cannot open %1: it has no file name").arg(d->label()));
    FileImage img;
    try {
        try {
            img = readImage(d->fileName, false);
        } catch (const SqliteError& e) {
            if (e.code() != SQLITE_READONLY || !QFileInfo::exists(d->fileName + QStringLiteral("-journal"))) throw;
            img = readImage(d->fileName, true);
        }
    } catch (const SqliteError& e) {
        d->refuse(QStringLiteral("open"), d->fileName, FileProblem{reasonFor(e), isContentError(e)});
    } catch (const FileProblem& p) {
        d->refuse(QStringLiteral("open"), d->fileName, p);
    }
    d->clearRecords();
    d->defs = img.defs;
    if (d->indexNames.trimmed().isEmpty()) d->indexNames = img.indexNames;
    qint64 maxKey = 0, maxId = 0;
    QList<int> autoPos;
    for (int i = 0; i < d->defs.size(); ++i)
        if (d->defs[i].type == FieldType::AutoInc) autoPos << i;
    d->order.reserve(img.recs.size());
    d->records.reserve(img.recs.size());
    for (auto& r : img.recs) {
        maxKey = std::max(maxKey, r->key);
        for (int p : autoPos)
            if (const auto* id = std::get_if<qint64>(&r->values[size_t(p)])) maxId = std::max(maxId, *id);
        d->order.push_back(r.get());
        const qint64 key = r->key;
        d->records.emplace(key, std::move(r));
    }
    d->nextKey = maxKey + 1;
    d->nextAutoInc = std::max(img.nextAutoInc, maxId + 1);
    d->syncedPath = d->fileName;
    d->saveId = img.saveId;
    d->changed = false;
    d->state = DataSetState::Browse;
    try {
        d->applyIndex();
        d->applyFilter();
    } catch (...) {
        d->clearRecords();
        d->state = DataSetState::Inactive;
        throw;
    }
    d->placeFirst();
    d->emitChanged();
}

void ClientDataSet::close() {
    if (!d->active()) return;
    std::exception_ptr err;
    const bool write = !d->fileName.isEmpty() && (d->changed || !QFileInfo::exists(d->fileName));
    d->state = DataSetState::Browse;  // a pending record is discarded
    d->buffer.clear();
    d->modified = false;
    if (write) {
        try {
            d->writeFile();
        } catch (...) {
            err = std::current_exception();
        }
    }
    d->clearRecords();
    d->filterResolved.clear();
    d->conn.reset();
    d->state = DataSetState::Inactive;
    d->emitChanged();
    if (err) std::rethrow_exception(err);
}

bool ClientDataSet::active() const { return d->active(); }

void ClientDataSet::saveToFile() {
    d->requireActive();
    d->writeFile();
}

bool ClientDataSet::changedSinceSave() const {
    return d->active() && (d->changed || d->syncedPath.isEmpty() || d->syncedPath != d->fileName);
}

void ClientDataSet::setIndexFieldNames(const QString& names) {
    if (!d->active()) {
        d->indexNames = names;
        return;
    }
    d->checkBrowse();
    if (d->fieldList(names) == d->indexPos) {  // same order: nothing to sort
        d->indexNames = names;
        return;
    }
    const QString old = d->indexNames;
    d->indexNames = names;
    try {
        d->applyIndex();
    } catch (...) {
        d->indexNames = old;
        d->applyIndex();
        throw;
    }
    d->bof = d->eof = d->view().empty();
    d->emitChanged();
}

QString ClientDataSet::indexFieldNames() const { return d->indexNames; }

int ClientDataSet::recordCount() const { return d->active() ? int(d->view().size()) : 0; }
bool ClientDataSet::isEmpty() const { return recordCount() == 0; }

void ClientDataSet::first() {
    d->requireActive();
    d->checkBrowse();
    d->placeFirst();
    d->emitChanged();
}

void ClientDataSet::last() {
    d->requireActive();
    d->checkBrowse();
    const auto& v = d->view();
    d->cur = v.empty() ? nullptr : v.back();
    d->eof = true;
    d->bof = v.empty();
    d->emitChanged();
}

void ClientDataSet::next() { d->step(+1); }

void ClientDataSet::prior() { d->step(-1); }

bool ClientDataSet::eof() const { return d->active() ? d->eof : true; }
bool ClientDataSet::bof() const { return d->active() ? d->bof : true; }

int ClientDataSet::recNo() const {
    if (!d->active() || d->state == DataSetState::Insert || !d->cur) return 0;
    return int(d->lowerBound(d->view(), d->cur)) + 1;
}

bool ClientDataSet::locate(const QString& fields, const QVariantList& values) {
    d->requireActive();
    const std::vector<int> pos = d->fieldList(fields);
    if (pos.empty() || pos.size() != size_t(values.size()))
        d->fail(QStringLiteral("Cannot search %1: %2 fields and %3 values")
                    .arg(d->label())
                    .arg(pos.size())
                    .arg(values.size()));
    d->checkBrowse();

    // The wanted values in the fields' types; a value that cannot be one never matches.
    std::vector<Value> want;
    for (size_t i = 0; i < pos.size(); ++i) {
        const FieldDef& def = d->defs[pos[i]];
        try {
            if (def.type == FieldType::String && values[qsizetype(i)].isValid() && !values[qsizetype(i)].isNull())
                want.push_back(values[qsizetype(i)].toString());  // no cut: a longer text matches nothing
            else if (def.type == FieldType::AutoInc)
                want.push_back(toValue(FieldDef{def.name, FieldType::LargeInt, 0}, values[qsizetype(i)]));
            else
                want.push_back(toValue(def, values[qsizetype(i)]));
        } catch (const DataSetError&) {
            return false;
        }
    }
    const auto& v = d->view();
    Rec* found = nullptr;

    // When the fields are the leading fields of the index, the first match is found by bisection.
    std::vector<int> sortedPos = pos, lead(d->indexPos.begin(), d->indexPos.begin() + qsizetype(std::min(pos.size(), d->indexPos.size())));
    std::sort(sortedPos.begin(), sortedPos.end());
    std::vector<int> sortedLead = lead;
    std::sort(sortedLead.begin(), sortedLead.end());
    if (sortedLead == sortedPos) {
        std::vector<const Value*> key;
        for (int p : lead) key.push_back(&want[size_t(std::find(pos.begin(), pos.end(), p) - pos.begin())]);
        const auto cmp = [&](const Rec* r) {
            for (size_t i = 0; i < lead.size(); ++i)
                if (const int c = compareValues(r->values[size_t(lead[i])], *key[i]); c != 0) return c;
            return 0;
        };
        const auto it = std::partition_point(v.begin(), v.end(), [&](const Rec* r) { return cmp(r) < 0; });
        if (it != v.end() && cmp(*it) == 0) found = *it;
    } else {
        for (Rec* r : v) {
            bool all = true;
            for (size_t i = 0; i < pos.size() && all; ++i)
                all = compareValues(r->values[size_t(pos[i])], want[i]) == 0;
            if (all) {
                found = r;
                break;
            }
        }
    }
    if (!found) return false;
    d->cur = found;
    d->bof = d->eof = false;
    d->emitChanged();
    return true;
}

qint64 ClientDataSet::recordKey() const {
    if (!d->active() || d->state == DataSetState::Insert || !d->cur) return 0;
    return d->cur->key;
}

qint64 ClientDataSet::keyAt(int row) const {
    if (!d->active() || row < 0 || size_t(row) >= d->view().size()) return 0;
    return d->view()[size_t(row)]->key;
}

QString ClientDataSet::textAt(int row, int pos) const {
    if (!d->active() || row < 0 || size_t(row) >= d->view().size() || pos < 0 || pos >= d->defs.size()) return {};
    const Rec* r = d->view()[size_t(row)];
    const bool editing = d->state == DataSetState::Edit && r == d->cur;
    return toText(d->defs[pos], editing ? d->buffer[size_t(pos)] : r->values[size_t(pos)]);
}

bool ClientDataSet::gotoRecordKey(qint64 key) {
    d->requireActive();
    d->checkBrowse();
    const auto it = d->records.find(key);
    if (it == d->records.end() || !d->visible(it->second.get())) return false;
    d->cur = it->second.get();
    d->bof = d->eof = false;
    d->emitChanged();
    return true;
}

void ClientDataSet::setFilter(const QString& text) {
    const QList<FilterCondition> conds = parseFilter(text);
    if (!d->active()) {
        d->filterText = text;
        d->filterConds = conds;
        return;
    }
    d->checkBrowse();
    const QString oldText = d->filterText;
    const QList<FilterCondition> oldConds = d->filterConds;
    d->filterText = text;
    d->filterConds = conds;
    try {
        d->applyFilter();
    } catch (...) {
        d->filterText = oldText;
        d->filterConds = oldConds;
        d->applyFilter();
        throw;
    }
    d->placeFirst();
    d->emitChanged();
}

QString ClientDataSet::filter() const { return d->filterText; }

void ClientDataSet::setFiltered(bool on) {
    if (!d->active()) {
        d->filtered = on;
        return;
    }
    if (d->filtered == on) return;
    d->checkBrowse();
    d->filtered = on;
    try {
        d->applyFilter();
    } catch (...) {
        d->filtered = !on;
        d->applyFilter();
        throw;
    }
    d->placeFirst();
    d->emitChanged();
}

bool ClientDataSet::filtered() const { return d->filtered; }

DataSetState ClientDataSet::state() const { return d->state; }

void ClientDataSet::append() {
    d->requireActive();
    d->checkBrowse();
    d->state = DataSetState::Insert;
    d->buffer.assign(size_t(d->defs.size()), Value{});
    d->modified = false;
    d->bof = d->eof = false;
    d->inNewRecord = true;
    try {
        if (onNewRecord) onNewRecord(*this);
    } catch (...) {
        d->inNewRecord = false;
        cancel();
        throw;
    }
    d->inNewRecord = false;
    d->modified = false;
    d->emitChanged();
}

void ClientDataSet::edit() {
    d->requireActive();
    if (d->pending()) return;
    if (!d->cur) return append();
    d->state = DataSetState::Edit;
    d->buffer = d->cur->values;
    d->modified = false;
    d->emitChanged();
}

void ClientDataSet::post() {
    d->requireActive();
    if (!d->pending()) return;
    if (beforePost) {
        beforePost(*this);
        if (!d->pending()) return;  // the handler cancelled or posted itself
    }
    if (d->state == DataSetState::Insert) {
        const bool hasAuto = std::any_of(d->defs.begin(), d->defs.end(),
                                         [](const FieldDef& f) { return f.type == FieldType::AutoInc; });
        if (hasAuto && d->nextAutoInc > std::numeric_limits<qint32>::max())
            d->fail(QStringLiteral("Cannot post to %1: its record numbers are used up").arg(d->label()));
        auto rec = std::make_unique<Rec>();
        rec->key = d->nextKey;
        rec->values = std::move(d->buffer);
        for (int i = 0; i < d->defs.size(); ++i)
            if (d->defs[i].type == FieldType::AutoInc) rec->values[size_t(i)] = d->nextAutoInc;
        if (hasAuto) ++d->nextAutoInc;
        ++d->nextKey;
        Rec* r = rec.get();
        d->records.emplace(r->key, std::move(rec));
        d->insertSorted(r);
        d->toWrite.insert(r->key);
        d->changed = true;
        d->cur = d->visibleAt(r);
    } else {
        Rec* r = d->cur;
        bool same = r->values.size() == d->buffer.size();
        for (size_t i = 0; same && i < d->buffer.size(); ++i)
            same = d->buffer[i].index() == r->values[i].index() && compareValues(d->buffer[i], r->values[i]) == 0;
        if (!same) {
            d->removeSorted(r);
            r->values = std::move(d->buffer);
            d->insertSorted(r);
            d->toWrite.insert(r->key);
            d->changed = true;
        }
        d->cur = d->visibleAt(r);
    }
    d->state = DataSetState::Browse;
    d->buffer.clear();
    d->modified = false;
    d->bof = d->eof = d->cur == nullptr;
    d->emitChanged();
}

void ClientDataSet::cancel() {
    if (!d->pending()) return;
    const bool wasInsert = d->state == DataSetState::Insert;
    d->state = DataSetState::Browse;
    d->buffer.clear();
    d->modified = false;
    if (wasInsert) {
        // append() went past the last record; cancelling lands there.
        const auto& v = d->view();
        d->cur = v.empty() ? nullptr : v.back();
        d->bof = d->eof = v.empty();
    }
    d->emitChanged();
}

void ClientDataSet::deleteRecord() {
    d->requireActive();
    if (d->state == DataSetState::Insert) return cancel();
    if (d->state == DataSetState::Edit) {
        d->state = DataSetState::Browse;
        d->buffer.clear();
        d->modified = false;
    }
    if (!d->cur) d->fail(QStringLiteral("Cannot delete: %1 is empty").arg(d->label()));
    Rec* r = d->cur;
    const size_t i = d->lowerBound(d->view(), r);
    d->removeSorted(r);
    if (r->inFile) d->toDelete.push_back(r->key);
    d->toWrite.erase(r->key);
    d->records.erase(r->key);
    d->changed = true;
    const auto& v = d->view();
    d->cur = i < v.size() ? v[i] : (v.empty() ? nullptr : v.back());
    d->bof = d->eof = v.empty();
    d->emitChanged();
}

void ClientDataSet::emptyDataSet() {
    d->requireActive();
    d->state = DataSetState::Browse;
    for (const auto& [key, rec] : d->records)
        if (rec->inFile) d->toDelete.push_back(key);
    if (!d->records.empty()) d->changed = true;
    d->order.clear();
    d->fview.clear();
    d->records.clear();
    d->toWrite.clear();
    d->buffer.clear();
    d->modified = false;
    d->cur = nullptr;
    d->bof = d->eof = true;
    d->emitChanged();
}

bool ClientDataSet::modified() const { return d->pending() && d->modified; }

int ClientDataSet::fieldCount() const { return int(d->defs.size()); }

Field ClientDataSet::fields(int pos) {
    if (pos < 0 || pos >= d->defs.size())
        d->fail(QStringLiteral("Field number %1 is out of range in %2 (it has %3 fields)")
                    .arg(pos)
                    .arg(d->label())
                    .arg(d->defs.size()));
    return Field(this, pos);
}

Field ClientDataSet::fieldByName(const QString& name) { return Field(this, d->requireField(name)); }

int ClientDataSet::fieldIndex(const QString& name) const { return d->fieldIndex(name.trimmed()); }

}  // namespace quillon
