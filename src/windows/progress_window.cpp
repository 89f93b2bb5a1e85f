#include "windows/progress_window.h"

#include "windows/program_info.h"
#include "windows/window_common.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace korv {

ProgressWindow::ProgressWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("progressWindow"));
    setWindowTitle(kProgramTitle);
    setWindowIcon(programIcon());
    setFont(programFont());
    setModal(true);

    stepLabel_ = new QLabel(stepText(mail::Step::Connecting), this);
    stepLabel_->setObjectName(QStringLiteral("stepLabel"));
    // Wide enough for the window's title, the program's name, to show whole.
    stepLabel_->setMinimumWidth(320);
    cancelButton_ = new QPushButton(QStringLiteral("中止"), this);
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    cancelButton_->setAutoDefault(true);
    connect(cancelButton_, &QPushButton::clicked, this, &ProgressWindow::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancelButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(stepLabel_);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString ProgressWindow::stepText(mail::Step step) {
    switch (step) {
        case mail::Step::Connecting:
            return QStringLiteral("接続中…");
        case mail::Step::Encrypting:
            return QStringLiteral("暗号化…");
        case mail::Step::LoggingIn:
            return QStringLiteral("ログイン…");
        case mail::Step::Sending:
            return QStringLiteral("送信中…");
        case mail::Step::AwaitingReply:
            return QStringLiteral("応答待ち…");
    }
    return QString();
}

void ProgressWindow::showStep(mail::Step step) {
    stepLabel_->setText(stepText(step));
}

void ProgressWindow::reject() {
    // The window stays until the send has really ended; it only asks for the end here.
    cancelButton_->setEnabled(false);
    stepLabel_->setText(QStringLiteral("中止しています…"));
    emit cancelRequested();
}

}  // namespace korv
