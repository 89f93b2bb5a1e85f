#pragma once

// What every reason of the mail module must be, for the reason tests and the fuzz targets: the
// program's checks of a reason (support/reason_checks.h) with the mail module's own advice and
// words, and no line breaks.

#include "support/reason_checks.h"

#include <QString>
#include <QStringList>

namespace korv::test {

// What a reason may end with: each of these tells the user what to do.
inline const QStringList kMailAdvice{
    QStringLiteral("「ｱｶｳﾝﾄ設定 → SMTPサーバ名」を入力し直してください。"),
    QStringLiteral("「ｱｶｳﾝﾄ設定 → SMTPサーバ名」にサーバー名を入力してください。"),
    QStringLiteral("「ｱｶｳﾝﾄ設定 → SMTPサーバ名」は、サーバー名、サーバー名:ポート番号、smtp://… または smtps://… "
                   "の形で入力してください。"),
    QStringLiteral("「ｱｶｳﾝﾄ設定 → SMTPサーバ名」は、smtp:// か smtps:// で始めるか、サーバー名だけにしてください。"),
    QStringLiteral("「ｱｶｳﾝﾄ設定 → SMTPサーバ名」を確かめてください。"),
    QStringLiteral("「ｱｶｳﾝﾄ設定 → SMTPサーバ名」のポート番号は、1 から 65535 までの数字にしてください。"),
    QStringLiteral("「ｱｶｳﾝﾄ設定 → SMTPサーバ名」では、IPv6 アドレスを [ ] で囲んでください (例: [::1]:25)。"),
    QStringLiteral("「ｱｶｳﾝﾄ設定 → 接続の保護」を「SSL/TLS」にするか、「SMTPサーバ名」から smtps:// を外してください。"),
    QStringLiteral(
        "「ｱｶｳﾝﾄ設定 → 接続の保護」を「STARTTLS必須」にするか、「SMTPサーバ名」から smtp:// を外してください。"),
    QStringLiteral("「ｱｶｳﾝﾄ設定 → SMTPサーバ名」のサーバー名とポート番号、インターネットへの接続を確かめてください。"),
    QStringLiteral("「ｱｶｳﾝﾄ設定 → SMTPサーバ名」のポート番号と「接続の保護」を確かめてください。"),
    QStringLiteral(
        "「ｱｶｳﾝﾄ設定 → 接続の保護」が、サーバーの使う方式 (STARTTLS か SSL/TLS) と合っているか確かめてください。"),
    QStringLiteral("サーバーが SSL/TLS に対応していれば「ｱｶｳﾝﾄ設定 → 接続の保護」を「SSL/TLS」に、"
                   "暗号化せずに送ってよければ「なし」にしてください。"),
    QStringLiteral("サーバーが SSL/TLS に対応していれば「ｱｶｳﾝﾄ設定 → 接続の保護」を「SSL/TLS」に、"
                   "暗号化せずにログインしてよければ「なし」にしてください。"),
    QStringLiteral("サーバーの管理者が証明書を替えたと確かめられたときに限り、"
                   "「ｱｶｳﾝﾄ設定 → 接続テスト」で新しい証明書を信頼してください。"),
    QStringLiteral("「ｱｶｳﾝﾄ設定 → SMTPサーバ名」が、サーバーの証明書にある名前と同じか確かめてください。"),
    QStringLiteral("システムに認証局の証明書が入っているか、管理者に確かめてもらってください。"),
    QStringLiteral("「ｱｶｳﾝﾄ設定 → ユーザー名/パスワード」を確かめてください。"),
    QStringLiteral("ログインせずに送るには、「ｱｶｳﾝﾄ設定 → ユーザー名」を空にしてください。"),
    QStringLiteral("このサーバーで使えるログイン方式を、サーバーの管理者に問い合わせてください。"),
    QStringLiteral("「ｱｶｳﾝﾄ設定 → Formのメールアドレス」が、このサーバーから送れるアドレスか確かめてください。"),
    QStringLiteral("「Korvelinのメールアドレス」が正しいか確かめてください。"),
    QStringLiteral("「Korvelinのメールアドレス」を入力し直してください。"),
    QStringLiteral("「Korvelinのメールアドレス」にメールアドレスを入力してください。"),
    QStringLiteral("「Korvelinのメールアドレス」を確かめてください。"),
    QStringLiteral("「ｱｶｳﾝﾄ設定 → Formのメールアドレス」を入力し直してください。"),
    QStringLiteral("「ｱｶｳﾝﾄ設定 → Formのメールアドレス」にメールアドレスを入力してください。"),
    QStringLiteral("「ｱｶｳﾝﾄ設定 → Formのメールアドレス」を確かめてください。"),
    QStringLiteral("しばらくしてから、もう一度お試しください。"),
    QStringLiteral("サーバーの管理者に問い合わせてください。"),
    QStringLiteral("続くときは、サーバーの管理者に問い合わせてください。"),
    QStringLiteral("Korvelinにメールが届いているか確かめ、届いていないときだけ、もう一度送ってください。"),
    QStringLiteral("ほかのプログラムを閉じてから、もう一度お試しください。"),
    QStringLiteral("プログラムを起動し直してから、もう一度お試しください。"),
    QStringLiteral("「変換実行」で壁紙を作り直してから、もう一度送ってください。"),
    QStringLiteral("ファイルを書き換えているプログラムがあれば、終わってからもう一度送ってください。"),
};

// A cancel is told as it is, and there is nothing to do about it: the window shows these alone.
inline const QString kCancelledBeforeTheMessage = QStringLiteral("送信を中止しました。メールは送られていません。");
inline const QString kCancelledTest = QStringLiteral("接続テストを中止しました。");

// Latin-letter words a reason may hold besides the names it is given: protocols, the URL schemes
// the server setting takes, the device's name and a field's (「Formのメールアドレス」, as the
// account window spells it).
inline const QStringList kMailReasonNames{"SMTP", "STARTTLS", "TLS",      "SSL", "IPv6",
                                          "smtp", "smtps",    "Korvelin", "Form"};

inline const ReasonRules kMailReasonRules{kMailAdvice, kMailReasonNames,
                                          {kCancelledBeforeTheMessage, kCancelledTest}};

// What is wrong with a reason of the mail module, or an empty text when nothing is. `names` are
// what the reason was given to name (the server, addresses, a file, the server's reply …).
// `extraAdvice` is advice from elsewhere (the program's table of reading errors).
inline QString wrongWithReason(const QString& reason, const QStringList& names, const QString& extraAdvice = {}) {
    return wrongWithReason(reason, kMailReasonRules, names, extraAdvice);
}

}  // namespace korv::test
