// ClientDataSet and its files: round trips, what is written when, and files that are refused.
#include "platform/data/ClientDataSet.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace quillon;

namespace {

QList<FieldDef> allTypes() {
    return {{"ID", FieldType::AutoInc},    {"Name", FieldType::String, 10}, {"Note", FieldType::Memo},
            {"Flag", FieldType::Boolean},  {"When", FieldType::DateTime},   {"Pic", FieldType::Blob},
            {"Count", FieldType::Integer}, {"Big", FieldType::LargeInt}};
}

// Writes a data set file of `rows` records named n0, n1, ... through the engine.
void makeFile(const QString& path, int rows) {
    ClientDataSet ds("Maker");
    ds.setFieldDefs(allTypes());
    ds.setFileName(path);
    ds.createDataSet();
    for (int i = 0; i < rows; ++i) {
        ds.append();
        ds.fieldByName("Name").setAsString(QStringLiteral("n%1").arg(i));
        ds.fieldByName("Note").setAsString(QString(200, QChar(u'a' + i % 26)));
        ds.fieldByName("Count").setAsInteger(i);
        ds.post();
    }
    ds.close();
}

QStringList names(ClientDataSet& ds) {
    QStringList out;
    for (ds.first(); !ds.eof(); ds.next()) out << ds.fieldByName("Name").asString();
    return out;
}

// The file's bytes and modification time; the time is first set far in the past, so any write shows.
struct Snapshot {
    explicit Snapshot(const QString& p) : path(p) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        f.setFileTime(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)), QFileDevice::FileModificationTime);
        f.close();
        bytes = test::readFile(path);
        mtime = QFileInfo(path).lastModified();
    }
    void expectUnchanged() const {
        EXPECT_EQ(test::readFile(path), bytes) << path.toStdString();
        EXPECT_EQ(QFileInfo(path).lastModified(), mtime) << path.toStdString();
    }
    QString path;
    QByteArray bytes;
    QDateTime mtime;
};

// Direct access to a file, as another program would have it.
struct RawDb {
    explicit RawDb(const QString& path) { sqlite3_open(path.toUtf8().constData(), &db); }
    ~RawDb() { sqlite3_close(db); }
    void exec(const char* sql) { ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db); }
    QString text(const char* sql, qint64 param) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        sqlite3_bind_int64(st, 1, param);
        QString out;
        if (sqlite3_step(st) == SQLITE_ROW) out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return out;
    }
    sqlite3* db = nullptr;
};

void expectErrorNaming(const std::function<void()>& f, const QString& path, const char* reason) {
    try {
        f();
        ADD_FAILURE() << "no error for " << path.toStdString();
    } catch (const DataSetError& e) {
        const QString text = QString::fromUtf8(e.what());
        EXPECT_TRUE(text.contains(QFileInfo(path).absoluteFilePath())) << e.what();
        EXPECT_TRUE(text.contains(QLatin1String(reason))) << e.what() << " / expected: " << reason;
    }
}

TEST(DataSetFile, EveryFieldTypeRoundTrips) {
    test::TempFolder tmp;
    const QString path = tmp.file("All.cds");
    const QDateTime when(QDate(2023, 7, 14), QTime(13, 45, 10, 123));
    const QByteArray pic("\x89PNG\0\x01\xff\xfe", 8);
    const QString longText = QString(100000, u'x') + QStringLiteral("\u00e9\u4e2d\U0001F600");
    {
        ClientDataSet ds("Writer");
        ds.setFieldDefs(allTypes());
        ds.setFileName(path);
        ds.setIndexFieldNames("Name");
        ds.createDataSet();
        ds.append();
        ds.fieldByName("Name").setAsString(QStringLiteral("Zo\u00eb"));
        ds.fieldByName("Note").setAsString(longText);
        ds.fieldByName("Flag").setAsBoolean(true);
        ds.fieldByName("When").setAsDateTime(when);
        ds.fieldByName("Pic").setAsBytes(pic);
        ds.fieldByName("Count").setAsInteger(-7);
        ds.fieldByName("Big").setAsLargeInt(4294309340LL);
        ds.post();
        ds.append();  // null everywhere but an empty name and an empty blob
        ds.fieldByName("Name").setAsString("");
        ds.fieldByName("Pic").setAsBytes(QByteArray(""));
        ds.fieldByName("Flag").setAsBoolean(false);
        ds.post();
        ds.saveToFile();
        EXPECT_FALSE(ds.changedSinceSave());
        ds.close();
    }
    ClientDataSet ds("Reader");
    ds.setFileName(path);
    ds.open();
    ASSERT_EQ(ds.fieldDefs().size(), allTypes().size());
    for (int i = 0; i < ds.fieldCount(); ++i) {
        EXPECT_EQ(ds.fieldDefs()[i].name, allTypes()[i].name);
        EXPECT_EQ(ds.fieldDefs()[i].type, allTypes()[i].type);
        EXPECT_EQ(ds.fieldDefs()[i].size, allTypes()[i].size);
    }
    EXPECT_EQ(ds.indexFieldNames(), "Name");
    ASSERT_EQ(ds.recordCount(), 2);
    ds.first();  // the empty name sorts first
    EXPECT_FALSE(ds.fieldByName("Name").isNull());
    EXPECT_EQ(ds.fieldByName("Name").asString(), "");
    EXPECT_FALSE(ds.fieldByName("Pic").isNull());
    EXPECT_TRUE(ds.fieldByName("Pic").asBytes().isEmpty());
    EXPECT_FALSE(ds.fieldByName("Flag").asBoolean());
    EXPECT_FALSE(ds.fieldByName("Flag").isNull());
    for (const char* f : {"Note", "When", "Count", "Big"}) EXPECT_TRUE(ds.fieldByName(f).isNull()) << f;
    EXPECT_EQ(ds.fieldByName("ID").asInteger(), 2);
    ds.next();
    EXPECT_EQ(ds.fieldByName("ID").asInteger(), 1);
    EXPECT_EQ(ds.fieldByName("Name").asString(), QStringLiteral("Zo\u00eb"));
    EXPECT_EQ(ds.fieldByName("Note").asString(), longText);
    EXPECT_TRUE(ds.fieldByName("Flag").asBoolean());
    EXPECT_EQ(ds.fieldByName("When").asDateTime(), when);
    EXPECT_EQ(ds.fieldByName("Pic").asBytes(), pic);
    EXPECT_EQ(ds.fieldByName("Count").asInteger(), -7);
    EXPECT_EQ(ds.fieldByName("Big").asLargeInt(), 4294309340LL);
    EXPECT_TRUE(ds.locate("Big", QVariant(4294309340LL)));
}

TEST(DataSetFile, IdsAreNeverReusedAcrossSaveAndReopen) {
    test::TempFolder tmp;
    const QString path = tmp.file("Ids.cds");
    makeFile(path, 3);
    ClientDataSet ds("Ids");
    ds.setFileName(path);
    ds.open();
    ds.last();
    ds.deleteRecord();  // ID 3
    ds.close();
    ds.open();
    EXPECT_EQ(ds.recordCount(), 2);
    ds.emptyDataSet();
    ds.saveToFile();
    ds.close();
    ds.open();
    EXPECT_TRUE(ds.isEmpty());
    ds.append();
    ds.post();
    EXPECT_EQ(ds.fieldByName("ID").asInteger(), 4);
}

TEST(DataSetFile, NothingChangedLeavesTheFileUntouched) {
    test::TempFolder tmp;
    const QString path = tmp.file("Same.cds");
    makeFile(path, 5);
    const Snapshot before(path);
    ClientDataSet ds("Same");
    ds.setFileName(path);
    ds.open();
    ds.setIndexFieldNames("Count");
    ds.last();
    ds.prior();
    EXPECT_TRUE(ds.locate("Name", QVariant("n1")));
    ds.setFilter("[Name] = 'n2'");
    ds.setFiltered(true);
    ds.setFiltered(false);
    ds.edit();
    ds.fieldByName("Name").setAsString("other");
    ds.cancel();
    const QString same = ds.fieldByName("Name").asString();
    ds.edit();
    ds.fieldByName("Name").setAsString(same);  // the same value again
    ds.post();
    ds.append();
    ds.cancel();
    EXPECT_FALSE(ds.changedSinceSave());
    ds.append();
    ds.fieldByName("Name").setAsString("pending");  // discarded by close
    ds.close();
    before.expectUnchanged();
    ds.open();
    EXPECT_EQ(ds.recordCount(), 5);
}

TEST(DataSetFile, CreateWritesNothingAndCloseWritesAMissingFile) {
    test::TempFolder tmp;
    const QString path = tmp.file("New.cds");
    ClientDataSet ds("New");
    ds.setFieldDefs(allTypes());
    ds.setFileName(path);
    ds.createDataSet();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(ds.changedSinceSave());
    ds.close();
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_FALSE(QFile::exists(path + "-journal"));
    ds.setFieldDefs({});
    ds.open();
    EXPECT_TRUE(ds.isEmpty());
    EXPECT_EQ(ds.fieldCount(), allTypes().size());
    // Once the file exists, an unchanged close does not write it again.
    ds.close();
    const Snapshot before(path);
    ds.open();
    ds.close();
    before.expectUnchanged();
}

TEST(DataSetFile, CloseWritesDeletionsButNotThePendingRecord) {
    test::TempFolder tmp;
    const QString path = tmp.file("Del.cds");
    makeFile(path, 4);
    ClientDataSet ds("Del");
    ds.setFileName(path);
    ds.open();
    ASSERT_TRUE(ds.locate("Name", QVariant("n1")));
    ds.deleteRecord();
    ds.edit();
    ds.fieldByName("Name").setAsString("edited");
    ds.close();
    ds.open();
    EXPECT_EQ(names(ds), (QStringList{"n0", "n2", "n3"}));
}

TEST(DataSetFile, SaveWritesOnlyWhatChanged) {
    test::TempFolder tmp;
    const QString path = tmp.file("Big.cds");
    makeFile(path, 2000);
    ClientDataSet ds("Big");
    ds.setFileName(path);
    ds.open();
    // Another program touches row 5 behind our back; our saves must not rewrite rows they did not change.
    RawDb raw(path);
    raw.exec("UPDATE records SET c1 = 'outside' WHERE rk = 5");
    const qint64 sizeBefore = QFileInfo(path).size();
    ds.append();
    ds.fieldByName("Name").setAsString("added");
    ds.post();
    ds.saveToFile();
    EXPECT_LT(QFileInfo(path).size() - sizeBefore, 16 * 1024);
    EXPECT_EQ(raw.text("SELECT c1 FROM records WHERE rk = ?", 5), "outside");
    EXPECT_EQ(raw.text("SELECT count(*) FROM records WHERE rk > ?", 0), "2001");
    EXPECT_EQ(raw.text("SELECT c1 FROM records WHERE c6 IS NULL AND rk > ?", 0), "added");

    ASSERT_TRUE(ds.locate("Name", QVariant("n9")));
    ds.edit();
    ds.fieldByName("Name").setAsString("nine");
    ds.post();
    ASSERT_TRUE(ds.locate("Name", QVariant("n10")));
    ds.deleteRecord();
    ds.edit();
    ds.fieldByName("Name").setAsString("pending");  // stays pending, not written
    ds.saveToFile();
    EXPECT_EQ(ds.state(), DataSetState::Edit);
    EXPECT_EQ(raw.text("SELECT c1 FROM records WHERE rk = ?", 10), "nine");
    EXPECT_EQ(raw.text("SELECT count(*) FROM records WHERE rk = ?", 11), "0");
    EXPECT_EQ(raw.text("SELECT c1 FROM records WHERE rk = ?", 12), "n11");
    EXPECT_EQ(raw.text("SELECT c1 FROM records WHERE rk = ?", 5), "outside");
    EXPECT_EQ(raw.text("SELECT count(*) FROM records WHERE rk > ?", 0), "2000");
}

TEST(DataSetFile, SavingOverAFileWrittenElsewhereReplacesIt) {
    test::TempFolder tmp;
    const QString path = tmp.file("Two.cds");
    makeFile(path, 3);
    ClientDataSet a("A"), b("B");
    a.setFileName(path);
    b.setFileName(path);
    a.open();
    b.open();
    b.append();
    b.fieldByName("Name").setAsString("fromB");
    b.post();
    b.saveToFile();
    a.append();
    a.fieldByName("Name").setAsString("fromA");
    a.post();
    a.saveToFile();  // a did not write the file as it is now: it writes all it holds
    b.close();
    a.close();
    ClientDataSet c("C");
    c.setFileName(path);
    c.open();
    EXPECT_EQ(names(c), (QStringList{"n0", "n1", "n2", "fromA"}));

    // A file removed or replaced between two saves is written whole again.
    c.saveToFile();
    QFile::remove(path);
    c.append();
    c.fieldByName("Name").setAsString("again");
    c.post();
    c.saveToFile();
    const QString other = tmp.file("other.cds");
    makeFile(other, 1);
    QFile::remove(path);
    QFile::rename(other, path);
    c.append();
    c.post();
    c.close();
    c.open();
    EXPECT_EQ(names(c), (QStringList{"n0", "n1", "n2", "fromA", "again", ""}));
}

QByteArray sqliteFile(const QString& path, const char* sql) {
    {
        RawDb raw(path);
        raw.exec(sql);
    }
    QByteArray bytes = test::readFile(path);
    QFile::remove(path);
    return bytes;
}

TEST(DataSetFile, DamagedAndForeignFilesAreRefusedAndLeftAlone) {
    test::TempFolder tmp;
    const QString valid = tmp.file("valid.cds");
    makeFile(valid, 400);
    const QByteArray validBytes = test::readFile(valid);
    QByteArray garbage(8192, '\0');
    for (int i = 0; i < garbage.size(); ++i) garbage[i] = char((i * 7919 + 13) % 251);
    {
        const QString p = tmp.file("newer.cds");
        QFile::copy(valid, p);
        RawDb raw(p);
        raw.exec("UPDATE meta SET value = 99 WHERE key = 'format'");
    }
    {
        const QString p = tmp.file("badfield.cds");
        QFile::copy(valid, p);
        RawDb raw(p);
        raw.exec("UPDATE fields SET type = 99 WHERE pos = 1");
    }

    struct Case {
        const char* name;
        QByteArray bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"garbage", garbage, "not a data set file"},
        {"text", QByteArray("ID;Name\n1;hello\n"), "not a data set file"},
        {"empty", QByteArray(), "not a data set file of this program"},
        {"truncated", validBytes.left(validBytes.size() / 2), "damaged"},
        {"header only", validBytes.left(100), "damaged"},
        {"alien", sqliteFile(tmp.file("alien.db"), "CREATE TABLE records (rk INTEGER, c0); INSERT INTO records VALUES (1, 2)"),
         "not a data set file of this program"},
        {"newer", test::readFile(tmp.file("newer.cds")), "newer version"},
        // Another program's file in write-ahead-log mode: changing its journal mode would rewrite it.
        {"foreign wal",
         sqliteFile(tmp.file("wal.db"), "PRAGMA journal_mode = WAL; CREATE TABLE t (x); INSERT INTO t VALUES (1)"),
         "not a data set file of this program"},
        // Ours by its marker and sound to SQLite, but not readable as a data set: refused at open, so
        // no save may replace it either.
        {"bad field", test::readFile(tmp.file("badfield.cds")), "bad field definition"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = tmp.write(QStringLiteral("bad-%1.cds").arg(QString::fromLatin1(c.name)), c.bytes);
        const Snapshot before(path);
        ClientDataSet ds("Bad");
        ds.setFileName(path);
        expectErrorNaming([&] { ds.open(); }, path, c.reason);
        EXPECT_FALSE(ds.active());
        // Nor will a data set write over it.
        ds.setFieldDefs(allTypes());
        ds.createDataSet();
        ds.append();
        ds.post();
        expectErrorNaming([&] { ds.saveToFile(); }, path, "");
        EXPECT_EQ(ds.recordCount(), 1);
        expectErrorNaming([&] { ds.close(); }, path, "");
        EXPECT_FALSE(ds.active());
        before.expectUnchanged();
        for (const char* side : {"-journal", "-wal", "-shm"}) EXPECT_FALSE(QFile::exists(path + side)) << side;
    }
}

// The refusal belongs to the file: one put in its place is read and saved as usual.
TEST(DataSetFile, AFileReplacedAfterItWasRefusedIsUsedAgain) {
    test::TempFolder tmp;
    const QString path = tmp.write("swap.cds", "not a data set");
    ClientDataSet ds("Swap");
    ds.setFileName(path);
    expectErrorNaming([&] { ds.open(); }, path, "not a data set file");
    QFile::remove(path);
    makeFile(path, 3);
    ds.open();
    ds.append();
    ds.post();
    ds.close();
    ds.open();
    EXPECT_EQ(ds.recordCount(), 4);
    ds.close();
}

TEST(DataSetFile, MissingFilesAndFolders) {
    test::TempFolder tmp;
    ClientDataSet ds("Missing");
    ds.setFileName(tmp.file("none.cds"));
    expectErrorNaming([&] { ds.open(); }, tmp.file("none.cds"), "the file does not exist");
    ds.setFileName(tmp.file("nofolder/none.cds"));
    expectErrorNaming([&] { ds.open(); }, tmp.file("nofolder/none.cds"), "the folder does not exist");

    ds.setFieldDefs(allTypes());
    ds.createDataSet();
    ds.append();
    ds.post();
    expectErrorNaming([&] { ds.saveToFile(); }, tmp.file("nofolder/none.cds"), "the folder does not exist");
    EXPECT_TRUE(ds.active());
    EXPECT_EQ(ds.recordCount(), 1);
    EXPECT_FALSE(QFileInfo::exists(tmp.file("nofolder")));
    expectErrorNaming([&] { ds.close(); }, tmp.file("nofolder/none.cds"), "the folder does not exist");
    EXPECT_FALSE(ds.active());
}

TEST(DataSetFile, ReadOnlyFileIsNotWritten) {
    test::TempFolder tmp;
    const QString path = tmp.file("ro.cds");
    makeFile(path, 2);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    const Snapshot before(path);
    ClientDataSet ds("RO");
    ds.setFileName(path);
    ds.open();  // reading is fine
    ds.append();
    ds.fieldByName("Name").setAsString("more");
    ds.post();
    expectErrorNaming([&] { ds.saveToFile(); }, path, "read-only");
    EXPECT_EQ(ds.recordCount(), 3);
    EXPECT_TRUE(ds.changedSinceSave());
    expectErrorNaming([&] { ds.close(); }, path, "read-only");
    before.expectUnchanged();
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

}  // namespace

namespace {

// A save cut off half-way (the writer died) leaves a journal beside the file; the next open rolls
// the file back to its last complete save.
TEST(DataSetFile, AnInterruptedSaveIsRolledBackOnOpen) {
    test::TempFolder tmp;
    const QString path = tmp.file("Crash.cds");
    makeFile(path, 300);
    const QByteArray saved = test::readFile(path);
    const pid_t child = fork();
    if (child == 0) {
        sqlite3* db = nullptr;
        sqlite3_open(path.toUtf8().constData(), &db);
        sqlite3_exec(db, "PRAGMA cache_size = 2; BEGIN; UPDATE records SET c2 = 'half-written'", nullptr, nullptr,
                     nullptr);
        _exit(0);  // no commit, no rollback
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(QFile::exists(path + "-journal"));
    ASSERT_NE(test::readFile(path), saved);

    ClientDataSet ds("Crash");
    ds.setFileName(path);
    ds.open();
    EXPECT_EQ(ds.recordCount(), 300);
    EXPECT_FALSE(ds.locate("Note", QVariant("half-written")));
    ds.close();
    EXPECT_EQ(test::readFile(path), saved);
    EXPECT_FALSE(QFile::exists(path + "-journal"));
}

}  // namespace

namespace {

// A first save killed at any moment leaves either no file or a whole one: never an empty or partial
// file that every later start refuses. The kills are spread over several times what one creation took (a busy machine is slower).
TEST(DataSetFile, AKillDuringTheFirstSaveLeavesNoFileOrAWholeOne) {
    constexpr int kRows = 3000, kTries = 60;
    test::TempFolder tmp;
    QElapsedTimer clock;
    clock.start();
    makeFile(tmp.file("timing.cds"), kRows);
    const qint64 oneCreationUs = qMax<qint64>(clock.nsecsElapsed() / 1000, 1000);

    int whole = 0;
    QStringList missing;
    for (int i = 0; i < kTries; ++i) {
        const QString path = tmp.file(QStringLiteral("k%1.cds").arg(i));
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            makeFile(path, kRows);
            _exit(0);
        }
        usleep(useconds_t(oneCreationUs * 6 * i / kTries));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        if (!QFileInfo::exists(path)) {
            missing << path;
            continue;
        }
        ClientDataSet ds("Killed");
        ds.setFileName(path);
        EXPECT_NO_THROW(ds.open()) << "try " << i;
        EXPECT_EQ(ds.recordCount(), kRows) << "try " << i;
        ds.close();
        ++whole;
    }
    EXPECT_EQ(whole + missing.size(), kTries);
    EXPECT_GT(whole, 0) << "no creation finished: the kills came too early to test anything";
    EXPECT_GT(missing.size(), 0) << "no creation was cut off";
    // A later creation of the same file clears what the killed ones left behind.
    for (const QString& path : missing) makeFile(path, 1);
    EXPECT_EQ(QDir(tmp.path()).entryList({"*.new"}, QDir::Files | QDir::Hidden), QStringList{});
}

}  // namespace
