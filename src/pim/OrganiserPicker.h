#pragma once
// What the two pickers over the personal organiser's files (contacts, schedule) share: the window
// (a tool bar with Select and Help, the list of rows with check boxes, a status bar with two
// labels), the data set over the file shown, the Select button that closes with CANCEL_FLG lowered,
// and whether the hand-over of the last append-mode show was saved. Each picker says which file it
// shows and how it appends.
#include <QDialog>
#include <QSize>
#include <QString>

class QLabel;
class QListWidget;
class QPushButton;
class QWidget;

namespace quillon {
class ClientDataSet;
}

class OrganiserPicker : public QDialog {
    Q_OBJECT
public:
    ~OrganiserPicker() override;

    bool CANCEL_FLG = true;
    // Whether the append of the last append-mode show was saved.
    bool lastAppendSucceeded() const { return appendOk_; }

    QWidget* ToolBar1;
    QPushButton* SelectBtn;
    QPushButton* HelpBtn;
    QListWidget* ListBox1;
    QWidget* StatusBar1;
    QLabel* Label1;  // the main window's clock writes the schedule picker's; the contact picker's stays empty
    QLabel* Label2;  // "." until a hand-over's text
    quillon::ClientDataSet* ClientDataSet1;

    void SelectBtnClick();
    // Shows the help window with the main window's FROM_WIN set to the picker's help code.
    void HelpBtnClick();

protected:
    // Takes `data` over. `helpCode`: what Help sets FROM_WIN to.
    OrganiserPicker(const QString& objectName, const QString& caption, const QSize& size, const QString& helpCode,
                    quillon::ClientDataSet* data, QWidget* parent);

    bool appendOk_ = false;

private:
    QString helpCode_;
};
