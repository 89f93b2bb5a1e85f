#include "mail/reasons.h"

#include <curl/curl.h>

namespace korv::mail::detail {

namespace {

using Kind = MailFailure::Kind;
using Stop = SessionOutcome::Stop;

QString withCurlText(const QString& reason, const QString& curlText) {
    return curlText.isEmpty() ? reason : reason + QStringLiteral(" (") + curlText + u')';
}

QString replyText(const SessionOutcome& outcome) {
    return outcome.lastReply ? outcome.lastReply->summary() : QString();
}

QString secondsText(std::chrono::milliseconds limit, std::chrono::milliseconds fallback) {
    const auto ms = limit.count() > 0 ? limit : fallback;
    return QString::number(double(ms.count()) / 1000.0, 'g', 3);
}

// A server that answered a command with 4xx or 5xx.
QString refusal(const SessionOutcome& outcome, const ReasonContext& context, const QString& where) {
    const QString& command = outcome.lastCommand;
    QString what;
    if (command == u"MAIL")
        what = QStringLiteral("送信元 %1 がサーバーに拒否されました").arg(context.sender);
    else if (command == u"RCPT")
        what = QStringLiteral("宛先 %1 がサーバーに拒否されました").arg(context.recipient);
    else if (command == u"DATA")
        what = QStringLiteral("メールがサーバーに受け付けられませんでした");
    else if (command.isEmpty())
        what = QStringLiteral("SMTPサーバー %1 が接続を受け付けませんでした").arg(where);
    else
        what = QStringLiteral("SMTPサーバー %1 がコマンド %2 を受け付けませんでした").arg(where, command);
    QString text = withCurlText(what + QStringLiteral(": ") + replyText(outcome), outcome.curlText);
    if (outcome.lastReply->code < 500)  // 4xx: the server may take it later
        text += QStringLiteral("。一時的なエラーなので、しばらくしてからもう一度送ってください");
    return text;
}

ExplainedFailure failure(QString reason, Step step, Kind kind = Kind::Other,
                         std::optional<Certificate> certificate = std::nullopt) {
    return {MailFailure{kind, std::move(reason), QString(), std::move(certificate)}, step};
}

ExplainedFailure explain(const SessionOutcome& outcome, const ReasonContext& context) {
    const SessionPlan& plan = context.plan;
    const QString where = plan.server.display();
    const Step reached = outcome.lastStep.value_or(Step::Connecting);
    const bool refused = outcome.lastReply && outcome.lastReply->code >= 400;
    const Limits defaults;

    switch (outcome.stop) {
        case Stop::Cancelled:
            return failure(plan.message ? QStringLiteral("送信を取り消しました。メールは送られていません")
                                        : QStringLiteral("接続テストを取り消しました"),
                           reached, Kind::Cancelled);
        case Stop::ConnectTimeout:
            return failure(QStringLiteral("SMTPサーバー %1 から %2 秒待っても応答がありませんでした (時間切れ)")
                               .arg(where, secondsText(plan.limits.connect, defaults.connect)),
                           Step::Connecting);
        case Stop::TotalTimeout:
            if (reached == Step::AwaitingReply)
                return failure(QStringLiteral("SMTPサーバー %1 がメールを受け取った後、制限時間の %2 秒が過ぎても"
                                              "返事をしなかったため、接続を切りました (時間切れ)。"
                                              "メールが届いたかどうかは分かりません")
                                   .arg(where, secondsText(plan.limits.total, defaults.total)),
                               reached);
            return failure(QStringLiteral("SMTPサーバー %1 とのやり取りが制限時間の %2 秒内に終わらなかったため、"
                                          "接続を切りました (時間切れ)")
                               .arg(where, secondsText(plan.limits.total, defaults.total)),
                           reached);
        case Stop::None:
            break;
    }

    if (outcome.messageFailure) return failure(outcome.messageFailure->reason, Step::Sending);

    if (outcome.startTlsRefused)
        return failure(QStringLiteral("SMTPサーバー %1 が暗号化通信 (STARTTLS) を断ったため、"
                                      "何も送らずに接続を切りました: %2")
                           .arg(where, replyText(outcome)),
                       Step::Encrypting);

    switch (outcome.curlCode) {
        case CURLE_USE_SSL_FAILED:
            if (outcome.startTlsSent) break;
            if (plan.security == Security::StartTls)
                return failure(QStringLiteral("SMTPサーバー %1 は暗号化通信 (STARTTLS) に対応していないため、"
                                              "何も送らずに接続を切りました (接続の保護: %2)")
                                   .arg(where, securityName(plan.security)),
                               Step::Encrypting);
            return failure(QStringLiteral("SMTPサーバー %1 は暗号化通信 (STARTTLS) に対応していないため、"
                                          "パスワードを送りませんでした。暗号化せずにログインしてよい場合は、"
                                          "接続の保護を「%2」にしてください")
                               .arg(where, securityName(Security::None)),
                           Step::Encrypting);
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
            return failure(
                QStringLiteral("警告: SMTPサーバー %1 の証明書が、以前に信頼したものから変わっています。"
                               "別のサーバーが成りすましているおそれがあるため、何も送らずに接続を切りました。"
                               "サーバーの管理者が証明書を替えたと確かめられた場合に限り、"
                               "新しい証明書を信頼してください")
                    .arg(where),
                Step::Encrypting, Kind::CertificateChanged, outcome.certificate);
        case CURLE_PEER_FAILED_VERIFICATION:
            return failure(
                withCurlText(QStringLiteral("SMTPサーバー %1 の証明書を確認できなかったため、"
                                            "何も送らずに接続を切りました。信頼できる認証局の証明書ではないか、"
                                            "サーバー名と一致しません")
                                 .arg(where),
                             outcome.curlText),
                Step::Encrypting, outcome.certificate ? Kind::CertificateUntrusted : Kind::Other, outcome.certificate);
        case CURLE_LOGIN_DENIED:
            if (!outcome.loginSent)
                return failure(QStringLiteral("SMTPサーバー %1 が示したログイン方式 (%2) には対応していないため、"
                                              "ログインできませんでした")
                                   .arg(where, outcome.loginMethods.join(u' ')),
                               Step::LoggingIn);
            return failure(QStringLiteral("SMTPサーバー %1 にログイン名「%2」でログインできませんでした。"
                                          "ログイン名とパスワードを確かめてください: %3")
                               .arg(where, plan.login, replyText(outcome)),
                           Step::LoggingIn);
        case CURLE_COULDNT_RESOLVE_HOST:
            return failure(
                withCurlText(
                    QStringLiteral("SMTPサーバー %1 が見つかりませんでした。サーバー名を確かめてください").arg(where),
                    outcome.curlText),
                Step::Connecting);
        case CURLE_COULDNT_CONNECT:
            return failure(
                withCurlText(QStringLiteral("SMTPサーバー %1 に接続できませんでした").arg(where), outcome.curlText),
                Step::Connecting);
        case CURLE_OPERATION_TIMEDOUT:
            return failure(
                withCurlText(QStringLiteral("SMTPサーバー %1 とのやり取りの途中で時間切れになりました").arg(where),
                             outcome.curlText),
                reached);
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CRL_BADFILE:
            return failure(
                withCurlText(QStringLiteral("証明書を確認するための信頼できる証明書の一覧を読み込めませんでした"),
                             outcome.curlText),
                Step::Encrypting);
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ENGINE_INITFAILED:
            return failure(
                withCurlText(QStringLiteral("SMTPサーバー %1 との暗号化通信 (TLS) を始められませんでした").arg(where),
                             outcome.curlText),
                Step::Encrypting);
        case CURLE_OUT_OF_MEMORY:
        case CURLE_FAILED_INIT:
            return failure(withCurlText(QStringLiteral("メールを送る準備ができませんでした"), outcome.curlText),
                           reached);
        default:
            break;
    }

    if (refused) return failure(refusal(outcome, context, where), reached);

    switch (outcome.curlCode) {
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
            return failure(
                withCurlText(QStringLiteral("SMTPサーバー %1 との接続が途中で切れました").arg(where), outcome.curlText),
                reached);
        case CURLE_WEIRD_SERVER_REPLY:
            return failure(
                withCurlText(QStringLiteral("SMTPサーバー %1 の応答を理解できませんでした%2")
                                 .arg(where, outcome.lastReply ? QStringLiteral(": ") + replyText(outcome) : QString()),
                             outcome.curlText),
                reached);
        default:
            break;
    }
    QString text = plan.message ? QStringLiteral("SMTPサーバー %1 へのメール送信に失敗しました").arg(where)
                                : QStringLiteral("SMTPサーバー %1 との接続テストに失敗しました").arg(where);
    if (outcome.lastReply) text += QStringLiteral(" (サーバーの最後の応答: %1)").arg(replyText(outcome));
    return failure(withCurlText(text, outcome.curlText), reached);
}

}  // namespace

QString detailsOf(const SessionOutcome& outcome) {
    QString details = outcome.transcript;
    if (!outcome.curlText.isEmpty()) details += QStringLiteral("libcurl: ") + outcome.curlText + u'\n';
    return details;
}

std::optional<ExplainedFailure> explainOutcome(const SessionOutcome& outcome, const ReasonContext& context) {
    if (outcome.curlCode == CURLE_OK && outcome.stop == Stop::None) return std::nullopt;
    ExplainedFailure explained = explain(outcome, context);
    explained.failure.details = detailsOf(outcome);
    return explained;
}

}  // namespace korv::mail::detail
