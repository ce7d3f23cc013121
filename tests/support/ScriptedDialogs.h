#pragma once
// For tests: a Dialogs service that answers from a script and records what the program showed.
#include "platform/ui/Dialogs.h"

#include <QStringList>

#include <deque>

namespace quillon {

// Answers from a script, in order, and records what was shown. An unscripted question is answered
// No/Cancel and an unscripted file dialog is cancelled; both are recorded.
class ScriptedDialogs : public Dialogs {
public:
    struct Shown {
        QString kind;  // "information", "error", "ask", "open", "save", "input"
        QString text;  // message text, or the dialog's title / filter
        FileRequest request;
    };

    void answer(Answer a) { answers_.push_back(a); }
    void chooseFile(std::optional<QString> path) { files_.push_back(std::move(path)); }
    void enterText(std::optional<QString> text) { inputs_.push_back(std::move(text)); }

    const std::deque<Shown>& shown() const { return shown_; }
    QStringList texts(const QString& kind) const;
    void clear() { shown_.clear(); }

    void information(QWidget* parent, const QString& text) override;
    void error(QWidget* parent, const QString& text) override;
    Answer ask(QWidget* parent, AskKind kind, const QString& text) override;
    std::optional<QString> openFile(QWidget* parent, const FileRequest& request) override;
    std::optional<QString> saveFile(QWidget* parent, const FileRequest& request) override;
    std::optional<QString> inputText(QWidget* parent, const QString& caption, const QString& prompt,
                                     const QString& value) override;

private:
    std::deque<Answer> answers_;
    std::deque<std::optional<QString>> files_;
    std::deque<std::optional<QString>> inputs_;
    std::deque<Shown> shown_;
};

// Installs a ScriptedDialogs for the object's life and gives access to it (tests).
class ScopedScriptedDialogs {
public:
    ScopedScriptedDialogs();
    ~ScopedScriptedDialogs();
    ScriptedDialogs* operator->() { return dialogs_; }
    ScriptedDialogs& operator*() { return *dialogs_; }

private:
    ScriptedDialogs* dialogs_;
};

}  // namespace quillon
