#pragma once
// Shows fields of a record source's current record in labels and line edits, and keeps them in step
// when the current record moves or changes.
//
// A bound line edit follows the current record too. Typing into it puts the record into edit; the
// text reaches the field when the edit is left (focus lost or Return). While it holds typed text
// that has not reached the field, a change reported for the same record does not overwrite it; when
// the current record has moved to another one, the typing is dropped (it never lands in the wrong
// record) and the edit shows the new record.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

class QLabel;
class QLineEdit;
class QWidget;

namespace quillon {

// The current record of some data, seen as texts by field position. The data set adapter is in
// DataSetRecordSource.h; tests use their own.
class RecordSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~RecordSource() override;

    virtual int fieldIndex(const QString& name) const = 0;  // -1 when unknown
    // Tells records apart: differs when the current record is another one (0: no record).
    virtual qint64 recordKey() const = 0;
    // The field's text in the current record; empty when there is no record or no such field.
    virtual QString fieldText(int pos) const = 0;
    // Puts the current record into edit (nothing when it already is).
    virtual void startEdit() = 0;
    // Writes the field of the current record, putting it into edit first when needed. May throw.
    virtual void setFieldText(int pos, const QString& text) = 0;

signals:
    // The current record moved, a field of it changed, or the data opened or closed.
    void recordChanged();
};

class FieldBinder : public QObject {
    Q_OBJECT
public:
    explicit FieldBinder(RecordSource* source, QObject* parent = nullptr);

    // A field given by name is looked up at every refresh, so it survives the data being reopened.
    void bind(QLabel* label, int fieldPos);
    void bind(QLabel* label, const QString& fieldName);
    void bind(QLineEdit* edit, int fieldPos);
    void bind(QLineEdit* edit, const QString& fieldName);
    void unbind(QWidget* widget);

    // Shows the current record in every bound widget (done on every recordChanged).
    void refresh();

private:
    struct Binding {
        QPointer<QWidget> widget;
        bool isEdit = false;
        int pos = -1;
        QString name;  // when set, wins over pos
        bool dirty = false;  // an edit holds typed text that has not reached the field
        qint64 dirtyKey = 0; // the record the typing belongs to
    };
    void add(QWidget* widget, bool isEdit, int pos, const QString& name);
    int positionOf(const Binding& b) const;
    void show(Binding& b);
    void commit(QWidget* edit);
    Binding* find(QWidget* widget);

    QPointer<RecordSource> source_;
    QVector<Binding> bindings_;
    bool committing_ = false;
};

}  // namespace quillon
