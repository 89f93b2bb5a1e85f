/*
 * Turns a system error number into Japanese words for the user, with separate tables for a failed
 * read and a failed write, because the same number calls for different wording and remedies in the
 * two cases. Each table pairs a short reason with an advice sentence. A number the reason tables
 * do not list still gets a generic phrase carrying the number itself, and an unlisted number in
 * the advice tables gets a plain "try again". systemErrorDetails adds the C library's own text for
 * the message's details.
 */
#include "base/system_errors.h"

#include <cerrno>
#include <cstring>

namespace korv {

// Several numbers share one phrase: EACCES and EPERM both read as missing permission, and EBUSY,
// ETXTBSY and EAGAIN all read as the file being in use. Any unlisted number falls to the default,
// which puts the number itself in place of %1.
QString readErrorText(int error) {
    switch (error) {
        case ENOENT:
            return QStringLiteral("ファイルが見つかりません");
        case EACCES:
        case EPERM:
            return QStringLiteral("読み取る権限がありません");
        case EISDIR:
            return QStringLiteral("フォルダーです");
        case ENOTDIR:
            return QStringLiteral("途中にフォルダーではないものがあります");
        case ENAMETOOLONG:
            return QStringLiteral("名前が長すぎます");
        case ELOOP:
            return QStringLiteral("リンクが多すぎるか、リンクをたどれません");
        case EMFILE:
        case ENFILE:
            return QStringLiteral("開いているファイルが多すぎます");
        case EBUSY:
        case ETXTBSY:
        case EAGAIN:
            return QStringLiteral("ほかのプログラムが使用中です");
        case EIO:
            return QStringLiteral("ディスクの読み取りでエラーが起きました");
        case ENXIO:
        case ENODEV:
            return QStringLiteral("装置が見つかりません");
        case EFBIG:
        case EOVERFLOW:
            return QStringLiteral("ファイルが大きすぎます");
        case ENOMEM:
            return QStringLiteral("メモリが足りません");
        default:
            return QStringLiteral("システムのエラーです (エラー番号 %1)").arg(error);
    }
}

// The advice groups are not the reason groups: ENOTDIR shares ENOENT's advice though its reason
// differs, and EFBIG, EOVERFLOW and ELOOP-free cases not listed here, such as EFBIG and EOVERFLOW,
// fall to the default "try again" sentence.
QString readErrorAdvice(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return QStringLiteral("ファイルがあるか確認してください。");
        case EACCES:
        case EPERM:
            return QStringLiteral("ファイルの読み取り権限を確認してください。");
        case EISDIR:
            return QStringLiteral("ファイルを選んでください。");
        case ENAMETOOLONG:
            return QStringLiteral("ファイルの名前を短くしてください。");
        case ELOOP:
            return QStringLiteral("リンクの先にファイルがあるか確認してください。");
        case EIO:
        case ENXIO:
        case ENODEV:
            return QStringLiteral("ディスクや装置がつながっているか確認してください。");
        case EMFILE:
        case ENFILE:
        case ENOMEM:
            return QStringLiteral("ほかのプログラムを閉じてから、もう一度お試しください。");
        case EBUSY:
        case ETXTBSY:
        case EAGAIN:
            return QStringLiteral("しばらく待ってから、もう一度お試しください。");
        default:
            return QStringLiteral("もう一度お試しください。");
    }
}

// Adds the numbers only a write can produce (ENOSPC, EDQUOT, EROFS, EEXIST), and words ENOENT as a
// missing folder rather than a missing file. EEXIST is phrased as a temporary file that could not
// be made.
QString writeErrorText(int error) {
    switch (error) {
        case ENOSPC:
            return QStringLiteral("ディスクの空き領域が足りません");
        case EDQUOT:
            return QStringLiteral("ディスクの使用量の上限に達しています");
        case EFBIG:
            return QStringLiteral("ファイルの大きさが上限を超えます");
        case EACCES:
        case EPERM:
            return QStringLiteral("書き込む権限がありません");
        case EROFS:
            return QStringLiteral("読み取り専用の場所です");
        case ENOENT:
            return QStringLiteral("フォルダーが見つかりません");
        case ENOTDIR:
            return QStringLiteral("途中にフォルダーではないものがあります");
        case EISDIR:
            return QStringLiteral("同じ名前のフォルダーがあります");
        case ENAMETOOLONG:
            return QStringLiteral("名前が長すぎます");
        case EMFILE:
        case ENFILE:
            return QStringLiteral("開いているファイルが多すぎます");
        case EBUSY:
        case ETXTBSY:
        case EAGAIN:
            return QStringLiteral("ほかのプログラムが使用中です");
        case EIO:
            return QStringLiteral("ディスクの読み書きでエラーが起きました");
        case ENXIO:
        case ENODEV:
            return QStringLiteral("装置が見つかりません");
        case ELOOP:
            return QStringLiteral("リンクが多すぎるか、リンクをたどれません");
        case EEXIST:
            return QStringLiteral("一時ファイルを作れませんでした");
        case ENOMEM:
            return QStringLiteral("メモリが足りません");
        default:
            return QStringLiteral("システムのエラーです (エラー番号 %1)").arg(error);
    }
}

// EROFS is advised like a permission problem, and EEXIST, which this table does not list, falls to
// the default retry sentence.
QString writeErrorAdvice(int error) {
    switch (error) {
        case ENOSPC:
            return QStringLiteral("ディスクの空き領域を増やしてから、もう一度お試しください。");
        case EDQUOT:
            return QStringLiteral("不要なファイルを削除してから、もう一度お試しください。");
        case EACCES:
        case EPERM:
        case EROFS:
            return QStringLiteral("フォルダーの書き込み権限を確認してください。");
        case ENOENT:
        case ENOTDIR:
        case EISDIR:
        case ELOOP:
        case EFBIG:  // a disk that takes no file this large (FAT), or a limit set for the program
            return QStringLiteral("保存先のフォルダーを確認してください。");
        case ENAMETOOLONG:
            return QStringLiteral("フォルダーの場所を浅くしてください。");
        case EIO:
        case ENXIO:
        case ENODEV:
            return QStringLiteral("ディスクがつながっているか確認してください。");
        case EBUSY:
        case ETXTBSY:
        case EAGAIN:
            return QStringLiteral("しばらく待ってから、もう一度お試しください。");
        case EMFILE:
        case ENFILE:
        case ENOMEM:
            return QStringLiteral("ほかのプログラムを閉じてから、もう一度お試しください。");
        default:
            return QStringLiteral("もう一度お試しください。");
    }
}

// strerror's text comes in the C locale's language and encoding, hence fromLocal8Bit; the QString
// holds its own copy, so the C library's buffer may change afterwards.
QString systemErrorDetails(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace korv
