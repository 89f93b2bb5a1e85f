/*
 * Builds the Failure values a conversion reports: a Japanese sentence for the user, optional
 * technical details and, where one exists, the system error number. Most builders pass through
 * fail(sentence, details). The two about reading and writing files construct Failure directly so
 * that the error number travels with it. Reasons about settings or calls that the converter cannot
 * accept go through byCallingProgram, which adds the advice about mismatched versions. Paths are
 * shown with QDir::toNativeSeparators, while names are inserted exactly as they are passed in.
 */
#include "converter/reasons.h"

#include "base/system_errors.h"
#include "converter/picture.h"

#include <QDir>

#include <cerrno>
#include <cstring>

namespace korv::converter::reasons {

Failure cancelled() {
    return fail(QStringLiteral("変換を中止しました。"));
}

Failure noPath() {
    return fail(QStringLiteral("変換する画像ファイルが指定されていません。画像ファイルを選んでください。"));
}

Failure missing(const QString& path) {
    return fail(QStringLiteral("画像ファイル「%1」が見つかりません。ファイルが移動や削除されていないか確認して、"
                               "もう一度選んでください。")
                    .arg(QDir::toNativeSeparators(path)));
}

Failure folder(const QString& path) {
    return fail(
        QStringLiteral("「%1」はフォルダーです。画像ファイルを選んでください。").arg(QDir::toNativeSeparators(path)));
}

Failure notAFile(const QString& name) {
    return fail(QStringLiteral("「%1」は画像ファイルではありません。画像ファイルを選んでください。").arg(name));
}

// Built directly rather than through fail so that `error` is kept as the Failure's system error.
// The user's sentence gets its cause and advice from readErrorText and readErrorAdvice, and the
// details from systemErrorDetails.
Failure unreadable(const QString& name, int error) {
    return Failure{QStringLiteral("画像ファイル「%1」を読み込めません（%2）。%3")
                       .arg(name, readErrorText(error), readErrorAdvice(error)),
                   systemErrorDetails(error), error};
}

Failure notRecognised(const QString& name) {
    return fail(QStringLiteral("「%1」は画像ファイルではないか、対応していない形式です。BMP、JPEG、GIF、PNG、TIFF、"
                               "PhotoCD、HEIF（HEIC、AVIF）、WebP、JPEG XL の画像を選んでください。")
                    .arg(name));
}

Failure typeNotAccepted(const QString& name, SourceType type) {
    return fail(QStringLiteral("「%1」は %2 形式の画像ですが、%2 形式は変換の対象になっていません。別の形式の画像を"
                               "選んでください。")
                    .arg(name, sourceTypeLabel(type)));
}

// The user's sentence is the same whatever went wrong; the library's own words, such as those
// guarded() takes from a VError, go only into `details`.
Failure undecodable(const QString& name, const QString& details) {
    return fail(QStringLiteral("画像ファイル「%1」を読み取れません。ファイルが壊れているか途中で切れているか、"
                               "対応していない種類の画像です。ほかのソフトで開けるなら JPEG か PNG で保存し直して、"
                               "もう一度変換してください。")
                    .arg(name),
                details);
}

Failure changedWhileReading(const QString& name) {
    return fail(QStringLiteral("画像ファイル「%1」が読み込みの途中で書き換えられました。書き込みが終わってから、"
                               "もう一度変換してください。")
                    .arg(name));
}

Failure tooManyPixels(const QString& name, qint64 width, qint64 height, qint64 decodedPixels) {
    // Rounds up to whole units of ten thousand pixels. For example, 123,456,789 pixels gives
    // (123456789 + 9999) / 10000 = 12346, so a count just over a unit is never shown as below it.
    const auto tenThousands = [](qint64 pixels) { return QString::number((pixels + 9999) / 10000); };
    return fail(QStringLiteral("画像「%1」は大きすぎるため変換できません（%2 × %3 ピクセル）。この画像は読み込むときに "
                               "%4 万画素を展開する必要があり、上限の %5 万画素（1 億画素）を超えます。ほかのソフトで"
                               "小さくしてから、もう一度変換してください。")
                    .arg(name, QString::number(width), QString::number(height), tenThousands(decodedPixels),
                         tenThousands(kMaxDecodedPixels)));
}

// The needed size is rounded up to whole MiB: 1,048,577 bytes gives (1048577 + 1048575) >> 20 = 2.
// The limit is shifted down and so truncated.
Failure tooMuchMemory(const QString& name, qint64 width, qint64 height, qint64 bytes) {
    return fail(QStringLiteral("画像「%1」は大きすぎるため変換できません（%2 × %3 ピクセル）。この画像を読み込むには"
                               "約 %4 MB のメモリが必要で、上限の %5 MB を超えます。ほかのソフトで小さくしてから、"
                               "もう一度変換してください。")
                    .arg(name, QString::number(width), QString::number(height),
                         QString::number((bytes + (1 << 20) - 1) >> 20), QString::number(kMaxDecodeBytes >> 20)));
}

Failure outOfMemory(const QString& name) {
    return fail(QStringLiteral("画像「%1」を変換するためのメモリが足りません。ほかのプログラムを閉じてから、"
                               "もう一度変換してください。")
                    .arg(name));
}

Failure unencodable(const QString& output, const QString& details) {
    return fail(QStringLiteral("「%1」に書き出す画像を作れませんでした。変換の設定で出力の形式や大きさを変えて、"
                               "もう一度変換してください。")
                    .arg(QDir::toNativeSeparators(output)),
                details);
}

Failure unwritable(const QString& name, const QString& output, const Failure& write) {
    // The system's own advice where it has one (a full disk wants space, not a folder check).
    const QString advice = write.systemError != 0 && write.systemError != ENOENT && write.systemError != ENOTDIR
                               ? writeErrorAdvice(write.systemError)
                               : QStringLiteral("出力先のフォルダーがあるか、書き込めるか確かめてください。");
    // The writing failure's own reason is quoted inside the parentheses. Its details and system
    // error are carried over unchanged, so a caller can still check the error number.
    return Failure{QStringLiteral("「%1」を変換した画像を「%2」に書き込めません（%3）。%4")
                       .arg(name, QDir::toNativeSeparators(output), write.reason, advice),
                   write.details, write.systemError};
}

// `libraryWords` appears only in the details, after a "libvips:" prefix; the user sees just the
// advice to reinstall.
Failure imageLibrariesNotStarted(const QString& libraryWords) {
    return fail(QStringLiteral("画像を扱うライブラリを初期化できませんでした。プログラムを入れ直してください。"),
                QStringLiteral("libvips: %1").arg(libraryWords));
}

// Takes the Failure by value and appends to its reason, so the advice about mismatched program and
// component versions always comes after the original sentence, never before it.
Failure fromCallingProgram(Failure misuse) {
    misuse.reason += QStringLiteral("プログラムと変換部品の版が合っていないおそれがあります。プログラムを入れ直してください。");
    return misuse;
}

namespace {

// `details` defaults to empty for the reasons that have nothing to add beyond the sentence.
Failure byCallingProgram(const QString& sentence, const QString& details = {}) {
    return fromCallingProgram(fail(sentence, details));
}

// Joins the items with the Japanese enumeration comma. An empty list gives an empty string.
QString listed(const QStringList& items) {
    return items.join(QStringLiteral("、"));
}

}  // namespace

Failure outsideRange(const QString& name, int given, int low, int high) {
    return byCallingProgram(QStringLiteral("設定項目「%1」の値 %2 は範囲の外です。使える値は %3 から %4 までです。")
                                .arg(name, QString::number(given), QString::number(low), QString::number(high)));
}

// The allowed values are shown in the order the caller passes them.
Failure notAllowed(const QString& name, int given, const QList<int>& allowed) {
    QStringList values;
    for (int a : allowed) values << QString::number(a);
    return byCallingProgram(QStringLiteral("設定項目「%1」の値 %2 は使えません。使える値は %3 のどれかです。")
                                .arg(name, QString::number(given), listed(values)));
}

Failure notASourceType(const QString& name, const QString& given, const QStringList& known) {
    return byCallingProgram(
        QStringLiteral("設定項目「%1」の「%2」は、画像の種類の名前ではありません。").arg(name, given),
        QStringLiteral("画像の種類の名前: %1").arg(listed(known)));
}

Failure notATargetType(const QString& name, const QString& given, const QStringList& known) {
    return byCallingProgram(
        QStringLiteral("設定項目「%1」の「%2」は、書き出せる画像の種類ではありません。").arg(name, given),
        QStringLiteral("書き出せる種類: %1").arg(listed(known)));
}

// The details describe the accepted form: four fractions from 0 to 1 for left, top, width and
// height, separated by single spaces, with an optional fifth value of 0, 90, 180 or 270 for the
// turn.
Failure regionUnreadable(const QString& name, const QString& given) {
    return byCallingProgram(
        QStringLiteral("設定項目「%1」の値「%2」を、画像の範囲として読み取れません。").arg(name, given),
        QStringLiteral("範囲は、左、上、幅、高さを 0 から 1 までの小数で、半角スペースで区切って"
                       "並べたものです（例: 0.1 0.2 0.5 0.5）。回転を加えるときは、5 番目に 0、"
                       "90、180、270 のどれかを置きます。"));
}

// The details state the rule the region broke: width and height above 0, and left plus width and
// top plus height at most 1.
Failure regionOutside(const QString& name, const QString& given) {
    return byCallingProgram(
        QStringLiteral("設定項目「%1」の範囲「%2」は、画像の内側にありません。").arg(name, given),
        QStringLiteral("幅と高さは 0 より大きく、左と幅、上と高さの和は 1 以下でなければなりません。"));
}

// Both sizes must be at least 1; the sentence names the method that received them.
Failure previewSizeTooSmall(const QString& method, int width, int height) {
    return byCallingProgram(QStringLiteral("操作「%1」に渡された大きさ %2 × %3 では、画像を表示できません。幅と高さは "
                                           "1 以上でなければなりません。")
                                .arg(method, QString::number(width), QString::number(height)));
}

// Only quarter turns of 0, 90, 180 or 270 are accepted, the same values withTurn steps through in
// quarter turns.
Failure turnNotAllowed(const QString& method, int turn) {
    return byCallingProgram(QStringLiteral("操作「%1」に渡された回転 %2 は使えません。使える回転は 0、90、180、270 の"
                                           "どれかです。")
                                .arg(method, QString::number(turn)));
}

Failure settingsDialogWithoutWindows() {
    return byCallingProgram(QStringLiteral("変換の設定画面は、画面を持つプログラムからしか開けません。"));
}

}  // namespace korv::converter::reasons
