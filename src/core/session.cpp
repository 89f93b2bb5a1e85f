#include "core/session.h"

#include "base/read_file.h"
#include "base/safe_write.h"
#include "base/text.h"
#include "core/mail_module.h"
#include "core/pictures.h"
#include "core/reasons.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace korv {

using reasons::KeptFile;

Session::Session(WorkingFolder folder, automation::Registry& registry, const QString& mailModuleFile)
    : folder_(std::move(folder)), registry_(registry),
      mailModule_(mailModuleFile.isEmpty() ? std::make_unique<MailModule>()
                                           : std::make_unique<MailModule>(mailModuleFile)) {}

Session::~Session() = default;

StartUp Session::startUp() {
    removeStaleTemporaryFiles(folder_.path());
    StartUp found;

    // A missing or unreadable file changes nothing, as it always has; one that is there but too
    // large, or fails part-way, is left alone and said so.
    const auto settings = readWholeFile(folder_.settingsFile());
    if (!settings) {
        settingsUnread_ = true;
        found.problems.append(reasons::notRead(KeptFile::Settings, folder_.settingsFile(), settings.failure()));
    } else if (*settings) {
        const SettingsFileValues read = parseSettingsFile(**settings, {mail_, choices_});
        mail_ = read.mail;
        choices_ = read.choices;
    }
    const auto account = readWholeFile(folder_.accountFile());
    if (!account) {
        accountUnread_ = true;
        found.problems.append(reasons::notRead(KeptFile::Account, folder_.accountFile(), account.failure()));
    } else {
        account_ = parseAccountFile(account->value_or(QByteArray()));
    }
    history_.load(folder_.addressHistoryFile());
    // Only a login needs a password: without one the secret store is never asked.
    if (!account_.login.isEmpty()) secrets_.load();

    // A wallpaper made in an earlier run is both the preview and the picture to convert.
    picture_.reset();
    for (const WallpaperKind kind : {WallpaperKind::Gif, WallpaperKind::Jpeg}) {
        const QString path = folder_.wallpaperFile(kind);
        if (isReadableFile(path)) {
            picture_ = ChosenPicture{path, WorkingFolder::wallpaperName(kind)};
            if (auto image = loadPicture(path))  // a damaged one shows nothing
                found.earlierWallpaper = Wallpaper{path, kind, QFileInfo(path).size(), *image};
            break;
        }
    }
    return found;
}

Outcome Session::writeSettings() {
    if (settingsUnread_) return reasons::notRewritten(KeptFile::Settings, folder_.settingsFile());
    const Outcome written = replaceFile(folder_.settingsFile(), formatSettingsFile({mail_, choices_}));
    if (!written) return reasons::notSaved(KeptFile::Settings, folder_.settingsFile(), written.failure());
    return {};
}

Outcome Session::writeAccountFile() {
    if (accountUnread_) return reasons::notRewritten(KeptFile::Account, folder_.accountFile());
    const Outcome written = replaceFile(folder_.accountFile(), formatAccountFile(account_));
    if (!written) return reasons::notSaved(KeptFile::Account, folder_.accountFile(), written.failure());
    return {};
}

Session::AccountEdit Session::accountEdit() const {
    return {mail_.senderAddress, mail_.smtpServer, account_.login, secrets_.password(), account_.security,
            account_.trustedKeys};
}

Outcome Session::applyAccountEdit(const AccountEdit& edit) {
    QStringList failures;
    QString details;
    // Letter case counts: "Smtp.example.jp" is a change from "smtp.example.jp".
    if (edit.senderAddress != mail_.senderAddress || edit.smtpServer != mail_.smtpServer) {
        // Both are stored together, even when only one of them changed.
        mail_.senderAddress = edit.senderAddress;
        mail_.smtpServer = edit.smtpServer;
        if (const Outcome written = writeSettings(); !written) {
            failures << written.failure().reason;
            details = written.failure().details;
        }
    }
    if (edit.login != account_.login || edit.security != account_.security || edit.trustedKeys != account_.trustedKeys) {
        account_.login = edit.login;
        account_.security = edit.security;
        account_.trustedKeys = edit.trustedKeys;
        if (const Outcome written = writeAccountFile(); !written) {
            failures << written.failure().reason;
            details = written.failure().details;
        }
    }
    if (edit.password != secrets_.password()) secrets_.store(edit.password);
    if (!failures.isEmpty()) return fail(failures.join(u'\n'), details);
    return {};
}

void Session::trust(QList<TrustedKey>& keys, const ServerCertificate& certificate) {
    const TrustedKey key{certificate.host, certificate.port, certificate.publicKeySha256};
    // One key per server and port: a newer decision replaces the older one.
    keys.removeIf(
        [&](const TrustedKey& k) { return k.host.compare(key.host, Qt::CaseInsensitive) == 0 && k.port == key.port; });
    keys.append(key);
}

Outcome Session::trustCertificate(const ServerCertificate& certificate) {
    trust(account_.trustedKeys, certificate);
    return writeAccountFile();
}

bool Session::isPictureChosen() const {
    return picture_ && !picture_->path.isEmpty();
}

void Session::choosePicture(const QString& path, const QString& title) {
    // A frame belongs to its picture; choosing the same one again keeps it.
    if (!picture_ || path != picture_->path) frame_.reset();
    picture_ = ChosenPicture{path, title};
}

Outcome Session::choosePictureData(const QImage& image, const QString& title) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // Quick to write: the file only lives until it has been converted.
    if (image.isNull() || !image.save(&buffer, "PNG", 80)) return reasons::pictureDataUnreadable();
    const QString path = folder_.pastedPictureFile();
    if (const Outcome written = replaceFile(path, png); !written)
        return reasons::notSaved(KeptFile::PastedPicture, path, written.failure());
    // Another picture, even though it is kept under the same name: the earlier frame goes.
    frame_.reset();
    picture_ = ChosenPicture{path, title};
    return {};
}

void Session::chooseDroppedFile(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    choosePicture(path, slash < 0 ? path : trimAsciiSpaces(QStringView(path).mid(slash + 1)));
}

}  // namespace korv
