/*
 * Builds every Failure the core shows a person, as Japanese text with each file path passed
 * through shown(). The wrapping functions (notSaved, notRead, stagingFolderNotMade, notConverted,
 * converterUnusable) put the inner failure's reason into their own sentence and carry its details
 * and systemError on unchanged. The others are made with fail(), and their closing advice comes
 * from the shared sentences defined below, so the same wording ends many reasons.
 */
#include "core/reasons.h"

#include "base/system_errors.h"

#include <QDir>

namespace korv::reasons {
namespace {

// Every path a person reads goes through here, so all messages write a file name the same way.
QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// A settings file read in part is worth a look before the program writes to it again.
const QString kCheckAndRestart = QStringLiteral("ファイルを確かめてから、プログラムを起動し直してください。");
const QString kConvertAgain = QStringLiteral("もう一度変換してください。");
// A wallpaper is checked just before it is mailed: a new one is made with the button the user
// knows, and the mail sent again.
const QString kMakeWallpaperAgain = QStringLiteral("「変換実行」で壁紙を作り直してから、もう一度送ってください。");
const QString kReinstall = QStringLiteral("プログラムを入れ直してください。");

}  // namespace

Failure choosePicture() {
    return fail(QStringLiteral("画像ファイルを選んでください"));
}

Failure invalidAddress() {
    return fail(QStringLiteral("メールアドレスが不正です"));
}

// Gives the noun that starts the sentences in notSaved, notRead and notRewritten.
QString keptFileName(KeptFile file) {
    switch (file) {
        case KeptFile::Settings:
            return QStringLiteral("設定ファイル");
        case KeptFile::Account:
            return QStringLiteral("アカウントの設定ファイル");
        case KeptFile::PastedPicture:
            return QStringLiteral("画像ファイル");
        case KeptFile::Wallpaper:
            return QStringLiteral("壁紙ファイル");
    }
    // Reached only for a value outside the enum; the sentence then starts with nothing.
    return QString();
}

// The advice that ends the message is picked from why.systemError by writeErrorAdvice, so the same
// wording can advise differently for different system errors.
Failure notSaved(KeptFile file, const QString& path, const Failure& why) {
    return Failure{QStringLiteral("%1「%2」を保存できませんでした。\n理由: %3。\n%4")
                       .arg(keptFileName(file), shown(path), why.reason, writeErrorAdvice(why.systemError)),
                   why.details, why.systemError};
}

// Always ends with kCheckAndRestart rather than write advice, because the file is left untouched
// and the person has to look at it before the next run.
Failure notRead(KeptFile file, const QString& path, const Failure& why) {
    return Failure{QStringLiteral("%1「%2」を読み込めませんでした。\n理由: %3。\n"
                                  "このファイルは書き換えず、変更はこのファイルに保存しません。%4")
                       .arg(keptFileName(file), shown(path), why.reason, kCheckAndRestart),
                   why.details, why.systemError};
}

// Comes later in the run than notRead for the same file, so it wraps no failure: nothing went
// wrong with the system this time.
Failure notRewritten(KeptFile file, const QString& path) {
    return fail(QStringLiteral("%1「%2」は起動したときに読み込めなかったため、書き換えませんでした。\n%3")
                    .arg(keptFileName(file), shown(path), kCheckAndRestart));
}

Failure pictureDataUnreadable() {
    // Pasted or dropped alike: a file is what every program can hand over.
    return fail(QStringLiteral(
        "画像を読み取れませんでした。画像をいったんファイルに保存してから、そのファイルを選んでください。"));
}

Failure pictureNotOpened(const QString& path) {
    return fail(
        QStringLiteral("画像ファイル「%1」を開けません。ファイルがあるか、読み取り権限があるか確認してください。")
            .arg(shown(path)));
}

Failure pictureNotDecoded(const QString& path, const QString& details) {
    return fail(QStringLiteral("「%1」を画像として読み込めません。画像ファイルを選んでください。").arg(shown(path)),
                details);
}

// The reason follows on its own line, as "画像を変換できませんでした。" then a newline and why.reason.
Failure notConverted(const Failure& why) {
    return Failure{QStringLiteral("画像を変換できませんでした。\n%1").arg(why.reason), why.details, why.systemError};
}

Failure unrepresentableName(const QString& path) {
    return fail(QStringLiteral("画像ファイル「%1」の名前に、このプログラムでは扱えない文字が含まれているため、"
                               "ファイルを開けません。ファイルの名前を変えてから、もう一度選んでください。")
                    .arg(shown(path)));
}

Failure stagingFolderNotMade(const QString& folder, const Failure& why) {
    return Failure{QStringLiteral("作業用のフォルダーを「%1」に作れませんでした。\n理由: %2。\n%3")
                       .arg(shown(folder), why.reason, writeErrorAdvice(why.systemError)),
                   why.details, why.systemError};
}

Failure outputMissing(const QString& path) {
    return fail(QStringLiteral("変換結果のファイル「%1」ができていません。").arg(shown(path)) + kConvertAgain);
}

Failure wallpaperNotShown(const QString& path, const QString& details) {
    return fail(QStringLiteral("壁紙ファイル「%1」を表示できませんでした。").arg(shown(path)) + kConvertAgain, details);
}

Failure converterUnusable(const Failure& why) {
    return Failure{QStringLiteral("変換部品を使えませんでした: %1").arg(why.reason), why.details, why.systemError};
}

Failure converterFailed() {
    return fail(QStringLiteral("変換部品が失敗を報告しました。") + kConvertAgain);
}

Failure previewNotShown(const QString& title) {
    return fail(QStringLiteral("画像「%1」の縮小版を表示できませんでした。もう一度お試しください。").arg(title));
}

Failure noInterestingRegion() {
    return fail(QStringLiteral("画像の見どころを見つけられませんでした。枠を手で合わせてください。"));
}

// `size` is read only for WrongSize; the other faults ignore it, which is why it defaults to
// empty.
Failure wallpaperUnfit(const QString& path, WallpaperKind kind, WallpaperFault fault, QSize size) {
    const QString file = shown(path);
    QString what;
    switch (fault) {
        case WallpaperFault::Unreadable:
            what = QStringLiteral("壁紙ファイル「%1」を読み込めません。").arg(file);
            break;
        case WallpaperFault::TooLarge:
            what = QStringLiteral("壁紙ファイル「%1」は大きすぎるため、壁紙ではありません。").arg(file);
            break;
        case WallpaperFault::Empty:
            what = QStringLiteral("壁紙ファイル「%1」は空です。").arg(file);
            break;
        case WallpaperFault::NotOfKind:
            what = QStringLiteral("壁紙ファイル「%1」は %2 の画像ではありません。")
                       .arg(file, kind == WallpaperKind::Gif ? QStringLiteral("GIF") : QStringLiteral("JPEG"));
            break;
        case WallpaperFault::CutShort:
            what = QStringLiteral("壁紙ファイル「%1」は途中で切れているか、壊れています。").arg(file);
            break;
        // The stated target 112 × 94 is written out here rather than taken from kWallpaperWidth
        // and kWallpaperHeight. For a 120 × 90 file the text reads "…の大きさが 120 × 90 ピクセルで、112 × 94
        // ではありません。".
        case WallpaperFault::WrongSize:
            what = QStringLiteral("壁紙ファイル「%1」の大きさが %2 × %3 ピクセルで、112 × 94 ではありません。")
                       .arg(file, QString::number(size.width()), QString::number(size.height()));
            break;
    }
    // Every fault gets the same ending, asking for a new wallpaper through 変換実行 and a new send.
    return fail(what + kMakeWallpaperAgain);
}

// `moduleFile` is named as given, not passed through shown(), and the advice is to reinstall.
Failure mailServiceNotStarted(const QString& moduleFile) {
    return fail(QStringLiteral("モジュール「%1」がメールの送信を始められませんでした。").arg(moduleFile) + kReinstall);
}

Failure sendCancelled() {
    return fail(QStringLiteral("送信を中止しました。メールは送られていません。"));
}

Failure connectionTestCancelled() {
    return fail(QStringLiteral("接続テストを中止しました。"));
}

}  // namespace korv::reasons
