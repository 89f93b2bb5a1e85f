#include "converter/reasons.h"

#include "base/system_errors.h"
#include "converter/picture.h"

#include <QDir>

#include <cstring>

namespace korv::converter::reasons {

Failure cancelled() {
    return fail(QStringLiteral("変換を中止しました。"));
}

Failure noPath() {
    return fail(QStringLiteral("変換する画像ファイルが指定されていません。"));
}

Failure missing(const QString& path) {
    return fail(QStringLiteral("画像ファイル「%1」が見つかりません。").arg(QDir::toNativeSeparators(path)));
}

Failure folder(const QString& path) {
    return fail(
        QStringLiteral("「%1」はフォルダーです。画像ファイルを選んでください。").arg(QDir::toNativeSeparators(path)));
}

Failure notAFile(const QString& name) {
    return fail(QStringLiteral("「%1」は画像ファイルではありません。").arg(name));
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
    return fail(QStringLiteral("「%1」は %2 形式の画像ですが、%2 形式は変換の対象になっていません。")
                    .arg(name, sourceTypeLabel(type)));
}

Failure undecodable(const QString& name, const QString& details) {
    return fail(QStringLiteral("画像ファイル「%1」を読み取れません。ファイルが壊れているか途中で切れているか、"
                               "対応していない種類の画像です。")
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
                               "%4 万画素を展開する必要があり、上限の %5 万画素（1 億画素）を超えます。")
                    .arg(name, QString::number(width), QString::number(height), tenThousands(decodedPixels),
                         tenThousands(kMaxDecodedPixels)));
}

Failure tooMuchMemory(const QString& name, qint64 width, qint64 height, qint64 bytes) {
    return fail(QStringLiteral("画像「%1」は大きすぎるため変換できません（%2 × %3 ピクセル）。この画像を読み込むには"
                               "約 %4 MB のメモリが必要で、上限の %5 MB を超えます。")
                    .arg(name, QString::number(width), QString::number(height),
                         QString::number((bytes + (1 << 20) - 1) >> 20), QString::number(kMaxDecodeBytes >> 20)));
}

Failure outOfMemory(const QString& name) {
    return fail(QStringLiteral("画像「%1」を変換するためのメモリが足りません。ほかのプログラムを閉じてから、"
                               "もう一度変換してください。")
                    .arg(name));
}

Failure unencodable(const QString& output, const QString& details) {
    return fail(QStringLiteral("「%1」に書き出す画像を作れませんでした。").arg(QDir::toNativeSeparators(output)),
                details);
}

Failure unwritable(const QString& name, const QString& output, const Failure& write) {
    return fail(QStringLiteral("「%1」を変換した画像を「%2」に書き込めません（%3）。出力先のフォルダーがあるか、"
                               "書き込めるか確かめてください。")
                    .arg(name, QDir::toNativeSeparators(output), write.reason),
                write.details);
}

}  // namespace korv::converter::reasons
