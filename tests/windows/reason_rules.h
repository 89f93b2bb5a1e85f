#pragma once

// What the windows' messages may end with and hold: their own advice, and that of the reasons
// they show, the mail module's and the program's for a module that cannot be loaded.

#include "mail/reason_checks.h"
#include "support/reason_checks.h"

namespace korv::test {

inline const ReasonRules kWindowReasonRules{
    QStringList{
        QStringLiteral("画像か画像ファイルをコピーしてから、もう一度お試しください。"),
        QStringLiteral("このプログラムは画像をダウンロードしないため、"
                       "画像をこのコンピューターに保存してから、そのファイルを選んでください。"),
        QStringLiteral("発行先と公開鍵が、サーバーの管理者から知らされたものと同じときに限り、"
                       "「信頼する」を選んでください。"),
        QStringLiteral("サーバーの管理者が証明書を替えたと確かめられたときに限り、「信頼する」を選んでください。"),
        QStringLiteral("プログラムを入れ直してください。"),
    } + kMailAdvice,
    // SHA-256, the fingerprint a certificate's key is shown by.
    kMailReasonNames + QStringList{"SHA"},
    {},
    true};

}  // namespace korv::test
