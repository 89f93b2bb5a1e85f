/*
 * Builds the message texts the windows show for an empty clipboard, a picture on the web, a failed
 * transfer and a connection test. Each function only assembles a string and keeps no state.
 * connectionReport lists the greeting, the encryption and the login methods, writing "なし" for any
 * that is empty, then ends with either the failed step and its reason or one of two success lines
 * chosen by withLogin.
 */
#include "windows/messages.h"

namespace korv::messages {
namespace {

// Names a step for the report's failure line; the empty string after the switch is returned only
// for a value outside the listed steps.
QString stepName(TransferStep step) {
    switch (step) {
        case TransferStep::Connecting:
            return QStringLiteral("接続");
        case TransferStep::Encrypting:
            return QStringLiteral("暗号化");
        case TransferStep::LoggingIn:
            return QStringLiteral("ログイン");
        case TransferStep::Sending:
            return QStringLiteral("送信");
        case TransferStep::AwaitingReply:
            return QStringLiteral("応答待ち");
    }
    return QString();
}

}  // namespace

QString noPictureOnClipboard() {
    return QStringLiteral(
        "クリップボードに画像がありません。画像か画像ファイルをコピーしてから、もう一度お試しください。");
}

QString picturesOnTheWebRefused() {
    return QStringLiteral(
        "インターネット上の画像は使えません。このプログラムは画像をダウンロードしないため、"
        "画像をこのコンピューターに保存してから、そのファイルを選んでください。");
}

QString transferFailed(const QString& reason) {
    // No separator goes between "エラー" and the reason, and an empty reason leaves "エラー" alone.
    return QStringLiteral("エラー") + reason;
}

QString connectionReport(const ConnectionReport& report, bool withLogin) {
    const QString none = QStringLiteral("なし");
    QString text = QStringLiteral("接続テストの結果\n\n");
    text += QStringLiteral("サーバーのあいさつ: %1\n").arg(report.greeting.isEmpty() ? none : report.greeting);
    text += QStringLiteral("暗号化: %1\n")
                .arg(report.tlsVersion.isEmpty() ? QStringLiteral("なし (暗号化されていません)") : report.tlsVersion);
    text += QStringLiteral("ログイン方式: %1\n\n")
                .arg(report.loginMethods.isEmpty() ? none : report.loginMethods.join(u' '));
    // A failure ends the report with its reason, and so with what the user can do about it.
    if (report.failure) {
        // A failure that recorded no step is reported as failing at the connecting step.
        text += QStringLiteral("「%1」で失敗しました:\n%2")
                    .arg(stepName(report.failedStep.value_or(TransferStep::Connecting)), report.failure->reason);
    } else {
        text += withLogin ? QStringLiteral("成功しました。ログインできました (メールは送っていません)。")
                          : QStringLiteral("成功しました (ログインはしていません。メールは送っていません)。");
    }
    return text;
}

}  // namespace korv::messages
