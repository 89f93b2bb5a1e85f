/*
 * Sends one mail. SendMail checks the server text, both addresses and the attachment in turn, and
 * returns the first error text it meets. It then composes the message from the addresses' ASCII
 * forms and the file's bytes, hands it to transfer with the current limits, and turns a failed
 * transfer into a Japanese sentence through explain. An empty QString means success. Every other
 * return from explain ends with libcurl's text in parentheses when there is any.
 */
#include "mail/send_mail.h"

#include "mail/input_checks.h"
#include "mail/message.h"
#include "mail/server_address.h"
#include "mail/smtp_transfer.h"

#include <curl/curl.h>

#include <QFile>
#include <QFileInfo>

namespace korv::mail {

namespace {

// Either name and data are filled, or error is non-empty; callers test only error.
struct Attachment {
    QString name;
    QByteArray data;
    QString error;
};

// Reads the whole file into memory at once, so data holds its full contents for composeMessage.
Attachment readAttachment(const QString& path) {
    // An empty path is an error, not "no attachment": every mail carries a file.
    if (path.isEmpty()) return {{}, {}, QStringLiteral("添付するファイルが指定されていません")};
    const QFileInfo info(path);
    // Checked before opening, so a folder gets its own message instead of a read error.
    if (info.isDir()) return {{}, {}, QStringLiteral("添付するファイル「%1」はフォルダーです").arg(path)};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {
            {}, {}, QStringLiteral("添付するファイル「%1」を読み込めませんでした (%2)").arg(path, file.errorString())};
    QByteArray data = file.readAll();
    // The device's error state decides, so a read that fails partway is reported rather than sent
    // truncated.
    if (file.error() != QFileDevice::NoError)
        return {
            {}, {}, QStringLiteral("添付するファイル「%1」を読み込めませんでした (%2)").arg(path, file.errorString())};
    // Only the file's name, without its folder, goes into the message.
    return {info.fileName(), data, {}};
}

QString withCurlText(const QString& reason, const QString& curlText) {
    // For example, reason "X" with curl text "Y" gives "X (Y)"; an empty curl text adds nothing.
    return curlText.isEmpty() ? reason : reason + QStringLiteral(" (") + curlText + u')';
}

// Turns a failed transfer into a sentence for the user: what failed, then the server's
// own words, then curl's.
QString explain(const detail::TransferOutcome& outcome, const detail::SmtpServer& server, const QString& recipient,
                const QString& sender) {
    const QString where = server.display();
    const QString reply = outcome.lastReply;
    // Any 4xx or 5xx last reply counts as a refusal, but the specific libcurl codes in the switch
    // below are checked first and take precedence.
    const bool refused = outcome.lastReplyCode >= 400;

    switch (outcome.curlCode) {
        case CURLE_COULDNT_RESOLVE_HOST:
            return withCurlText(
                QStringLiteral("SMTPサーバー %1 が見つかりませんでした。サーバー名を確かめてください").arg(where),
                outcome.curlText);
        case CURLE_COULDNT_CONNECT:
            return withCurlText(QStringLiteral("SMTPサーバー %1 に接続できませんでした").arg(where), outcome.curlText);
        case CURLE_OPERATION_TIMEDOUT:
            // An empty last reply means the server never answered, not even with its greeting.
            if (reply.isEmpty())
                return withCurlText(QStringLiteral("SMTPサーバー %1 から応答がないまま時間切れになりました").arg(where),
                                    outcome.curlText);
            return withCurlText(QStringLiteral("SMTPサーバー %1 とのやり取りの途中で時間切れになりました").arg(where),
                                outcome.curlText);
        case CURLE_PEER_FAILED_VERIFICATION:
            return withCurlText(QStringLiteral("SMTPサーバー %1 の証明書を確認できなかったため、送信を中止しました。"
                                               "信頼できる証明書ではないか、サーバー名と一致しません")
                                    .arg(where),
                                outcome.curlText);
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CRL_BADFILE:
            return withCurlText(QStringLiteral("証明書を確認するための信頼できる証明書の一覧を読み込めませんでした"),
                                outcome.curlText);
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ENGINE_INITFAILED:
        // CURLE_USE_SSL_FAILED is grouped with the TLS failures: the required encryption could not
        // be set up.
        case CURLE_USE_SSL_FAILED:
            return withCurlText(
                QStringLiteral("SMTPサーバー %1 との暗号化通信 (TLS) を始められませんでした").arg(where),
                outcome.curlText);
        case CURLE_OUT_OF_MEMORY:
        case CURLE_FAILED_INIT:
            return withCurlText(QStringLiteral("メールを送る準備ができませんでした"), outcome.curlText);
        default:
            break;
    }

    if (refused) {
        QString what;
        if (outcome.lastCommand == u"MAIL")
            what = QStringLiteral("送信元 %1 がサーバーに拒否されました").arg(sender);
        else if (outcome.lastCommand == u"RCPT")
            what = QStringLiteral("宛先 %1 がサーバーに拒否されました").arg(recipient);
        else if (outcome.lastCommand == u"DATA")
            what = QStringLiteral("メールがサーバーに受け付けられませんでした");
        else if (outcome.lastCommand == u"STARTTLS")
            what = QStringLiteral("SMTPサーバー %1 が暗号化通信 (STARTTLS) を受け付けませんでした").arg(where);
        else if (outcome.lastCommand.isEmpty())
            what = QStringLiteral("SMTPサーバー %1 が接続を受け付けませんでした").arg(where);
        else
            what =
                QStringLiteral("SMTPサーバー %1 がコマンド %2 を受け付けませんでした").arg(where, outcome.lastCommand);
        // The server's reply follows a colon, then libcurl's text, then the retry advice for 4xx.
        // For example, 451 after RCPT yields the recipient sentence, the reply, the curl text and
        // the advice.
        QString text = withCurlText(what + QStringLiteral(": ") + reply, outcome.curlText);
        if (outcome.lastReplyCode < 500)  // 4xx: the server may take it later
            text += QStringLiteral("。一時的なエラーなので、しばらくしてからもう一度送ってください");
        return text;
    }

    switch (outcome.curlCode) {
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
            // Told as a dropped connection when there was no reply, or only a non-refusing one;
            // otherwise the break falls through to the general text.
            if (reply.isEmpty() || outcome.lastReplyCode < 400)
                return withCurlText(QStringLiteral("SMTPサーバー %1 との接続が途中で切れました").arg(where),
                                    outcome.curlText);
            break;
        case CURLE_WEIRD_SERVER_REPLY:
            // When there is a reply, it is quoted after a colon.
            return withCurlText(QStringLiteral("SMTPサーバー %1 の応答を理解できませんでした%2")
                                    .arg(where, reply.isEmpty() ? QString() : QStringLiteral(": ") + reply),
                                outcome.curlText);
        default:
            break;
    }
    // The general text, quoting the last reply only when there was one.
    QString text = QStringLiteral("SMTPサーバー %1 へのメール送信に失敗しました").arg(where);
    if (!reply.isEmpty()) text += QStringLiteral(" (サーバーの最後の応答: %1)").arg(reply);
    return withCurlText(text, outcome.curlText);
}

}  // namespace

QString SendMail(const QString& smtpServer, const QString& recipient, const QString& sender, const QString& subject,
                 const QString& body, const QString& attachmentPath) {
    // Everything that can be refused is refused before a connection is made.
    const detail::ParsedServer server = detail::parseSmtpServer(smtpServer);
    if (!server.error.isEmpty()) return server.error;
    const detail::CheckedAddress to = detail::checkAddress(recipient, detail::AddressRole::Recipient);
    if (!to.error.isEmpty()) return to.error;
    const detail::CheckedAddress from = detail::checkAddress(sender, detail::AddressRole::Sender);
    if (!from.error.isEmpty()) return from.error;
    const Attachment attachment = readAttachment(attachmentPath);
    if (!attachment.error.isEmpty()) return attachment.error;

    // The ASCII forms of the addresses serve for the envelope and the headers alike.
    const QByteArray message =
        detail::composeMessage({from.ascii, to.ascii, subject, body, attachment.name, attachment.data});
    const detail::TransferOutcome outcome =
        detail::transfer(server.server.url(), from.ascii, to.ascii, message, detail::currentLimits());
    if (outcome.curlCode == CURLE_OK) return {};
    // The reason quotes the addresses as typed, trimmed, not their ASCII forms.
    return explain(outcome, server.server, detail::trimSpaces(recipient), detail::trimSpaces(sender));
}

}  // namespace korv::mail
