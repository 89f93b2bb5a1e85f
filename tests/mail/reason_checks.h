#pragma once

// What every reason of the mail module must be, for the reason tests and the fuzz targets: a
// text for a person that ends with what they can do, holds no Latin-letter word but a name, and
// nothing that would break or bloat a message box.

#include "base/text.h"

#include <QRegularExpression>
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

// Its longest: a server's reply of three long lines quoted, and the rest.
inline constexpr qsizetype kMaxReasonChars = 1200;

// What is wrong with `reason`, or an empty text when nothing is. `names` are what the reason was
// given to name (the server, addresses, a file, the server's reply …): a Latin-letter word is
// fine when it is part of one of them. `extraAdvice` is advice from elsewhere (the program's
// table of reading errors).
inline QString wrongWithReason(const QString& reason, const QStringList& names, const QString& extraAdvice = {}) {
    if (reason.size() > kMaxReasonChars) return QStringLiteral("longer than %1 characters").arg(kMaxReasonChars);
    for (qsizetype i = 0; i < reason.size(); ++i) {
        const QChar c = reason[i];
        if (isControlCharacter(c) || c.unicode() == 0xFEFF || (c.unicode() >= 0x202A && c.unicode() <= 0x202E) ||
            (c.unicode() >= 0x2066 && c.unicode() <= 0x2069))
            return QStringLiteral("holds U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        if (c.isHighSurrogate() && !(i + 1 < reason.size() && reason[i + 1].isLowSurrogate()))
            return QStringLiteral("holds a lone high surrogate");
        if (c.isLowSurrogate() && !(i > 0 && reason[i - 1].isHighSurrogate()))
            return QStringLiteral("holds a lone low surrogate");
    }
    if (reason == kCancelledBeforeTheMessage || reason == kCancelledTest) return {};

    bool advised = !extraAdvice.isEmpty() && reason.endsWith(extraAdvice);
    for (const QString& advice : kMailAdvice) {
        // A whole sentence: the end of another sentence comes before it.
        const qsizetype at = reason.size() - advice.size();
        if (at > 0 && reason.endsWith(advice) && reason[at - 1] == u'。') advised = true;
    }
    if (!advised) return QStringLiteral("does not end with advice");

    static const QRegularExpression word(QStringLiteral(R"(\p{Latin}[\p{Latin}\d]*)"));
    QStringList namedWords;
    for (const QString& name : names) {
        // A regular expression reads nothing of a text with half a surrogate pair in it.
        const QString whole = QString::fromUtf8(name.toUtf8());
        for (const QRegularExpressionMatch& m : word.globalMatch(whole)) namedWords.append(m.captured());
    }
    for (const QRegularExpressionMatch& m : word.globalMatch(reason)) {
        const QString w = m.captured();
        if (kMailReasonNames.contains(w) || namedWords.contains(w)) continue;
        // A name quoted by its beginning only ends in "…", perhaps in the middle of a word; a
        // character quoted alone (one an address may not hold) comes from within one.
        const bool cut = m.capturedEnd() < reason.size() && reason[m.capturedEnd()] == u'…';
        const bool oneCharacter = w.size() == 1 || (w.size() == 2 && w[0].isHighSurrogate());
        bool named = false;
        for (const QString& n : namedWords)
            named = named || (cut && n.startsWith(w)) || (oneCharacter && n.contains(w));
        if (!named) return QStringLiteral("holds the word \"%1\"").arg(w);
    }
    return {};
}

}  // namespace korv::test
