// The sent and received lists of the history tabs. Every row keeps the ID of the record it shows,
// so clicking or deleting a row reaches exactly that record.
#include "shell/QuillonM.h"

#include "platform/ui/Dialogs.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Planner.h"
#include "platform/ui/PlannerDateTime.h"
#include "platform/ui/ColourEdit.h"
#include "platform/ui/RowList.h"
#include "shell/HistoryRows.h"

#include <QFileInfo>
#include <QLabel>

using namespace quillon;

namespace {
qint64 currentId(ClientDataSet& ds) {
    return ds.recordCount() > 0 && !ds.fields(0).isNull() ? ds.fields(0).asLargeInt() : 0;
}
}  // namespace

bool TQuillon1::deleteHistoryRow(ClientDataSet& ds, RowList* list, int row, const QString& shown,
                                 const QString& keyFields, const QVariantList& keys) {
    const RowItem item = list->item(row);
    if (Dialogs::instance().ask(this, AskKind::WarningYesNo,
                                "Do you want to Delete this History Record - " + shown + " ?") == Answer::No)
        return false;
    if (locateRowRecord(ds, item, keyFields, keys)) {
        ds.deleteRecord();
        list->removeRow(row);
        ds.saveToFile();  // a delete is on disk at once, as an append is
    }
    return true;
}

void TQuillon1::addPhotoRow(RowList* list, const QString& path, const QString& name,
                            const QString& source, const QString& code) {
    RowItem row;
    row.height = 25;
    row.tag = path;
    row.styleName = photoRowLabel(source, name);
    row.label = row.styleName;
    if (QFileInfo::exists(path)) row.thumbnailPath = path;
    // The writer has just posted the record it lists: it is the current one.
    ClientDataSet& ds = *ClientDataSet1;
    if (ds.active() && ds.recordCount() > 0 && ds.fields(3).asString() == path &&
        ds.fields(4).asString() == code)
        row.recordId = currentId(ds);
    list->addRow(row);
}

void TQuillon1::AddtoListBox1(const QString& path, const QString& name, const QString& source) {
    addPhotoRow(ListBox1, path, name, source, "S");
}

void TQuillon1::AddtoListBox2(const QString& path, const QString& name, const QString& source) {
    addPhotoRow(ListBox2, path, name, source, "R");
}

void TQuillon1::AddtoListBox3(const QString& text) {
    RowItem row;
    row.text = text;
    row.recordId = currentId(*ClientDataSet2);
    ListBox3->addRow(row);
}

void TQuillon1::addCalendarRow(RowList* list, const QString& text) {
    RowItem row;
    row.height = 25;
    row.text = text;
    row.tag = calendarRowTag(*ClientDataSet3);
    row.recordId = currentId(*ClientDataSet3);
    list->addRow(row);
}

void TQuillon1::AddtoListBox5(const QString& text) { addCalendarRow(ListBox5, text); }
void TQuillon1::AddtoListBox6(const QString& text) { addCalendarRow(ListBox6, text); }

void TQuillon1::AddtoListBox8(const QString& title, const QString& idText) {
    RowItem row;
    row.text = title + " - " + idText;
    row.recordId = idText.toLongLong();
    ListBox8->addRow(row);
}

void TQuillon1::AddtoListBox9(const QString& title, const QString& idText) {
    RowItem row;
    row.text = title + " - " + idText;
    row.recordId = idText.toLongLong();
    ListBox9->addRow(row);
}

void TQuillon1::LoadListBoxes() {
    ClientDataSet& ds = *ClientDataSet1;
    ListBox1->beginUpdate();
    ListBox2->beginUpdate();
    for (ds.first(); !ds.eof(); ds.next()) {
        const QString code = ds.fields(4).asString();
        if (code == "S") AddtoListBox1(ds.fields(3).asString(), ds.fields(1).asString(), ds.fields(5).asString());
        else if (code == "R") AddtoListBox2(ds.fields(3).asString(), ds.fields(1).asString(), ds.fields(5).asString());
    }
    ListBox2->endUpdate();
    ListBox1->endUpdate();
    if (ListBox1->count() > 0) {
        ds.first();
        const QString path = ds.fields(3).asString();
        showPreview(path);
        Label8->setText(UnFlopDate(ds.fields(6).asString()));
    }
}

void TQuillon1::LoadVideoListBoxes() {
    ClientDataSet& ds = *ClientDataSet2;
    ListBox3->beginUpdate();
    for (ds.first(); !ds.eof(); ds.next()) AddtoListBox3(mediaRowText(ds));
    ListBox3->endUpdate();
}

void TQuillon1::LoadCalListBoxes() {
    ClientDataSet& ds = *ClientDataSet3;
    ListBox5->beginUpdate();
    ListBox6->beginUpdate();
    ListBox5->clear();
    ListBox6->clear();
    for (ds.first(); !ds.eof(); ds.next()) {
        const QString code = ds.fields(10).asString();
        if (code == "R") AddtoListBox5(calendarRowText(ds));
        else if (code == "S") AddtoListBox6(calendarRowText(ds));
    }
    ListBox6->endUpdate();
    ListBox5->endUpdate();
}

void TQuillon1::LoadContListBoxes() {
    ClientDataSet& ds = *ClientDataSet5;
    ListBox8->clear();
    ListBox9->clear();
    for (ds.first(); !ds.eof(); ds.next()) {
        const QString code = ds.fields(16).asString();
        const QString id = QString::number(ds.fields(0).asLargeInt());
        if (code == "R") AddtoListBox8(contactRowTitle(ds), id);
        else if (code == "S") AddtoListBox9(contactRowTitle(ds), id);
    }
}

void TQuillon1::LoadPlanner() {
    ClientDataSet& ds = *ClientDataSet3;
    if (ds.recordCount() == 0) return;
    ds.first();
    PlannerUpdateGuard guard(*Planner1);
    Planner1->items().clear();
    auto startOf = [&](int datePos, int timePos) -> std::optional<QDateTime> {
        if (ds.fields(datePos).isNull() || ds.fields(timePos).isNull()) return std::nullopt;
        return readPlannerDateTime(UnFlopDate(ds.fields(datePos).asString()) + " " +
                                   ds.fields(timePos).asString().trimmed() + "M");
    };
    if (!ds.fields(2).isNull() && !ds.fields(4).isNull()) {
        Planner1->setKeyboardInsertMode(Planner::KeyboardInsertMode::Selection);
        Planner1->setMouseInsertMode(Planner::MouseInsertMode::DialogAfterSelection);
        Planner1->setUpdateMode(Planner::UpdateMode::Dialog);
        // A begin that cannot be read leaves the view where it is.
        if (auto begin = startOf(2, 4)) Planner1->setViewStart(*begin);
    }
    for (; !ds.eof(); ds.next()) {
        PlannerItem item;
        if (!ds.fields(1).isNull()) item.title = ds.fields(1).asString();
        if (!ds.fields(8).isNull()) item.text = ds.fields(8).asString();
        if (auto start = startOf(2, 4)) item.start = *start;
        if (auto end = startOf(3, 5)) item.end = *end;
        if (!ds.fields(0).isNull()) item.tag = ds.fields(0).asInteger();
        item.titleColor = QColor::fromRgba(Edit36->colour());
        item.titleFontColor = QColor::fromRgba(Edit37->colour());
        item.color = QColor::fromRgba(Edit38->colour());
        item.fontColor = QColor::fromRgba(Edit39->colour());
        Planner1->items().add(item);
    }
}
