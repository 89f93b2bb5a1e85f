#include "core/session.h"

#include "base/safe_write.h"
#include "base/text.h"
#include "core/pictures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace korv {
namespace {

// The settings files are a few short lines; a little more than that is never read.
constexpr qint64 kMaxSettingsBytes = 64 * 1024;

// Nothing when the file cannot be read now (missing, a folder, not allowed).
std::optional<QByteArray> readSmallFile(const QString& path) {
    QFile file(path);
    if (!isReadableFile(path) || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.read(kMaxSettingsBytes);
}

Failure notSaved(const QString& what, const QString& path, const Failure& why) {
    return fail(QStringLiteral("%1「%2」を保存できませんでした。\n理由: %3")
                    .arg(what, QDir::toNativeSeparators(path), why.reason),
                why.details);
}

}  // namespace

Session::Session(WorkingFolder folder, automation::Registry& registry, QString mailModuleFile)
    : folder_(std::move(folder)), registry_(registry), mailModule_(std::move(mailModuleFile)) {}

Session::~Session() = default;

StartUp Session::startUp() {
    removeStaleTemporaryFiles(folder_.path());

    if (const auto settings = readSmallFile(folder_.settingsFile())) {
        const SettingsFileValues read = parseSettingsFile(*settings, {mail_, choices_});
        mail_ = read.mail;
        choices_ = read.choices;
    }
    account_ = parseAccountFile(readSmallFile(folder_.accountFile()).value_or(QByteArray()));
    // Only a login needs a password: without one the secret store is never asked.
    if (!account_.login.isEmpty()) secrets_.load();

    // A wallpaper made in an earlier run is both the preview and the picture to convert.
    StartUp found;
    QString name = kNotChosenMarker;
    for (const WallpaperKind kind : {WallpaperKind::Gif, WallpaperKind::Jpeg}) {
        const QString path = folder_.wallpaperFile(kind);
        if (isReadableFile(path)) {
            name = WorkingFolder::wallpaperName(kind);
            if (auto image = loadPicture(path))  // a damaged one shows nothing
                found.earlierWallpaper = Wallpaper{path, kind, QFileInfo(path).size(), *image};
            break;
        }
    }
    picture_ = {folder_.file(name), name};
    return found;
}

Outcome Session::writeSettings() {
    const Outcome written = replaceFile(folder_.settingsFile(), formatSettingsFile({mail_, choices_}));
    if (!written) return notSaved(QStringLiteral("設定ファイル"), folder_.settingsFile(), written.failure());
    return {};
}

Outcome Session::writeAccountFile() {
    const Outcome written = replaceFile(folder_.accountFile(), formatAccountFile(account_));
    if (!written) return notSaved(QStringLiteral("アカウントの設定ファイル"), folder_.accountFile(), written.failure());
    return {};
}

Session::AccountEdit Session::accountEdit() const {
    return {mail_.senderAddress, mail_.smtpServer, account_.login, secrets_.password(), account_.security};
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
    if (edit.login != account_.login || edit.security != account_.security) {
        account_.login = edit.login;
        account_.security = edit.security;
        if (const Outcome written = writeAccountFile(); !written) {
            failures << written.failure().reason;
            details = written.failure().details;
        }
    }
    if (edit.password != secrets_.password()) secrets_.store(edit.password);
    if (!failures.isEmpty()) return fail(failures.join(u'\n'), details);
    return {};
}

Outcome Session::trustCertificate(const mail::Certificate& certificate) {
    const TrustedKey key{certificate.host, certificate.port, certificate.publicKeySha256};
    // One key per server and port: a newer decision replaces the older one.
    account_.trustedKeys.removeIf(
        [&](const TrustedKey& k) { return k.host.compare(key.host, Qt::CaseInsensitive) == 0 && k.port == key.port; });
    account_.trustedKeys.append(key);
    return writeAccountFile();
}

bool Session::isPictureChosen() const {
    return !picture_.path.isEmpty() && picture_.title != kNotChosenMarker;
}

void Session::choosePicture(const QString& path, const QString& title) {
    // A frame belongs to its picture; choosing the same one again keeps it.
    if (path != picture_.path) frame_.reset();
    picture_ = {path, title};
}

void Session::chooseDroppedFile(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    choosePicture(path, slash < 0 ? path : trimAsciiSpaces(QStringView(path).mid(slash + 1)));
}

}  // namespace korv
