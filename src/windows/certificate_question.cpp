#include "windows/certificate_question.h"

#include <QLocale>
#include <QStringList>

namespace korv {
namespace {

QString fingerprint(const QByteArray& sha256) {
    QStringList pairs;
    for (char byte : sha256) pairs << QStringLiteral("%1").arg(quint8(byte), 2, 16, QLatin1Char('0')).toUpper();
    return pairs.join(u':');
}

}  // namespace

QString certificateQuestion(const TransferFailure& failure) {
    const ServerCertificate& c = *failure.certificate;
    const bool changed = failure.kind == TransferFailure::Kind::CertificateChanged;
    const QString head = changed ? QStringLiteral(
                                       "警告: SMTPサーバー %1:%2 の証明書が、以前に信頼したものから変わっています。"
                                       "サーバーが入れ替わったか、通信が横取りされている恐れがあります。")
                                 : QStringLiteral("SMTPサーバー %1:%2 の証明書を確認できませんでした。");
    // The answer is the user's to give, and only what they learnt from the server's keeper makes
    // it a safe one: the question ends by saying when to say yes.
    const QString when =
        changed
            ? QStringLiteral("サーバーの管理者が証明書を替えたと確かめられたときに限り、「信頼する」を選んでください。")
            : QStringLiteral(
                  "発行先と公開鍵が、サーバーの管理者から知らされたものと同じときに限り、"
                  "「信頼する」を選んでください。");
    return head.arg(c.host).arg(c.port) + QStringLiteral("\n\n") +
           QStringLiteral("発行先: %1\n発行者: %2\n有効期間: %3 から %4 まで\n公開鍵の SHA-256: %5\n\n")
               .arg(c.subject, c.issuer, QLocale::c().toString(c.validFrom.toLocalTime(), "yyyy-MM-dd HH:mm"),
                    QLocale::c().toString(c.validTo.toLocalTime(), "yyyy-MM-dd HH:mm"),
                    fingerprint(c.publicKeySha256)) +
           QStringLiteral("このサーバーについて、この証明書を信頼しますか？\n") + when;
}

}  // namespace korv
