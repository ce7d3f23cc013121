#include "pim/SelCalndr.h"

#include "pim/CalendarTimes.h"
#include "pim/PrmptGCalndr.h"
#include "platform/data/ClientDataSet.h"
#include "shell/QuillonM.h"
#include "shell/SiblingData.h"

#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QShowEvent>

using namespace quillon;

TSelCalndr1* SelCalndr1 = nullptr;

namespace {
QHash<QString, ScheduleEditorSource*>& sources() {
    static QHash<QString, ScheduleEditorSource*> s;
    return s;
}
}  // namespace

void TSelCalndr1::setEditorSource(const QString& code, ScheduleEditorSource* source) { sources()[code] = source; }

TSelCalndr1::TSelCalndr1(QWidget* parent)
    : OrganiserPicker("SelCalndr1", QStringLiteral("Select Calendar from Dunmorel"), QSize(640, 480), "FP",
                      new ClientDataSet, parent) {
    // Never narrower than its text: the window widens for the whole hand-over text.
    Label2->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
    ListBox1->setAccessibleName("Schedules");
}

QString TSelCalndr1::DateToYMD(const QDate& date) { return dateToYMD(date); }

void TSelCalndr1::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void TSelCalndr1::FormShow() {
    CANCEL_FLG = true;
    const bool appendMode = PrmptGCalndr1 && PrmptGCalndr1->ADDDUNMOREL_FLG;
    const QString path = appendMode ? Quillon1->DUNMOREL_PATH2 : Quillon1->DUNMOREL_PATH;
    // Nothing of an earlier showing stays: no hand-over counts as done, no text, no rows.
    appendOk_ = false;
    Label2->setText(QStringLiteral("."));
    ListBox1->clear();
    QString failure;
    bool open = false;
    try {
        open = OpenScheduleFile(path, appendMode, &failure);
    } catch (const std::exception& e) {
        if (!appendMode) throw;  // the schedule cannot be read: the error shows
        failure = QString::fromUtf8(e.what());
    }
    if (appendMode) {
        if (open) {
            try {
                AddEventToBatch();
                appendOk_ = true;
                Label2->setText("Quenloft2.cds created. Use Dunmorel Options - Share - Schedule to Add to Dunmorel.");
            } catch (const std::exception& e) {
                failure = QString::fromUtf8(e.what());
                // A batch file that this failed hand-over would have created is not written at
                // close either.
                if (!QFileInfo::exists(path)) ClientDataSet1->setFileName(QString());
            }
        }
        // The caller reads lastAppendSucceeded() and records nothing; the status line says why.
        if (!appendOk_) Label2->setText("Could not write Quenloft2.cds: " + failure);
    }
    if (open) FillEventList();
}

bool TSelCalndr1::OpenScheduleFile(const QString& path, bool appendMode, QString* failure) {
    ClientDataSet& ds = *ClientDataSet1;
    if (ds.active()) ds.close();
    if (path.isEmpty()) {
        if (failure) *failure = QStringLiteral("no file name is set for it");
        return false;
    }
    if (!QFileInfo::exists(path) && !appendMode) return false;
    if (!QFileInfo::exists(path)) {
        try {
            ds.setFieldDefs(scheduleFields());
            ds.setFileName(path);
            ds.createDataSet();
        } catch (const std::exception& e) {
            if (failure) *failure = QString::fromUtf8(e.what());
            return false;
        }
    } else {
        ds.setFieldDefs(scheduleFields());
        ds.setFileName(path);
        ds.open();  // a damaged file throws
    }
    if (ds.recordCount() > 0) ds.setIndexFieldNames("Date;BTime;ETime");
    return true;
}

void TSelCalndr1::FillEventList() {
    ClientDataSet& ds = *ClientDataSet1;
    ListBox1->clear();
    for (ds.first(); !ds.eof(); ds.next()) {
        using namespace quenloft;
        const int id = ds.fields(ID).asInteger();
        const QString slot = ds.fields(DispDate).asString() + " - " + ds.fields(BTime).asString() + " - " +
                             ds.fields(ETime).asString();
        QString text = slot + " - " + ds.fields(EventDescription).asString();
        auto* item = new QListWidgetItem(ListBox1);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        item->setSizeHint(QSize(0, 60));
        item->setData(RowTag, id);
        item->setData(RowTagString, slot);
        item->setData(RowStyleName, "Dunmorel" + QString::number(id));
        if (!ds.fields(Event).isNull()) {
            item->setData(RowStyleLookup, ds.fields(Event).asString());
            text += " - " + ds.fields(Event).asString();
        }
        item->setText(text);
    }
}

void TSelCalndr1::AddEventToBatch() {
    const QString code = Quillon1->FRMGOGLIVCLDR_FLG;
    ScheduleEditorSource* from = sources().value(code == "M" ? "M" : "G");
    if (!from) throw std::runtime_error("No calendar window to hand over from");
    const QString begin = from->scheduleBegin();
    const QString end = from->scheduleEnd();
    if (begin.isEmpty() || end.isEmpty()) throw std::runtime_error("No time selected");
    ClientDataSet& ds = *ClientDataSet1;
    ds.append();
    try {
        using namespace quenloft;
        const QDate day = from->scheduleDate();
        ds.fields(Date).setAsString(dateToYMD(day));
        ds.fields(DispDate).setAsString(scheduleDisplayDate(day));
        ds.fields(BTime).setAsString(begin);
        ds.fields(ETime).setAsString(end);
        if (code == "G" || code == "M") {
            ds.fields(EventDescription).setAsString(from->scheduleName());
            ds.fields(Event).setAsString(from->scheduleDescription());
        }
        for (int f : {TitleBkClr, TitleFntClr, SchdBkClr, SchdFntClr}) ds.fields(f).setAsLargeInt(0);
        ds.fields(LastUpdated).setAsString(Quillon1->FlopDate(QDateTime::currentDateTime()));
        ds.post();
        ds.saveToFile();
    } catch (...) {
        if (ds.state() != DataSetState::Browse) ds.cancel();
        else ds.deleteRecord();  // posted but not saved
        throw;
    }
}

void TSelCalndr1::closeData() {
    if (ClientDataSet1->active()) ClientDataSet1->close();
}

void TSelCalndr1::closeEvent(QCloseEvent* event) {
    closeData();
    QDialog::closeEvent(event);
}

void TSelCalndr1::done(int result) {
    closeData();
    QDialog::done(result);
}
