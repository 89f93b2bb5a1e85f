// The transfer: the wallpaper of the chosen kind is mailed to the device through the mail module.

#include "base/text.h"
#include "core/mail_module.h"
#include "core/pictures.h"
#include "core/reasons.h"
#include "core/session.h"

namespace korv {

Result<OutgoingMail> Session::prepareMail() const {
    // The kind chosen now decides which wallpaper goes, whichever conversion made it.
    const QString attachment = folder_.wallpaperFile(choices_.wallpaperKind);
    if (!isReadableFile(attachment)) return reasons::choosePicture();
    // Only a whole wallpaper goes: never one that a full disk or a killed write cut short.
    if (const Outcome whole = checkWallpaper(attachment, choices_.wallpaperKind); !whole) return whole.failure();
    return OutgoingMail{mail_.deviceAddress, QStringLiteral("Korvelin Wallpaper"), pictureStem(pictureTitle()),
                        attachment};
}

MailAccount Session::mailAccount(const AccountEdit& edit) const {
    return MailAccount{edit.smtpServer, edit.senderAddress, edit.login, edit.password, edit.security, edit.trustedKeys};
}

std::unique_ptr<MailJob> Session::startSending(const OutgoingMail& mail) {
    auto job = std::make_unique<MailJob>(*mailModule_, MailJob::Kind::Send, mail, mailLimits_);
    // Made before anyone else watches the job: the address is remembered before the window says
    // the mail went.
    QObject::connect(job.get(), &MailJob::sent, job.get(), [this, recipient = mail.recipient](const TransferResult& sent) {
        if (sent) history_.add(recipient);
    });
    startWithPassword(*job, [this] { return accountEdit(); });
    return job;
}

std::unique_ptr<MailJob> Session::startConnectionTest(const AccountEdit& edit) {
    auto job = std::make_unique<MailJob>(*mailModule_, MailJob::Kind::ConnectionTest, OutgoingMail{}, mailLimits_);
    startWithPassword(*job, [edit] { return edit; });
    return job;
}

void Session::startWithPassword(MailJob& job, const std::function<AccountEdit()>& edit) {
    // A login needs its password: while the secret store is still answering (it may be asking the
    // user to unlock it), the job waits. The account is taken as it is when the job starts.
    if (!edit().login.isEmpty() && edit().password.isEmpty() && !secrets_.isLoaded()) {
        QObject::connect(&secrets_, &SecretStore::passwordLoaded, &job, [this, &job, edit] {
            AccountEdit now = edit();
            if (now.password.isEmpty()) now.password = secrets_.password();
            job.start(mailAccount(now));
        });
        secrets_.load();
        return;
    }
    // The settings are handed over as copies: a transfer never changes them.
    job.start(mailAccount(edit()));
}

}  // namespace korv
