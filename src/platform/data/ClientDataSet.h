#pragma once
// An in-memory table with one cursor, kept in a SQLite file: the data sets of the program's own
// files (history, options, mail) and of the sibling programs' files.
//
// Rules callers rely on:
//  - fields by position and by name; string(n) is cut to n characters when written; null is not empty;
//  - auto-increment values are assigned on post and never reused, also across runs (the next value
//    is kept in the file);
//  - records are read in the order of IndexFieldNames ("A;B"): ordinal, case-sensitive, nulls first,
//    ties in insertion order; a posted record takes its place in that order and stays current;
//  - moving the cursor (first/last/next/prior/locate/gotoRecordKey), appending, changing the index or
//    the filter posts a modified pending record and cancels an unmodified one; close() discards it;
//  - locate() finds the first match in index order and leaves the cursor where it was when nothing
//    matches;
//  - a filter of the form  [F] = 'x' AND [G] = 'y'  (parsed here, never turned into SQL) hides the
//    records that do not match while filtered() is true;
//  - saveToFile() writes in one transaction only what changed since the file was read or last written;
//    close() writes only when the data changed or the file is missing, and leaves the file untouched
//    otherwise;
//  - a damaged file, a file that is not one of ours, a missing folder or a read-only file gives a
//    DataSetError whose text names the file and the reason; such a file is never overwritten, nor
//    written to before it is known to be ours, and a file refused for its content once is not
//    replaced by any later save of this run while it is the same file;
//  - a new file is written under a temporary name and moved into place once complete: after a
//    crash the file is either missing or whole;
//  - field names (fieldByName, index, locate, filter) match regardless of case, an exact match first;
//  - a filter compares the field's text, so  [F] = ''  also matches a null F;
//  - destroying a data set that is still open writes nothing: close() it on the way out.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <stdexcept>

namespace quillon {

class DataSetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class FieldType {
    AutoInc,   // 32-bit integer assigned on post, read-only for callers
    String,    // text of at most `size` characters
    Memo,      // text of any length
    Boolean,
    DateTime,
    Blob,      // bytes of any length
    Integer,   // 32-bit
    LargeInt,  // 64-bit
};

struct FieldDef {
    QString name;
    FieldType type = FieldType::String;
    int size = 0;  // String only
};

enum class DataSetState { Inactive, Browse, Edit, Insert };

class ClientDataSet;

// `value` as a quoted text of a filter: in apostrophes, an apostrophe inside doubled, so that
//   "[Name] = " + filterQuoted(name)
// matches exactly `name`, whatever it holds.
QString filterQuoted(const QString& value);

// A handle to one field of the current record. Reading a field of an empty data set, or of no
// record, gives null (empty string, 0, false, invalid date, empty bytes), never an error.
// Writing requires the data set to be in Edit or Insert state (else DataSetError), except AutoInc,
// which callers never write.
class Field {
public:
    Field(ClientDataSet* ds, int pos) : ds_(ds), pos_(pos) {}

    int position() const { return pos_; }
    const FieldDef& def() const;
    QString name() const { return def().name; }

    bool isNull() const;
    QVariant value() const;  // null QVariant when null
    QString asString() const;
    int asInteger() const;
    qint64 asLargeInt() const;
    bool asBoolean() const;
    QDateTime asDateTime() const;
    QByteArray asBytes() const;

    void setValue(const QVariant& v);  // converts to the field's type; a null QVariant clears
    void setAsString(const QString& v);  // String: cut to the field's size
    void setAsInteger(int v);
    void setAsLargeInt(qint64 v);
    void setAsBoolean(bool v);
    void setAsDateTime(const QDateTime& v);
    void setAsBytes(const QByteArray& v);
    void clear();  // makes it null

private:
    ClientDataSet* ds_;
    int pos_;
};

class ClientDataSet : public QObject {
    Q_OBJECT
public:
    explicit ClientDataSet(const QString& name = {}, QObject* parent = nullptr);
    ~ClientDataSet() override;

    QString name() const;  // used in error texts when no file is bound

    // --- definition and file --------------------------------------------------------------
    void setFieldDefs(const QList<FieldDef>& defs);  // only while inactive
    const QList<FieldDef>& fieldDefs() const;
    void setFileName(const QString& path);
    QString fileName() const;
    // Files that can hold a secret (or a reference to one): a file this data set creates is
    // readable and writable by its owner only (0600) from the start.
    void setOwnerOnly(bool ownerOnly);

    // Opens empty with the field definitions; writes no file.
    void createDataSet();
    // Reads fileName() (its own field definitions replace ours). Throws DataSetError.
    void open();
    // Discards a pending record, writes the file when the data changed since it was read or last
    // written or when the file does not exist, and makes the data set inactive. Throws DataSetError
    // when the write fails (the data set is closed all the same).
    void close();
    bool active() const;
    // Writes the posted records to fileName() (a pending record stays pending and is not written).
    void saveToFile();
    // True when posted data differ from what the file holds (or the file was never written).
    bool changedSinceSave() const;

    // --- order, navigation ------------------------------------------------------------------
    void setIndexFieldNames(const QString& names);  // "A;B"; empty = insertion order
    QString indexFieldNames() const;

    int recordCount() const;  // records visible under the filter; a pending insert not counted
    bool isEmpty() const;
    void first();
    void last();
    void next();   // on the last record: stays there and eof() becomes true
    void prior();  // on the first record: stays there and bof() becomes true
    bool eof() const;
    bool bof() const;
    int recNo() const;  // 1-based position in the visible order; 0 when there is no record
    // "A;B" with one value per field. Field types decide the comparison: text exact and
    // case-sensitive, numbers by value, a null QVariant matches a null field.
    bool locate(const QString& fields, const QVariantList& values);
    bool locate(const QString& field, const QVariant& value) { return locate(field, QVariantList{value}); }

    // A stable identity of the current record for this run (not stored); 0 when there is none.
    qint64 recordKey() const;
    // The visible records read without moving the cursor (for list and grid views): `row` is
    // 0-based in the visible order; the current record shows its pending values while it is being
    // edited. Empty text and key 0 for a row or field that does not exist.
    QString textAt(int row, int pos) const;
    qint64 keyAt(int row) const;
    bool gotoRecordKey(qint64 key);

    // --- filter -----------------------------------------------------------------------------
    void setFilter(const QString& text);  // throws DataSetError on a filter it cannot read
    QString filter() const;
    void setFiltered(bool on);
    bool filtered() const;

    // --- editing ----------------------------------------------------------------------------
    DataSetState state() const;
    void append();  // new empty record, state Insert; runs onNewRecord (its writes do not count as a change)
    void edit();    // no-op while editing or inserting; on an empty data set it appends
    void post();    // runs beforePost (which may throw to stop the post); no-op in Browse
    void cancel();
    void deleteRecord();  // in Insert it cancels; else removes the current record, cursor to the next
                          // (or the previous at the end); on an empty data set it throws
    void emptyDataSet();  // removes every record
    bool modified() const;  // the pending record was written since append()/edit()

    int fieldCount() const;
    Field fields(int pos);  // throws DataSetError when out of range
    Field fieldByName(const QString& name);  // throws DataSetError naming the field when unknown
    int fieldIndex(const QString& name) const;  // -1 when unknown

    std::function<void(ClientDataSet&)> beforePost;
    std::function<void(ClientDataSet&)> onNewRecord;

signals:
    // The current record moved, or a field of it changed, or the data set opened or closed.
    void recordChanged();

private:
    friend class Field;
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace quillon
