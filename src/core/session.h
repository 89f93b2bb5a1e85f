#pragma once

#include "automation/registry.h"
#include "base/result.h"
#include "core/address_history.h"
#include "core/converter.h"
#include "core/converter_task.h"
#include "core/mail_job.h"
#include "core/secret_store.h"
#include "core/transfer_types.h"
#include "core/working_folder.h"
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

class StagingFolder;

// A wallpaper the conversion made, ready to show.
struct Wallpaper {
    QString path;
    WallpaperKind kind = WallpaperKind::Gif;
    qint64 bytes = 0;
    QImage image;
};

// What a conversion hands back: the wallpaper, and the picture's path as the component left it.
struct ConversionResult {
    Wallpaper wallpaper;
    QString picturePath;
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
    // `mailModuleFile`: the mail module's file name, when not the program's own (tests).
    Session(WorkingFolder folder, automation::Registry& registry, const QString& mailModuleFile = QString());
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
    // The device addresses a wallpaper was sent to, most recent first (at most ten). A send that
    // the server accepted adds its address.
    const QStringList& sentAddresses() const { return history_.addresses(); }
    void forgetSentAddress(const QString& address) { history_.forget(address); }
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
        // The servers' keys trusted; a connection test may add one, stored with the rest on OK.
        QList<TrustedKey> trustedKeys;
    };
    AccountEdit accountEdit() const;
    // Stores the edits. korvimag.ini is written when the sender or the server changed (both are
    // stored then), the account file when the login, the security or the trusted keys changed,
    // and the password goes to the secret store when it changed. Every value is kept even when a
    // file cannot be written; the failure says which file and why.
    Outcome applyAccountEdit(const AccountEdit& edit);
    // Trusts a server's key from now on, for that server name and port alone, and writes the
    // account file.
    Outcome trustCertificate(const ServerCertificate& certificate);
    // The same trust added to a list of keys: one key per server and port, the newer decision
    // replacing the older one.
    static void trust(QList<TrustedKey>& keys, const ServerCertificate& certificate);

    // --- The picture ---
    // Nothing until a picture is chosen (or an earlier wallpaper found at start-up).
    const std::optional<ChosenPicture>& picture() const { return picture_; }
    // The picture's name as shown: "指定されていません" while none is chosen.
    QString pictureTitle() const { return picture_ ? picture_->title : kNotChosenMarker; }
    bool isPictureChosen() const;
    // A picture confirmed in the open dialog: its path and the name the dialog gives.
    void choosePicture(const QString& path, const QString& title);
    // A dropped file: the name is the part after the last "/", trimmed of spaces.
    void chooseDroppedFile(const QString& path);
    // Picture data (pasted from the clipboard, or dragged out of a browser): kept as a PNG of the
    // program's own in the working folder and chosen under `title`. The failure says why it could
    // not be kept.
    Outcome choosePictureData(const QImage& image, const QString& title);

    // The part of the picture the user framed (and how they turned it); nothing for today's
    // centre. Kept until another picture is chosen.
    const std::optional<PictureFrame>& frame() const { return frame_; }
    void setFrame(const PictureFrame& frame) { frame_ = frame; }

    // Work with the converter runs on a thread of its own; these are watched from the window.
    using PreviewTask = ConverterTaskOf<QImage>;
    using FrameSearchTask = ConverterTaskOf<QRectF>;
    using ConversionTask = ConverterTaskOf<ConversionResult>;

    // The upright picture fitted inside `size`, decoded small (for the framing window).
    std::unique_ptr<PreviewTask> startPreview(const QSize& size);
    // The region of the wallpaper's shape on the most interesting part of the picture turned by
    // `turn`, as fractions of the turned picture.
    std::unique_ptr<FrameSearchTask> startFindingInterestingFrame(int turn);

    // --- Conversion ---
    // Why a conversion would be refused now ("画像ファイルを選んでください", "メールアドレスが不正です").
    Outcome checkConvertible() const;
    // Starts converting the chosen picture into korvimag.gif or korvimag.jpg in the working
    // folder. The checks come first (a refusal is their failure), then the component's settings
    // dialog when it is asked for, on this thread; the conversion itself runs on a thread of its
    // own. A failure before it starts reads "画像を変換できませんでした。…", as the task's does.
    Result<std::unique_ptr<ConversionTask>> startConversion(const ConversionHooks& hooks = {});
    // The same conversion, done on this thread from start to end (tests, benchmarks).
    Result<ConversionResult> convert(const ConversionHooks& hooks = {});
    // The last wallpaper a conversion made in this run.
    const std::optional<Wallpaper>& lastWallpaper() const { return lastWallpaper_; }

    // --- Transfer ---
    // The mail for the wallpaper of the kind chosen now, or why it cannot go.
    Result<OutgoingMail> prepareMail() const;
    // Starts sending it on a thread of its own. When a login is set and the password is still
    // being read from the secret store, the send starts once it is there.
    std::unique_ptr<MailJob> startSending(const OutgoingMail& mail);
    // Starts a connection test with the account as edited (stored or not).
    std::unique_ptr<MailJob> startConnectionTest(const AccountEdit& edit);
    // Time limits and trust for sends; tests shorten them.
    void setMailLimits(const MailLimits& limits) { mailLimits_ = limits; }

private:
    struct ConversionPlan;
    Result<ConversionPlan> planConversion() const;
    static Outcome configure(Converter& converter, const ConversionPlan& plan);
    static Result<ConversionResult> runConversion(const ConversionPlan& plan, Converter& converter);
    void take(const ConversionResult& converted);
    MailAccount mailAccount(const AccountEdit& edit) const;
    void startWithPassword(MailJob& job, const std::function<AccountEdit()>& edit);
    Outcome writeAccountFile();

    WorkingFolder folder_;
    automation::Registry& registry_;
    std::unique_ptr<MailModule> mailModule_;
    MailLimits mailLimits_;
    SecretStore secrets_;

    MailSettings mail_;
    StoredChoices choices_;
    AccountFileValues account_;
    std::optional<ChosenPicture> picture_;
    std::optional<PictureFrame> frame_;
    std::optional<Wallpaper> lastWallpaper_;
    AddressHistory history_;
    // Set when the file was there at start-up but could not be read whole: it is not rewritten.
    bool settingsUnread_ = false;
    bool accountUnread_ = false;
    // Last, so that its threads are waited for before anything they use goes.
    ConverterThreads converterThreads_;
};

}  // namespace korv
