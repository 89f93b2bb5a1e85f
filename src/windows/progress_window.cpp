#include "windows/progress_window.h"

#include "windows/program_info.h"
#include "windows/window_common.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace korv {

ProgressWindow::ProgressWindow(QWidget* parent, const QString& text)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("progressWindow"));
    setWindowTitle(kProgramTitle);
    setWindowIcon(programIcon());
    setFont(programFont());
    setModal(true);

    textLabel_ = new QLabel(text, this);
    textLabel_->setObjectName(QStringLiteral("stepLabel"));
    textLabel_->setTextFormat(Qt::PlainText);  // a server's name is never markup
    // Wide enough for the window's title, the program's name, to show whole.
    textLabel_->setMinimumWidth(320);
    cancelButton_ = new QPushButton(QStringLiteral("中止"), this);
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    cancelButton_->setAutoDefault(true);
    connect(cancelButton_, &QPushButton::clicked, this, &ProgressWindow::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancelButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(textLabel_);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    cancelButton_->setAccessibleDescription(QStringLiteral("いまの作業を止めます。"));
    announce();
}

QString ProgressWindow::stepText(TransferStep step) {
    switch (step) {
        case TransferStep::Connecting:
            return QStringLiteral("接続中…");
        case TransferStep::Encrypting:
            return QStringLiteral("暗号化…");
        case TransferStep::LoggingIn:
            return QStringLiteral("ログイン…");
        case TransferStep::Sending:
            return QStringLiteral("送信中…");
        case TransferStep::AwaitingReply:
            return QStringLiteral("応答待ち…");
    }
    return QString();
}

void ProgressWindow::setText(const QString& text) {
    if (cancelButton_->isEnabled()) textLabel_->setText(text);
    announce();
}

void ProgressWindow::announce() {
    // The window is read by its title; what it is doing is its description, told as it changes.
    setAccessibleDescription(textLabel_->text().replace(u'\n', QStringLiteral("、")));
    QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
}

QString ProgressWindow::text() const {
    return textLabel_->text();
}

void ProgressWindow::reject() {
    // The window stays until the work has really ended; it only asks for the end here.
    cancelButton_->setEnabled(false);
    textLabel_->setText(QStringLiteral("中止しています…"));
    announce();
    emit cancelRequested();
}

}  // namespace korv
