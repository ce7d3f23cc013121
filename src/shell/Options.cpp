// The options: Options.cds and what it drives.
#include "shell/QuillonM.h"

#include "platform/core/FileNames.h"
#include "platform/ui/ColourEdit.h"
#include "platform/ui/ErrorGuard.h"
#include "platform/ui/StyleManager.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/WindowShow.h"
#include "shell/HistoryData.h"
#include "shell/SelColor.h"
#include "shell/TextFunctions.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>

using namespace quillon;

void TQuillon1::LoadOptions() {
    const bool opened = runGuarded([this] {
        ClientDataSet4->setFileName(ROOTPATH + FILE_DELIM + "Options.cds");
        if (QFileInfo::exists(ClientDataSet4->fileName())) {
            ClientDataSet4->open();
        } else {
            ClientDataSet4->setFieldDefs(optionsFields());
            ClientDataSet4->createDataSet();
        }
    });

    ColourEdit* colourEdits[4] = {Edit36, Edit37, Edit38, Edit39};
    for (int i = 0; i < 4; ++i) colourEdits[i]->setColour(kDefaultColours[i]);

    if (opened) {
        runGuarded([&] {
            ClientDataSet& ds = *ClientDataSet4;
            ds.setIndexFieldNames("ID");
            if (ds.recordCount() == 0) {
                // Stays inserting until the first save or the close posts it.
                ds.append();
                return;
            }
            ds.first();
            auto text = [&](int pos, QString& target) {
                Field f = ds.fields(pos);
                if (!f.isNull() && !f.asString().isEmpty()) target = f.asString();
            };
            text(1, STYLE_NAME);
            text(2, LUMARET_PATH);
            text(3, KESTROVA_PATH);
            text(4, DUNMOREL_PATH);
            text(5, DUNMOREL_PATH3);
            auto bound = [&](int pos, int& target) {
                Field f = ds.fields(pos);
                if (!f.isNull() && f.asInteger() > 0) target = f.asInteger();
            };
            bound(6, WIN_LEFT);
            bound(7, WIN_TOP);
            bound(8, WIN_HEIGHT);
            bound(9, WIN_WIDTH);
            QCheckBox* checks[4] = {CHKLMUSE, CHKUSEKS, CHKUSEDM, CHKUSEDM2};
            for (int i = 0; i < 4; ++i) {
                Field f = ds.fields(10 + i);
                if (!f.isNull()) checks[i]->setChecked(f.asBoolean());
            }
            if (!ds.fields(14).isNull()) LOCAL_USER = ds.fields(14).asString();
            if (!ds.fields(15).isNull()) NUMEMAIL_READ = ds.fields(15).asInteger();
            for (int i = 0; i < 4; ++i) {
                Field f = ds.fields(16 + i);
                if (!f.isNull()) colourEdits[i]->setColour(static_cast<quint32>(f.asLargeInt()));
            }
            ds.edit();
        });
    }

    // The last five styles are kept out of the list.
    for (int i = 27; i < ListBox7->count(); ++i) ListBox7->item(i)->setHidden(true);
    static const QStringList retired = {"EmeraldCrystal.Style", "EmeraldDark.Style", "Radiant.Style",
                                        "Vapor.Style"};
    if (retired.contains(STYLE_NAME)) STYLE_NAME = "Air.Style";
    if (QFileInfo::exists(STYLE_PATH + STYLE_NAME)) applyStyleFile(STYLE_PATH + STYLE_NAME);
    ListBox7->clearSelection();
    ListBox7->setCurrentRow(-1);
    for (int i = 0; i < ListBox7->count(); ++i) {
        if (ListBox7->item(i)->text() == STYLE_NAME) {
            ListBox7->setCurrentRow(i);
            break;
        }
    }

    // The detail file lies beside the album file, named after it with "dtl".
    KESTROVA2_PATH = KESTROVA_PATH;
    const int d = InStrRev(KESTROVA2_PATH, '.');
    if (d > 0) {
        const QString beforeDot = KESTROVA2_PATH.left(d - 1);
        if (beforeDot.right(3).toLower() != "dtl")
            KESTROVA2_PATH = resolveCaseInsensitive(beforeDot + "dtl.cds");
    }

    Edit1->setText(LUMARET_PATH);
    Edit2->setText(KESTROVA_PATH);
    Edit3->setText(DUNMOREL_PATH);
    Edit5->setText(DUNMOREL_PATH3);
    Edit6->setText(LOCAL_USER);
    SpinBox1->setValue(NUMEMAIL_READ);
    DUNMOREL_PATH2 = BatchFileName(Edit3->text());

    setGeometry(WIN_LEFT, WIN_TOP, WIN_WIDTH, WIN_HEIGHT);
}

namespace {

// Forces the file name of a path edit's text to `name`, then finds the file as the sibling program
// named it (its folder is searched without regard to case).
void forceFileName(PathEdit* edit, const QString& name) {
    const QString text = edit->text();
    const int d = inStrRev(text, '/');
    if (d <= 0) return;
    if (text.mid(d).trimmed().toLower() != name)
        edit->setText(resolveCaseInsensitive(text.left(d) + name));
    else
        edit->setText(resolveCaseInsensitive(text));
}

}  // namespace

void TQuillon1::SaveOptions() {
    if (!ListBox7->currentItem() || !ListBox7->currentItem()->isSelected())
        ListBox7->setCurrentRow(0);
    STYLE_NAME = ListBox7->currentItem()->text();

    forceFileName(Edit1, "corvella.cds");
    forceFileName(Edit2, "tessamor.cds");

    if (QFileInfo::exists(Edit1->text())) LUMARET_PATH = Edit1->text();
    if (QFileInfo::exists(Edit2->text())) KESTROVA_PATH = Edit2->text();
    if (QFileInfo::exists(Edit3->text())) {
        DUNMOREL_PATH = Edit3->text();
        DUNMOREL_PATH2 = BatchFileName(Edit3->text());
    }
    if (QFileInfo::exists(Edit5->text())) DUNMOREL_PATH3 = Edit5->text();
    LOCAL_USER = Edit6->text();

    ClientDataSet& ds = *ClientDataSet4;
    if (ds.state() != DataSetState::Edit && ds.state() != DataSetState::Insert) ds.edit();
    ds.fields(1).setAsString(STYLE_NAME);
    ds.fields(2).setAsString(LUMARET_PATH);
    ds.fields(3).setAsString(KESTROVA_PATH);
    ds.fields(4).setAsString(DUNMOREL_PATH);
    ds.fields(5).setAsString(DUNMOREL_PATH3);
    ds.fields(6).setAsInteger(WIN_LEFT);
    ds.fields(7).setAsInteger(WIN_TOP);
    ds.fields(8).setAsInteger(WIN_HEIGHT);
    ds.fields(9).setAsInteger(WIN_WIDTH);
    ds.fields(10).setAsBoolean(CHKLMUSE->isChecked());
    ds.fields(11).setAsBoolean(CHKUSEKS->isChecked());
    ds.fields(12).setAsBoolean(CHKUSEDM->isChecked());
    ds.fields(13).setAsBoolean(CHKUSEDM2->isChecked());
    ds.fields(14).setAsString(LOCAL_USER);
    ds.fields(15).setAsInteger(NUMEMAIL_READ);
    ds.fields(16).setAsLargeInt(Edit36->colour());
    ds.fields(17).setAsLargeInt(Edit37->colour());
    ds.fields(18).setAsLargeInt(Edit38->colour());
    ds.fields(19).setAsLargeInt(Edit39->colour());
    ds.fields(20).setAsDateTime(QDateTime::currentDateTime());
    ds.post();
    ds.saveToFile();
}

void TQuillon1::TSaveOBtnClick() {
    SaveOptions();
    Label2->setText("Options saved.");
}

void TQuillon1::PathEditKeyDown() {
    ClientDataSet& ds = *ClientDataSet4;
    if (ds.active() && ds.state() == DataSetState::Browse) ds.edit();
}

void TQuillon1::PathEditDblClick(PathEdit* edit) {
    struct Pick { PathEdit* edit; const QString* setting; const char* filter; };
    const Pick picks[] = {{Edit1, &LUMARET_PATH, "Lumaret Favorites|*.cds"},
                          {Edit2, &KESTROVA_PATH, "Kestrova Favorites|*.cds"},
                          {Edit3, &DUNMOREL_PATH, "Dunmorel Scheduler|*.cds"},
                          {Edit5, &DUNMOREL_PATH3, "Dunmorel Contacts|*.cds"}};
    for (const Pick& p : picks) {
        if (p.edit != edit) continue;
        FileRequest request;
        request.filter = p.filter;
        request.fileName = *p.setting;
        const int d = InStrRev(*p.setting, FILE_DELIM2);
        if (d > 0) request.initialDir = p.setting->left(d);
        if (auto chosen = Dialogs::instance().openFile(this, request)) edit->setText(*chosen);
        return;
    }
}

void TQuillon1::ListBox7ItemClick(QListWidgetItem* item) {
    if (!item) return;
    const QString file = STYLE_PATH + item->text();
    if (QFileInfo::exists(file)) applyStyleFile(file);
}

void TQuillon1::ColourEditClick(ColourEdit* edit) {
    WKCOLOR = edit->colour();
    showModalFrom(SelColor1, this);
    if (!CANCEL_FLG) edit->setColour(SelColor1->colour());
    CANCEL_FLG = false;
}
