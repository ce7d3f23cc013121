// The Calendar and Contacts tabs: details of a history row, moving the planner, deleting rows.
#include "shell/QuillonM.h"

#include "platform/ui/ClockFace.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Planner.h"
#include "platform/ui/PlannerDateTime.h"
#include "platform/ui/RowList.h"
#include "shell/HistoryRows.h"

#include <QLabel>
#include <QTextEdit>

using namespace quillon;

void TQuillon1::CalendarRowChange(RowList* list) {
    const int row = list->selectedRow();
    if (list->count() == 0 || row < 0) return;
    const RowItem& item = list->item(row);
    const QStringList p = rowPieces(item.text, 5);
    ClientDataSet& ds = *ClientDataSet3;
    // The row's own record gives its pieces, so a name holding " - " cannot shift them.
    const bool found = item.recordId > 0 && ds.locate("ID", item.recordId);
    const QString name = found ? ds.fields(1).asString() : p[0];
    const QString begDate = found ? UnFlopDate(ds.fields(2).asString()) : p[1];
    const QString begTime = found ? ds.fields(4).asString() : p[2];
    const QString endKey = found ? ds.fields(3).asString() : p[3];
    const QString endTime = found ? ds.fields(5).asString() : p[4];
    Label14->setText(begDate + " " + begTime);
    Label15->setText(UnFlopDate(endKey) + " " + endTime);
    Label16->setText(name);
    Clock1->setTimeText(begTime + "M");
    Clock2->setTimeText(endTime + "M");
    if (found) {
        if (!ds.fields(8).isNull()) Memo1->setPlainText(ds.fields(8).asString());
        if (!ds.fields(9).isNull()) Memo2->setPlainText(ds.fields(9).asString());
    }
    Label14->show();
    Label15->show();
    Label16->show();
}

void TQuillon1::CalendarItemClick(RowList* list, int row) {
    if (row < 0 || row >= list->count()) return;
    // A start that cannot be read leaves the planner where it is.
    const auto t = readPlannerDateTime(list->item(row).tag);
    if (!t) return;
    Planner1->setModeStartTime(*t);
    Planner1->setViewStart(*t);
    Planner1->setViewRow(40);
}

void TQuillon1::TDeltBtnClick() {
    if (ListBox5->count() == 0 && ListBox6->count() == 0) return;
    RowList* list = FOCUSTAB3 == "ListBox5" ? ListBox5 : FOCUSTAB3 == "ListBox6" ? ListBox6 : nullptr;
    const QString code = list == ListBox5 ? "R" : "S";
    const int row = list ? list->selectedRow() : -1;
    if (row >= 0) {
        const QString text = list->item(row).text;
        if (!deleteHistoryRow(*ClientDataSet3, list, row, text, "SentRecv;EventName",
                              {code, text.left(text.indexOf(" - "))}))
            return;
    }
    FOCUSTAB3.clear();
}

bool TQuillon1::LocateContact(qint64 id) { return ClientDataSet5->locate("ID", id); }

void TQuillon1::ContactItemClick(RowList* list) {
    const int row = list->selectedRow();
    if (list->count() == 0 || row < 0) return;
    const bool received = list == ListBox8;
    ImageView* image = received ? Image2 : Image3;
    QLabel* labels[6];
    for (int i = 0; i < 6; ++i)
        labels[i] = findChild<QLabel*>(QString("Label%1").arg((received ? 26 : 32) + i));
    image->clear(QColor::fromRgba(0xFFFFFAFA));
    image->hide();
    for (QLabel* l : labels) l->clear();
    const RowItem& item = list->item(row);
    const qint64 id = item.recordId > 0 ? item.recordId : contactRowId(item.text);
    if (!LocateContact(id)) return;
    ClientDataSet& ds = *ClientDataSet5;
    if (!ds.fields(13).isNull() && image->loadFromData(ds.fields(13).asBytes())) image->show();
    const int fields[6] = {1, 5, 6, 7, 8, 9};
    for (int i = 0; i < 6; ++i)
        if (!ds.fields(fields[i]).isNull()) labels[i]->setText(ds.fields(fields[i]).asString());
}

void TQuillon1::TConDelBtnClick() {
    RowList* list = FOCUSTAB3 == "ListBox8" ? ListBox8 : FOCUSTAB3 == "ListBox9" ? ListBox9 : nullptr;
    if (!list) return;
    const int row = list->selectedRow();
    if (row < 0) return;
    const RowItem item = list->item(row);
    if (Dialogs::instance().ask(this, AskKind::WarningYesNo,
                                "Do you want to Delete this Contact History Record - " + item.text + " ?") ==
        Answer::No)
        return;
    const qint64 id = item.recordId > 0 ? item.recordId : contactRowId(item.text);
    if (LocateContact(id)) {
        ClientDataSet5->deleteRecord();
        LoadContListBoxes();
        ClientDataSet5->saveToFile();  // a delete is on disk at once, as an append is
    }
}
