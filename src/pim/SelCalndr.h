#pragma once
// The schedule picker: in import mode the personal organiser's schedule file (Quenloft.cds) as rows
// with check boxes; in append mode (hand-over) it first appends the calling window's editor to the
// batch file Quenloft2.cds, then lists that file.
#include <QDate>
#include <QDialog>
#include <QString>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QWidget;

namespace quillon {
class ClientDataSet;

// What the picker reads from the calling calendar window's editor in append mode.
class ScheduleEditorSource {
public:
    virtual ~ScheduleEditorSource() = default;
    virtual QDate scheduleDate() const = 0;
    // The texts of the selected time-list entries (empty when none is selected).
    virtual QString scheduleBegin() const = 0;
    virtual QString scheduleEnd() const = 0;
    virtual QString scheduleName() const = 0;
    virtual QString scheduleDescription() const = 0;
};

// The properties a row carries, read by the callers after the picker has closed.
enum ScheduleRowRole { RowTag = 0x0100, RowTagString, RowStyleName, RowStyleLookup };
}  // namespace quillon

class TSelCalndr1 : public QDialog {
    Q_OBJECT
public:
    explicit TSelCalndr1(QWidget* parent = nullptr);
    ~TSelCalndr1() override;

    // The editors the picker copies in append mode, by the main window's FRMGOGLIVCLDR_FLG:
    // "G" the Google Calendar window, "M" the Live Calendar window.
    static void setEditorSource(const QString& code, quillon::ScheduleEditorSource* source);

    bool CANCEL_FLG = true;
    // Whether the append of the last append-mode show was saved.
    bool lastAppendSucceeded() const { return appendOk_; }

    QWidget* ToolBar1;
    QPushButton* SelectBtn;
    QPushButton* HelpBtn;
    QListWidget* ListBox1;
    QWidget* StatusBar1;
    QLabel* Label1;  // status: the main window's clock writes the time here
    QLabel* Label2;
    quillon::ClientDataSet* ClientDataSet1;

    static QString DateToYMD(const QDate& date);

    void SelectBtnClick();
    void HelpBtnClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    void FormShow();
    bool OpenScheduleFile(const QString& path, bool appendMode);
    void FillEventList();
    void AddEventToBatch();
    void closeData();

    bool appendOk_ = false;
};

extern TSelCalndr1* SelCalndr1;
