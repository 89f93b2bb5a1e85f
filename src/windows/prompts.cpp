#include "windows/prompts.h"

#include "windows/program_info.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

namespace korv {
namespace {

// A message box grows with its text. A server may answer with hundreds of lines: the box shows
// the first of them and keeps the rest for its details, so it never outgrows the screen and its
// OK button stays within reach.
constexpr int kMaxShownLines = 12;
constexpr int kMaxShownLineLength = 160;

QString fitted(const QString& text, QString& overflow) {
    const QStringList lines = text.split(u'\n');
    QStringList shown;
    for (qsizetype i = 0; i < lines.size() && i < kMaxShownLines; ++i)
        shown << (lines[i].size() > kMaxShownLineLength ? lines[i].left(kMaxShownLineLength) + u'…' : lines[i]);
    const bool cut = lines.size() > kMaxShownLines || shown.join(u'\n').size() < text.size();
    if (cut) {
        shown << QStringLiteral("…");
        overflow = text;
    }
    return shown.join(u'\n');
}

}  // namespace

void setUpOpenDialog(QFileDialog& dialog, const OpenFileRequest& request) {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(request.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // The descriptions already name their patterns; the real patterns stay out of sight.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(request.filter.split(QStringLiteral(";;")));
    dialog.selectFile(request.fileName);
}

void DialogPrompts::message(QWidget* parent, const QString& text, const QString& details) {
    QString overflow;
    const QString shown = fitted(text, overflow);
    QMessageBox box(QMessageBox::NoIcon, kProgramTitle, shown, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);  // paths and server replies are shown as they are
    const QString all =
        overflow.isEmpty() ? details : overflow + (details.isEmpty() ? QString() : QStringLiteral("\n\n") + details);
    if (!all.isEmpty() && all != shown) box.setDetailedText(all);
    box.exec();
}

bool DialogPrompts::ask(QWidget* parent, const QString& text, const QString& yes, const QString& no) {
    QMessageBox box(QMessageBox::NoIcon, kProgramTitle, text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QPushButton* yesButton = box.addButton(yes, QMessageBox::YesRole);
    QPushButton* noButton = box.addButton(no, QMessageBox::NoRole);
    // Trusting is a decision: the safe answer is the one Enter and Esc give.
    box.setDefaultButton(noButton);
    box.setEscapeButton(noButton);
    box.exec();
    return box.clickedButton() == yesButton;
}

std::optional<OpenFileChoice> DialogPrompts::openFile(QWidget* parent, const OpenFileRequest& request) {
    QFileDialog dialog(parent);
    if (!lastFolder_.isEmpty()) dialog.setDirectory(lastFolder_);
    setUpOpenDialog(dialog, request);
    const bool accepted = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    lastFolder_ = dialog.directory().absolutePath();
    if (!accepted) return std::nullopt;
    const QString path = QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
    return OpenFileChoice{path, QFileInfo(path).fileName()};
}

}  // namespace korv
