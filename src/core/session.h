#pragma once

#include "automation/registry.h"
#include "base/result.h"
#include "core/mail_client.h"
#include "core/secret_store.h"
#include "core/working_folder.h"
#include "mail/mail_service.h"
#include "settings/account_file.h"
#include "settings/settings_file.h"

#include <QImage>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace korv {

// Stands for "no picture chosen" where the picture's name is shown.
inline const QString kNotChosenMarker = QStringLiteral("指定されていません");

// The picture to convert: its full path, and its name as shown and as the output and the mail's
// body are named after it.
struct ChosenPicture {
    QString path;
    QString title;
};

// A wallpaper the conversion made, ready to show.
struct Wallpaper {
    QString path;
    WallpaperKind kind = WallpaperKind::Gif;
    qint64 bytes = 0;
    QImage image;
};

// What a conversion tells whoever watches it.
struct ConversionHooks {
    // The converter's own settings dialog is about to open (true) or has closed (false): a person
    // is being asked something, so the wait cursor should go meanwhile.
    std::function<void(bool asking)> settingsDialog;
};

// What a start-up found.
struct StartUp {
    std::optional<Wallpaper> earlierWallpaper;  // the preview, when a wallpaper of an earlier run loads
    // Settings files that are there but could not be read whole: each is left as it is (never
    // rewritten from a part of it) and the user is told.
    QList<Failure> problems;
};

// One run of the program: the settings, the working folder, the two stored choices, the chosen
// picture and the last wallpaper, and what can be done with them. The windows show this state and
// pass the user's actions here; nothing here shows a window of its own, except that the converter
// component may show its settings dialog when asked to.
class Session {
public:
    Session(WorkingFolder folder, automation::Registry& registry,
            QString mailModuleFile = mail::kMailModuleFile);
    ~Session();

    const WorkingFolder& folder() const { return folder_; }

    // --- Start-up and shutdown ---
    // Sweeps temporary files that an interrupted write left, reads the two settings files (a
    // missing or unreadable one changes nothing) and takes up a wallpaper of an earlier run as
    // the picture to convert.
    StartUp startUp();
    // Writes korvimag.ini; the failure names the file and the reason.
    Outcome writeSettings();

    // --- Settings ---
    const MailSettings& mailSettings() const { return mail_; }
    // The device's address follows the main window's box on every change.
    void setDeviceAddress(const QString& address) { mail_.deviceAddress = address; }
    const StoredChoices& choices() const { return choices_; }
    void setSettingsDialogChoice(SettingsDialogChoice choice) { choices_.settingsDialog = choice; }
    void setWallpaperKind(WallpaperKind kind) { choices_.wallpaperKind = kind; }

    // --- The mail account ---
    const AccountFileValues& account() const { return account_; }
    SecretStore& secrets() { return secrets_; }
    // What the account window edits.
    struct AccountEdit {
        QString senderAddress;
        QString smtpServer;
        QString login;
        QString password;
        ConnectionSecurity security = ConnectionSecurity::Auto;
    };
    AccountEdit accountEdit() const;
    // Stores the edits. korvimag.ini is written when the sender or the server changed (both are
    // stored then), the account file when the login or the security changed, and the password
    // goes to the secret store when it changed. Every value is kept even when a file cannot be
    // written; the failure says which file and why.
    Outcome applyAccountEdit(const AccountEdit& edit);
    // Trusts a server's key from now on (see mail::Certificate) and writes the account file.
    Outcome trustCertificate(const mail::Certificate& certificate);

    // --- The picture ---
    const ChosenPicture& picture() const { return picture_; }
    bool isPictureChosen() const;
    // A picture confirmed in the open dialog: its path and the name the dialog gives.
    void choosePicture(const QString& path, const QString& title);
    // A dropped file: the name is the part after the last "/", trimmed of spaces.
    void chooseDroppedFile(const QString& path);

    // The part of the picture the user framed, as fractions of the upright picture; nothing for
    // today's centre. Kept until another picture is chosen.
    const std::optional<QRectF>& frame() const { return frame_; }
    void setFrame(const QRectF& frame) { frame_ = frame; }

    // The upright picture fitted inside `size`, decoded small (for the framing window).
    Result<QImage> renderPreview(const QSize& size);
    // The frame on the most interesting part of the picture.
    Result<QRectF> findInterestingFrame();

    // --- Conversion ---
    // Why a conversion would be refused now ("画像ファイルを選んでください", "メールアドレスが不正です").
    Outcome checkConvertible() const;
    // Converts the chosen picture into korvimag.gif or korvimag.jpg in the working folder.
    Result<Wallpaper> convert(const ConversionHooks& hooks = {});
    // The last wallpaper a conversion made in this run.
    const std::optional<Wallpaper>& lastWallpaper() const { return lastWallpaper_; }

    // --- Transfer ---
    // The mail for the wallpaper of the kind chosen now, or why it cannot go.
    Result<mail::Mail> prepareMail() const;
    // Starts sending it on a thread of its own. When a login is set and the password is still
    // being read from the secret store, the send starts once it is there.
    std::unique_ptr<MailJob> startSending(const mail::Mail& mail);
    // Starts a connection test with the account as edited (stored or not).
    std::unique_ptr<MailJob> startConnectionTest(const AccountEdit& edit);
    // Time limits and trust for sends; tests shorten them.
    void setMailLimits(const mail::Limits& limits) { mailLimits_ = limits; }

private:
    mail::Account mailAccount(const AccountEdit& edit) const;
    void startWithPassword(MailJob& job, const std::function<AccountEdit()>& edit);
    Outcome writeAccountFile();
    Result<std::unique_ptr<automation::Object>> createConverter();

    WorkingFolder folder_;
    automation::Registry& registry_;
    MailModule mailModule_;
    mail::Limits mailLimits_;
    SecretStore secrets_;

    MailSettings mail_;
    StoredChoices choices_;
    AccountFileValues account_;
    ChosenPicture picture_;
    std::optional<QRectF> frame_;
    std::optional<Wallpaper> lastWallpaper_;
    // Set when the file was there at start-up but could not be read whole: it is not rewritten.
    bool settingsUnread_ = false;
    bool accountUnread_ = false;
};

}  // namespace korv
