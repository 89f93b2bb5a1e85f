/*
 * Sends every message box and open-file dialog through one replaceable Prompts object.
 * CurrentPrompts returns the object SetPrompts installed, or the built-in RealPrompts when none is
 * set. ShowMessage and WriteSettingsOrWarn reach the user only through it. RealPrompts keeps the
 * last folder the open dialog visited for the rest of the run.
 */
#include "dialogs/prompts.h"

#include "dialogs/program_info.h"
#include "settings/settings.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace korv {

void SetUpOpenDialog(QFileDialog& dialog, const OpenFileRequest& request) {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(request.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // The descriptions already name their patterns; the real patterns stay out of sight.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    // A filter such as "Pictures (*.png);;All (*.*)" becomes two entries, in that order.
    dialog.setNameFilters(request.filter.split(QStringLiteral(";;")));
    dialog.selectFile(request.fileName);
}

namespace {

class RealPrompts : public Prompts {
public:
    void message(QWidget* parent, const QString& text) override {
        QMessageBox box(QMessageBox::NoIcon, kProgramTitle, text, QMessageBox::Ok, parent);
        box.setTextFormat(Qt::PlainText);  // paths and server replies are shown as they are
        box.exec();
    }

    std::optional<OpenFileChoice> openFile(QWidget* parent, const OpenFileRequest& request) override {
        QFileDialog dialog(parent);
        // The folder last visited is remembered for the rest of the run.
        if (!lastFolder_.isEmpty()) dialog.setDirectory(lastFolder_);
        SetUpOpenDialog(dialog, request);
        // A cancel, or an accepted dialog that returned no file, both count as no choice.
        const bool accepted = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
        // This is stored even on cancel, so the next dialog opens in a folder the user browsed to
        // and then abandoned.
        lastFolder_ = dialog.directory().absolutePath();
        if (!accepted) return std::nullopt;
        const QString path = QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
        return OpenFileChoice{path, QFileInfo(path).fileName()};
    }

private:
    QString lastFolder_;
};

RealPrompts g_realPrompts;
Prompts* g_prompts = nullptr;

}  // namespace

Prompts& CurrentPrompts() {
    return g_prompts ? *g_prompts : g_realPrompts;
}

void SetPrompts(Prompts* prompts) {
    g_prompts = prompts;
}

bool WriteSettingsOrWarn(QWidget* parent) {
    QString reason;
    if (WriteSettings(&reason)) return true;
    ShowMessage(parent, QStringLiteral("設定ファイル「%1」を保存できませんでした。\n理由: %2")
                            .arg(QDir::toNativeSeparators(AppFile(QStringLiteral("korvimag.ini"))), reason));
    return false;
}

}  // namespace korv
