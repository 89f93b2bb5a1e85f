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
    const auto tenThousands = [](qint64 pixels) { return QString::number((pixels + 9999) / 10000); };
    return fail(QStringLiteral("画像「%1」は大きすぎるため変換できません（%2 × %3 ピクセル）。この画像は読み込むときに "
                               "%4 万画素を展開する必要があり、上限の %5 万画素（1 億画素）を超えます。ほかのソフトで"
                               "小さくしてから、もう一度変換してください。")
                    .arg(name, QString::number(width), QString::number(height), tenThousands(decodedPixels),
                         tenThousands(kMaxDecodedPixels)));
}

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
    return Failure{QStringLiteral("「%1」を変換した画像を「%2」に書き込めません（%3）。%4")
                       .arg(name, QDir::toNativeSeparators(output), write.reason, advice),
                   write.details, write.systemError};
}

Failure fromCallingProgram(Failure misuse) {
    misuse.reason += QStringLiteral("プログラムと変換部品の版が合っていないおそれがあります。プログラムを入れ直してください。");
    return misuse;
}

}  // namespace korv::converter::reasons
