#pragma once
// Every message box, question, input box and file dialog of the program goes through one service:
// the real one shows Qt dialogs; tests install a scripted one that answers in order and records texts.
#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <optional>

class QWidget;

namespace quillon {

enum class AskKind {
    WarningYesNo,    // a warning with Yes and No; closing the box counts as No
    ConfirmYesNo,    // a question with Yes and No
    ConfirmOkCancel, // a question with OK and Cancel
};

enum class Answer { Yes, No, Ok, Cancel };

struct FileRequest {
    QString title;
    QString filter;       // in the program's "Name|*.a;*.b|Name2|*.c" form
    int filterIndex = 1;  // 1-based
    QString fileName;     // preset name or path
    QString initialDir;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;

    virtual void information(QWidget* parent, const QString& text) = 0;
    virtual void error(QWidget* parent, const QString& text) = 0;
    virtual Answer ask(QWidget* parent, AskKind kind, const QString& text) = 0;
    virtual std::optional<QString> openFile(QWidget* parent, const FileRequest& request) = 0;
    virtual std::optional<QString> saveFile(QWidget* parent, const FileRequest& request) = 0;
    virtual std::optional<QString> inputText(QWidget* parent, const QString& caption,
                                             const QString& prompt, const QString& value) = 0;

    static Dialogs& instance();
    static void setInstance(std::unique_ptr<Dialogs> dialogs);  // null restores the real one
};

// The program's file-filter text ("Jpg | *.jpg;|Png | *.png;") as Qt name filters ("Jpg (*.jpg)").
QStringList toQtNameFilters(const QString& filter);

class QtDialogs : public Dialogs {
public:
    void information(QWidget* parent, const QString& text) override;
    void error(QWidget* parent, const QString& text) override;
    Answer ask(QWidget* parent, AskKind kind, const QString& text) override;
    std::optional<QString> openFile(QWidget* parent, const FileRequest& request) override;
    std::optional<QString> saveFile(QWidget* parent, const FileRequest& request) override;
    std::optional<QString> inputText(QWidget* parent, const QString& caption, const QString& prompt,
                                     const QString& value) override;
};

}  // namespace quillon
