#pragma once
#include <QDialog>

class QListWidget;
class QListWidgetItem;
class QTextEdit;
class QPushButton;

// The help window: one topic at a time, chosen by the help code the calling window put into the main
// window's FROM_WIN. Parentless, modeless and on top, so it stays usable over any modal window.
class THelpWin1 : public QDialog {
    Q_OBJECT
public:
    explicit THelpWin1(QWidget* parent = nullptr);

    QPushButton* PreviousBtn;
    QPushButton* NextBtn;
    QPushButton* ContentBtn;
    QTextEdit* Memo1;
    QListWidget* ListBox1;

    // The topic a help code selects (for "M" the main window's tab decides); 0 for none.
    static int topicForCode(const QString& code, int mainTabIndex);
    // The text of a topic (11 shows as 12); empty for a number without a topic.
    static QString topicText(int topic);

    void ShowTopic(int topic);
    void ShowContextTopic();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void ContentBtnClick();
    void PreviousBtnClick();
    void NextBtnClick();
    void ListBox1ItemClick(QListWidgetItem* item);
    void Memo1DblClick();
    void showEntryTopic(int entry);
};

extern THelpWin1* HelpWin1;
