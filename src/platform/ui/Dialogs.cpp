#include "platform/ui/Dialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace quillon {

namespace {
std::unique_ptr<Dialogs>& holder() {
    static std::unique_ptr<Dialogs> d;
    return d;
}

void prepare(QFileDialog& dlg, const FileRequest& r) {
    if (!r.title.isEmpty()) dlg.setWindowTitle(r.title);
    const QStringList filters = toQtNameFilters(r.filter);
    if (!filters.isEmpty()) {
        dlg.setNameFilters(filters);
        const int i = r.filterIndex - 1;
        if (i >= 0 && i < filters.size()) dlg.selectNameFilter(filters.at(i));
    }
    if (!r.initialDir.isEmpty()) dlg.setDirectory(r.initialDir);
    if (!r.fileName.isEmpty()) dlg.selectFile(r.fileName);
}
}  // namespace

Dialogs& Dialogs::instance() {
    auto& d = holder();
    if (!d) d = std::make_unique<QtDialogs>();
    return *d;
}

void Dialogs::setInstance(std::unique_ptr<Dialogs> dialogs) { holder() = std::move(dialogs); }

QStringList toQtNameFilters(const QString& filter) {
    QStringList out;
    const QStringList parts = filter.split('|');
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString name = parts.at(i).trimmed();
        QStringList patterns;
        for (const QString& p : parts.at(i + 1).split(';')) {
            const QString t = p.trimmed();
            if (!t.isEmpty()) patterns << t;
        }
        if (name.isEmpty() && patterns.isEmpty()) continue;
        out << QString("%1 (%2)").arg(name, patterns.join(' '));
    }
    return out;
}

// --- real dialogs ---------------------------------------------------------------------------
namespace {
// A message box whose text is shown as it is: a service's error text is never read as markup.
QMessageBox::StandardButton showBox(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                    QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) {
    QMessageBox box(icon, QStringLiteral("Quillon"), text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    if (defaultButton != QMessageBox::NoButton) box.setDefaultButton(defaultButton);
    return QMessageBox::StandardButton(box.exec());
}
}  // namespace

void QtDialogs::information(QWidget* parent, const QString& text) {
    showBox(parent, QMessageBox::Information, text, QMessageBox::Ok);
}

void QtDialogs::error(QWidget* parent, const QString& text) {
    showBox(parent, QMessageBox::Critical, text, QMessageBox::Ok);
}

Answer QtDialogs::ask(QWidget* parent, AskKind kind, const QString& text) {
    switch (kind) {
    case AskKind::WarningYesNo:
        return showBox(parent, QMessageBox::Warning, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
                       QMessageBox::Yes
                   ? Answer::Yes
                   : Answer::No;
    case AskKind::ConfirmYesNo:
        return showBox(parent, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes
                   ? Answer::Yes
                   : Answer::No;
    case AskKind::ConfirmOkCancel:
        return showBox(parent, QMessageBox::Question, text, QMessageBox::Ok | QMessageBox::Cancel) ==
                       QMessageBox::Ok
                   ? Answer::Ok
                   : Answer::Cancel;
    }
    return Answer::No;
}

std::optional<QString> QtDialogs::openFile(QWidget* parent, const FileRequest& request) {
    QFileDialog dlg(parent);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::ExistingFile);
    prepare(dlg, request);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
    return dlg.selectedFiles().constFirst();
}

std::optional<QString> QtDialogs::saveFile(QWidget* parent, const FileRequest& request) {
    QFileDialog dlg(parent);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    prepare(dlg, request);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
    return dlg.selectedFiles().constFirst();
}

std::optional<QString> QtDialogs::inputText(QWidget* parent, const QString& caption,
                                            const QString& prompt, const QString& value) {
    bool ok = false;
    const QString text = QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, value, &ok);
    if (!ok) return std::nullopt;
    return text;
}

}  // namespace quillon
