// The transfer: the wallpaper of the chosen kind is mailed to the device, on a thread of its own,
// while the window stays alive.

#include "core/session.h"
#include "windows/certificate_question.h"
#include "windows/input_hold.h"
#include "windows/main_window.h"
#include "windows/progress_window.h"
#include "windows/prompts.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace korv {

namespace {

// A send that ends within this shows no progress window at all.
constexpr int kProgressDelayMs = 500;

}  // namespace

void MainWindow::onTransferClicked() {
    if (isSending()) return;
    transferButton_->setEnabled(false);
    sentNotice_->hide();

    const Result<mail::Mail> mail = session_.prepareMail();
    if (!mail) {
        prompts_.message(this, mail.failure().reason, mail.failure().details);
        transferButton_->setEnabled(true);
        emit transferFinished();
        return;
    }
    inputHold_ = std::make_unique<InputHold>(this);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    sending_ = session_.startSending(*mail);
    MailJob* job = sending_.get();
    lastStep_ = mail::Step::Connecting;
    connect(job, &MailJob::stepReached, this, [this](mail::Step step) {
        lastStep_ = step;
        if (progress_) progress_->showStep(step);
    });
    connect(job, &MailJob::sent, this, [this](const mail::SendResult& result) {
        finishSending();
        if (result) {
            sentNotice_->show();
        } else if (result.failure().kind == mail::MailFailure::Kind::Cancelled) {
            prompts_.message(this, QStringLiteral("送信を中止しました。メールは送られていません。"));
        } else if (result.failure().certificate &&
                   result.failure().kind == mail::MailFailure::Kind::CertificateUntrusted &&
                   prompts_.ask(this, certificateQuestion(result.failure()), QStringLiteral("信頼する"),
                                QStringLiteral("信頼しない"))) {
            // The user trusts this server's key from now on: the send is made again with it.
            if (const Outcome trusted = session_.trustCertificate(*result.failure().certificate); !trusted)
                prompts_.message(this, trusted.failure().reason, trusted.failure().details);
            transferButton_->setEnabled(true);
            onTransferClicked();
            return;
        } else {
            prompts_.message(this, QStringLiteral("エラー") + result.failure().reason, result.failure().details);
        }
        transferButton_->setEnabled(true);
        emit transferFinished();
    });
    // Quick sends show no window at all; a slow one shows where it is and can be stopped.
    QTimer::singleShot(kProgressDelayMs, job, [this] {
        if (!isSending() || progress_) return;
        progress_ = new ProgressWindow(this);
        progress_->showStep(lastStep_);  // where the send is by now
        connect(progress_, &ProgressWindow::cancelRequested, this, [this] {
            if (sending_) sending_->cancel();
        });
        QApplication::restoreOverrideCursor();
        progress_->open();
    });
}

void MainWindow::finishSending() {
    if (progress_) {
        progress_->done(QDialog::Accepted);
        progress_->deleteLater();
        progress_ = nullptr;
    } else {
        QApplication::restoreOverrideCursor();
    }
    inputHold_.reset();
    // The job has delivered its answer; its thread has ended or is about to.
    sending_.release()->deleteLater();
}

void MainWindow::onConvertAndTransferTriggered() {
    if (!convert()) return;
    onTransferClicked();
}

}  // namespace korv
