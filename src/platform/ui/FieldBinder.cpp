#include "platform/ui/FieldBinder.h"

#include <QLabel>
#include <QLineEdit>
#include <QScopedValueRollback>

namespace quillon {

RecordSource::~RecordSource() = default;

FieldBinder::FieldBinder(RecordSource* source, QObject* parent) : QObject(parent), source_(source) {
    connect(source, &RecordSource::recordChanged, this, &FieldBinder::refresh);
}

void FieldBinder::bind(QLabel* label, int fieldPos) { add(label, false, fieldPos, {}); }
void FieldBinder::bind(QLabel* label, const QString& fieldName) { add(label, false, -1, fieldName); }
void FieldBinder::bind(QLineEdit* edit, int fieldPos) { add(edit, true, fieldPos, {}); }
void FieldBinder::bind(QLineEdit* edit, const QString& fieldName) { add(edit, true, -1, fieldName); }

void FieldBinder::add(QWidget* widget, bool isEdit, int pos, const QString& name) {
    unbind(widget);
    bindings_.append(Binding{widget, isEdit, pos, name, false});
    if (isEdit) {
        auto* edit = static_cast<QLineEdit*>(widget);
        connect(edit, &QLineEdit::textEdited, this, [this, edit] {
            Binding* b = find(edit);
            if (!b || b->dirty || !source_) return;
            b->dirty = true;
            b->dirtyKey = source_->recordKey();
            source_->startEdit();
        });
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] { commit(edit); });
    }
    show(bindings_.last());
}

void FieldBinder::unbind(QWidget* widget) {
    for (qsizetype i = bindings_.size() - 1; i >= 0; --i) {
        if (bindings_[i].widget == widget || !bindings_[i].widget) {
            if (bindings_[i].widget) disconnect(bindings_[i].widget, nullptr, this, nullptr);
            bindings_.removeAt(i);
        }
    }
}

FieldBinder::Binding* FieldBinder::find(QWidget* widget) {
    for (Binding& b : bindings_)
        if (b.widget == widget) return &b;
    return nullptr;
}

int FieldBinder::positionOf(const Binding& b) const {
    if (!source_) return -1;
    return b.name.isEmpty() ? b.pos : source_->fieldIndex(b.name);
}

void FieldBinder::show(Binding& b) {
    if (!b.widget) return;
    if (b.isEdit && b.dirty) {
        if (source_ && source_->recordKey() == b.dirtyKey) return;
        b.dirty = false;  // the record moved: the typing belonged to the one left
    }
    const int pos = positionOf(b);
    const QString text = (pos >= 0 && source_) ? source_->fieldText(pos) : QString();
    if (b.isEdit) {
        auto* edit = static_cast<QLineEdit*>(b.widget.data());
        if (edit->text() != text) edit->setText(text);
    } else {
        static_cast<QLabel*>(b.widget.data())->setText(text);
    }
}

void FieldBinder::refresh() {
    if (committing_) return;
    for (Binding& b : bindings_) show(b);
}

void FieldBinder::commit(QWidget* edit) {
    Binding* b = find(edit);
    if (!b || !b->dirty || !source_) return;
    b->dirty = false;
    if (source_->recordKey() != b->dirtyKey) {  // moved meanwhile: show the current record instead
        show(*b);
        return;
    }
    const int pos = positionOf(*b);
    if (pos < 0) return;
    const QString text = static_cast<QLineEdit*>(edit)->text();
    {
        // The write reports a record change; the other widgets follow once it is done.
        const QScopedValueRollback guard(committing_, true);
        source_->setFieldText(pos, text);
    }
    refresh();
}

}  // namespace quillon
