#pragma once
// The short mail address book: a grid over the main window's EMailAddr.cds with two edits bound
// to the current entry; Select puts the address into the compose area's To field.
#include "platform/data/ClientDataSet.h"

#include <QDialog>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QWidget;

namespace quillon {
class DataSetTableModel;
class FieldBinder;
}  // namespace quillon

class TEMailAddr1 : public QDialog {
    Q_OBJECT
public:
    explicit TEMailAddr1(QWidget* parent = nullptr);

    QWidget* ToolBar1;
    QLabel* Label1;
    QLabel* Label2;
    QLineEdit* Edit1;  // EMailName
    QLineEdit* Edit2;  // EMailAddr
    QTableView* Grid1;
    QPushButton* SelectBtn;
    QPushButton* AddBtn;
    QPushButton* SaveBtn;
    QPushButton* DelBtn;
    QPushButton* CancelBtn;
    QPushButton* HelpBtn;

    // The fields of EMailAddr.cds.
    static QList<quillon::FieldDef> addressFields();

    void FormShow();
    void AddBtnClick();
    void SaveBtnClick();
    void DelBtnClick();
    void SelectBtnClick();
    void CancelBtnClick();
    void HelpBtnClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void arrangeButtons();
    quillon::ClientDataSet* addresses() const;
    // Binds the grid and the edits to the main window's address data set (once).
    void bindData();
    void selectCurrentRow();

    quillon::DataSetTableModel* model_ = nullptr;
    quillon::FieldBinder* binder_ = nullptr;
};

extern TEMailAddr1* EMailAddr1;
