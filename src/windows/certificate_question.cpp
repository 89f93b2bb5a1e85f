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
    const QString head = failure.kind == TransferFailure::Kind::CertificateChanged
                             ? QStringLiteral(
                                   "警告: SMTPサーバー %1:%2 の証明書が、以前に信頼したものから変わっています。"
                                   "サーバーが入れ替わったか、通信が横取りされている恐れがあります。")
                             : QStringLiteral("SMTPサーバー %1:%2 の証明書を確認できませんでした。");
    return head.arg(c.host).arg(c.port) + QStringLiteral("\n\n") +
           QStringLiteral("発行先: %1\n発行者: %2\n有効期間: %3 から %4 まで\n公開鍵の SHA-256: %5\n\n")
               .arg(c.subject, c.issuer, QLocale::c().toString(c.validFrom.toLocalTime(), "yyyy-MM-dd HH:mm"),
                    QLocale::c().toString(c.validTo.toLocalTime(), "yyyy-MM-dd HH:mm"),
                    fingerprint(c.publicKeySha256)) +
           QStringLiteral("このサーバーについて、この証明書を信頼しますか？");
}

}  // namespace korv
