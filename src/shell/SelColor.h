#pragma once
#include <QDialog>

class QColorDialog;
class QPushButton;

// The colour picker: shown modally by the Options tab's colour edits. It starts on the main window's
// WKCOLOR and leaves its CANCEL_FLG true unless "Select" closed it.
class TSelColor1 : public QDialog {
    Q_OBJECT
public:
    explicit TSelColor1(QWidget* parent = nullptr);

    QColorDialog* ColorPanel1;
    QPushButton* SelectBtn;
    QPushButton* ExitBtn;

    quint32 colour() const;  // the panel's colour, ARGB

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void SelectBtnClick();
    void ExitBtnClick();
};

extern TSelColor1* SelColor1;
