#include "support/ScriptedDialogs.h"

namespace quillon {

QStringList ScriptedDialogs::texts(const QString& kind) const {
    QStringList out;
    for (const auto& s : shown_)
        if (s.kind == kind) out << s.text;
    return out;
}

void ScriptedDialogs::information(QWidget*, const QString& text) {
    shown_.push_back({"information", text, {}});
}

void ScriptedDialogs::error(QWidget*, const QString& text) { shown_.push_back({"error", text, {}}); }

Answer ScriptedDialogs::ask(QWidget*, AskKind kind, const QString& text) {
    shown_.push_back({"ask", text, {}});
    if (!answers_.empty()) {
        const Answer a = answers_.front();
        answers_.pop_front();
        return a;
    }
    return kind == AskKind::ConfirmOkCancel ? Answer::Cancel : Answer::No;
}

std::optional<QString> ScriptedDialogs::openFile(QWidget*, const FileRequest& request) {
    shown_.push_back({"open", request.title, request});
    if (files_.empty()) return std::nullopt;
    auto f = files_.front();
    files_.pop_front();
    return f;
}

std::optional<QString> ScriptedDialogs::saveFile(QWidget*, const FileRequest& request) {
    shown_.push_back({"save", request.title, request});
    if (files_.empty()) return std::nullopt;
    auto f = files_.front();
    files_.pop_front();
    return f;
}

std::optional<QString> ScriptedDialogs::inputText(QWidget*, const QString& caption,
                                                  const QString& prompt, const QString&) {
    shown_.push_back({"input", caption + "|" + prompt, {}});
    if (inputs_.empty()) return std::nullopt;
    auto t = inputs_.front();
    inputs_.pop_front();
    return t;
}

ScopedScriptedDialogs::ScopedScriptedDialogs() {
    auto d = std::make_unique<ScriptedDialogs>();
    dialogs_ = d.get();
    Dialogs::setInstance(std::move(d));
}

ScopedScriptedDialogs::~ScopedScriptedDialogs() { Dialogs::setInstance(nullptr); }

}  // namespace quillon
