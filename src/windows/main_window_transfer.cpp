// The transfer: the wallpaper of the chosen kind is mailed to the device, on a thread of its own,
// while the window stays alive.

#include "core/session.h"
#include "windows/address_completer.h"
#include "windows/busy_work.h"
#include "windows/certificate_question.h"
#include "windows/main_window.h"
#include "windows/messages.h"
#include "windows/progress_window.h"
#include "windows/prompts.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPushButton>

namespace korv {

void MainWindow::onTransferClicked() {
    if (isSending() || isConverting()) return;
    // Disabling the focused button hands the focus to the next control; a transfer that began
    // there gives it back when it ends, so Space or Enter sends again rather than ticking a box.
    transferHadFocus_ = focusWidget() == transferButton_;
    sendAgain();
}

void MainWindow::sendAgain() {
    transferButton_->setEnabled(false);
    sentNotice_->hide();

    const Result<OutgoingMail> mail = session_.prepareMail();
    if (!mail) {
        prompts_.message(this, mail.failure().reason, mail.failure().details);
        endTransfer();
        return;
    }
    // The progress window says which server the program is talking to.
    const QString server = session_.mailSettings().smtpServer.trimmed();
    const auto progressText = [server](TransferStep step) {
        return server.isEmpty() ? ProgressWindow::stepText(step)
                                : QStringLiteral("%1\nサーバー: %2").arg(ProgressWindow::stepText(step), server);
    };
    busy_ = std::make_unique<BusyWork>(this, progressText(TransferStep::Connecting));
    sending_ = session_.startSending(*mail);
    MailJob* job = sending_.get();
    connect(busy_.get(), &BusyWork::cancelRequested, job, &MailJob::cancel);
    connect(job, &MailJob::stepReached, this, [this, progressText](TransferStep step) {
        if (busy_) busy_->setText(progressText(step));
    });
    connect(job, &MailJob::sent, this, [this](const TransferResult& result) {
        finishSending();
        if (result) {
            sentNotice_->show();
            // Said aloud too, as it appears.
            QAccessibleEvent shown(sentNotice_, QAccessible::Alert);
            QAccessible::updateAccessibility(&shown);
        } else if (result.failure().kind == TransferFailure::Kind::Cancelled) {
            // Whether the mail may have gone already is the mail module's to say.
            prompts_.message(this, result.failure().reason, result.failure().details);
        } else if (result.failure().certificate &&
                   result.failure().kind == TransferFailure::Kind::CertificateUntrusted &&
                   prompts_.ask(this, certificateQuestion(result.failure()), QStringLiteral("信頼する"),
                                QStringLiteral("信頼しない"))) {
            // The user trusts this server's key from now on: the send is made again with it.
            if (const Outcome trusted = session_.trustCertificate(*result.failure().certificate); !trusted)
                prompts_.message(this, trusted.failure().reason, trusted.failure().details);
            sendAgain();
            return;
        } else {
            prompts_.message(this, messages::transferFailed(result.failure().reason), result.failure().details);
        }
        endTransfer();
    });
}

void MainWindow::endTransfer() {
    addressCompleter_->refresh();  // a send that went adds its address
    transferButton_->setEnabled(true);
    if (transferHadFocus_) transferButton_->setFocus();
    emit transferFinished();
}

void MainWindow::finishSending() {
    busy_.reset();
    // The job has delivered its answer; its thread has ended or is about to.
    sending_.release()->deleteLater();
}

void MainWindow::onConvertAndTransferTriggered() {
    convert([this] { onTransferClicked(); });
}

}  // namespace korv
