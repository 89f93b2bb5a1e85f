#include "windows/prompts.h"

#include "windows/program_info.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSpacerItem>

namespace korv {
namespace {

// A message box grows with its text. A server may answer with hundreds of lines: the box shows
// the first of them and keeps the rest for its details, so it never outgrows the screen and its
// OK button stays within reach.
constexpr int kMaxShownLines = 12;
constexpr int kMaxShownLineLength = 160;
// A file's name or path in 「」 longer than this is shortened in the middle where the box shows
// it, so that what the message says about it, and what to do, stay in sight whatever its length.
constexpr int kLongestShownName = 60;
constexpr int kNameEnds = 24;

QString withShortNames(const QString& text) {
    static const QRegularExpression name(QStringLiteral("「([^」\n]{%1,})」").arg(kLongestShownName + 1));
    QString out;
    qsizetype last = 0;
    for (const QRegularExpressionMatch& m : name.globalMatch(text)) {
        const QString whole = m.captured(1);
        out += text.mid(last, m.capturedStart() - last);
        out += u'「' + whole.left(kNameEnds) + u'…' + whole.right(kNameEnds) + u'」';
        last = m.capturedEnd();
    }
    return out + text.mid(last);
}

QString fitted(const QString& text, QString& overflow) {
    const QString named = withShortNames(text);
    if (named != text) overflow = text;
    const QStringList lines = named.split(u'\n');
    QStringList shown;
    for (qsizetype i = 0; i < lines.size() && i < kMaxShownLines; ++i)
        shown << (lines[i].size() > kMaxShownLineLength ? lines[i].left(kMaxShownLineLength) + u'…' : lines[i]);
    const bool cut = lines.size() > kMaxShownLines || shown.join(u'\n').size() < named.size();
    if (cut) {
        shown << QStringLiteral("…");
        overflow = text;
    }
    return shown.join(u'\n');
}

// Message boxes size themselves to their text; a short one is so narrow that the window manager
// cuts the program's name in its title. This keeps the box wide enough for the title, the window
// menu and the close box.
void wideEnoughForTheTitle(QMessageBox& box) {
    const int title = QFontMetrics(box.font()).horizontalAdvance(kProgramTitle);
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid) return;
    grid->addItem(new QSpacerItem(title + 150, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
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
    wideEnoughForTheTitle(box);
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
    wideEnoughForTheTitle(box);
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
