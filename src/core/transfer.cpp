// The transfer: the wallpaper of the chosen kind is mailed to the device through the mail module.

#include "base/text.h"
#include "core/pictures.h"
#include "core/session.h"

namespace korv {
namespace {

mail::Security securityFor(ConnectionSecurity security) {
    switch (security) {
        case ConnectionSecurity::Auto:
            return mail::Security::Auto;
        case ConnectionSecurity::StartTls:
            return mail::Security::StartTls;
        case ConnectionSecurity::Tls:
            return mail::Security::Tls;
        case ConnectionSecurity::None:
            return mail::Security::None;
    }
    return mail::Security::Auto;
}

}  // namespace

Result<mail::Mail> Session::prepareMail() const {
    // The kind chosen now decides which wallpaper goes, whichever conversion made it.
    const QString attachment = folder_.wallpaperFile(choices_.wallpaperKind);
    if (!isReadableFile(attachment)) return fail(QStringLiteral("画像ファイルを選んでください"));
    // Only a whole wallpaper goes: never one that a full disk or a killed write cut short.
    if (const Outcome whole = checkWallpaper(attachment, choices_.wallpaperKind); !whole) return whole.failure();
    return mail::Mail{mail::RecipientAddress(mail_.deviceAddress), QStringLiteral("Korvelin Wallpaper"),
                      pictureStem(picture_.title), attachment};
}

mail::Account Session::mailAccount(const AccountEdit& edit) const {
    mail::Account account;
    account.server = edit.smtpServer;
    account.sender = mail::SenderAddress(edit.senderAddress);
    account.login = edit.login;
    account.password = edit.login.isEmpty() ? QString() : edit.password;
    account.security = securityFor(edit.security);
    for (const TrustedKey& key : account_.trustedKeys)
        account.pinnedKeys.append(mail::PinnedKey{key.host, key.port, key.sha256});
    return account;
}

std::unique_ptr<MailJob> Session::startSending(const mail::Mail& mail) {
    auto job = std::make_unique<MailJob>(mailModule_, MailJob::Kind::Send, mail, mailLimits_);
    startWithPassword(*job, [this] { return accountEdit(); });
    return job;
}

std::unique_ptr<MailJob> Session::startConnectionTest(const AccountEdit& edit) {
    auto job = std::make_unique<MailJob>(mailModule_, MailJob::Kind::ConnectionTest, mail::Mail{}, mailLimits_);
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
