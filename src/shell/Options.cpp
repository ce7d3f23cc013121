// The options: Options.cds and what it drives.
#include "shell/QuillonM.h"

#include "platform/core/FileNames.h"
#include "platform/ui/ColourEdit.h"
#include "platform/ui/ErrorGuard.h"
#include "platform/ui/StyleManager.h"
#include "shell/HistoryData.h"

#include <QCheckBox>
#include <QFileInfo>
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
