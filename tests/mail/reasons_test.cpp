// Every reason the module can give, built in process: each ends with a sentence that tells the
// user what to do, and holds no Latin-letter word but a name (the server's, the user's addresses
// and files, SMTP and its kin) or the server's own reply, quoted. libcurl's words stay in the
// details.

#include "mail/message.h"
#include "mail/reason_texts.h"
#include "mail/reasons.h"

#include "base/system_errors.h"
#include "mail_fixture.h"

#include <QRegularExpression>

#include <curl/curl.h>

using namespace korv::test;
using namespace korv::mail::detail;
using korv::mail::MailFailure;
using korv::mail::Security;
using korv::mail::Step;

namespace {

// What a reason may end with: each of these tells the user what to do.
const QStringList kAdvice{
    QStringLiteral("「ｱｶｳﾝﾄ設定 → SMTPサーバ名」を入力し直してください。"),
    QStringLiteral("「ｱｶｳﾝﾄ設定 → SMTPサーバ名」にサーバー名を入力してください。"),
    QStringLiteral("「ｱｶｳﾝﾄ設定 → SMTPサーバ名」は、サーバー名、サーバー名:ポート番号、smtp://… または smtps://… "
                   "の形で入力してください。"),
    QStringLiteral("「ｱｶｳﾝﾄ設定 → SMTPサーバ名」は、smtp:// か smtps:// で始めるか、サーバー名だけにしてください。"),
    QStringLiteral("「ｱｶｳﾝﾄ設定 → SMTPサーバ名」を確かめてください。"),
    QStringLiteral("「ｱｶｳﾝﾄ設定 → SMTPサーバ名」のポート番号は、1 から 65535 までの数字にしてください。"),
    QStringLiteral("「ｱｶｳﾝﾄ設定 → SMTPサーバ名」では、IPv6 アドレスを [ ] で囲んでください (例: [::1]:25)。"),
    QStringLiteral("「ｱｶｳﾝﾄ設定 → 接続の保護」を「SSL/TLS」にするか、「SMTPサーバ名」から smtps:// を外してください。"),
    QStringLiteral("「ｱｶｳﾝﾄ設定 → 接続の保護」を「STARTTLS必須」にするか、「SMTPサーバ名」から smtp:// を外してください。"),
    QStringLiteral("「ｱｶｳﾝﾄ設定 → SMTPサーバ名」のサーバー名とポート番号、インターネットへの接続を確かめてください。"),
    QStringLiteral("「ｱｶｳﾝﾄ設定 → SMTPサーバ名」のポート番号と「接続の保護」を確かめてください。"),
    QStringLiteral("「ｱｶｳﾝﾄ設定 → 接続の保護」が、サーバーの使う方式 (STARTTLS か SSL/TLS) と合っているか確かめてください。"),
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

// A cancel is told as it is: the window shows these and nothing else.
const QString kCancelledBeforeTheMessage = QStringLiteral("送信を中止しました。メールは送られていません。");
const QString kCancelledTest = QStringLiteral("接続テストを中止しました。");

// Latin-letter words a reason may hold besides the names it is given: protocols, the URL
// schemes the server setting takes, and the names of the device and of a field
// (「Formのメールアドレス」, as the account window spells it).
const QStringList kNames{"SMTP", "STARTTLS", "TLS", "SSL", "IPv6", "smtp", "smtps", "Korvelin", "Form"};

// What a reason is given to name; every one holds Latin letters, so that a reason that dropped
// them in the wrong place, or put words of its own beside them, would show.
ReasonFacts sampleFacts() {
    return {.server = QStringLiteral("mail.example.jp:587"),
            .address = QStringLiteral("device@korvelin.example"),
            .character = QStringLiteral("<"),
            .port = QStringLiteral("x25"),
            .file = QStringLiteral("/home/taro/korvimag.gif"),
            .systemError = ENOENT,
            .size = 11 * 1024 * 1024,
            .limit = std::chrono::seconds(30),
            .login = QStringLiteral("taro"),
            .reply = QStringLiteral("550 5.1.1 Mailbox unavailable"),
            .loginMethods = {QStringLiteral("CRAM-MD5"), QStringLiteral("NTLM")}};
}

// The Latin-letter words of `reason` once the names it was given are taken out.
QStringList strayWords(QString reason, const QStringList& given) {
    for (const QString& name : given)
        if (!name.isEmpty()) reason.remove(name);
    static const QRegularExpression word(QStringLiteral(R"(\p{Latin}[\p{Latin}\d]*)"));
    QStringList stray;
    for (const QRegularExpressionMatch& m : word.globalMatch(reason))
        if (!kNames.contains(m.captured())) stray.append(m.captured());
    return stray;
}

QStringList namesIn(const ReasonFacts& f) {
    return QStringList{f.server, f.address, f.file, f.login, f.reply, f.character, f.port} + f.loginMethods;
}

// The checks every reason passes; `extraAdvice` is advice from elsewhere (the reading errors).
void expectReasonForAPerson(const QString& reason, const QStringList& names, const QString& extraAdvice = {}) {
    SCOPED_TRACE(reason.toStdString());
    if (reason == kCancelledBeforeTheMessage || reason == kCancelledTest) return;
    ASSERT_TRUE(reason.endsWith(u'。'));
    bool advised = !extraAdvice.isEmpty() && reason.endsWith(extraAdvice);
    for (const QString& advice : kAdvice) {
        // A whole sentence: the start of the reason or the end of another sentence before it.
        const qsizetype at = reason.size() - advice.size();
        if (reason.endsWith(advice) && at > 0 && reason[at - 1] == u'。') advised = true;
    }
    EXPECT_TRUE(advised) << "does not end with advice";
    EXPECT_EQ(strayWords(reason, names), QStringList());
    EXPECT_FALSE(reason.contains(u'\n'));
}

TEST(MailReasons, EveryProblemEndsWithAdviceAndNamesOnlyNames) {
    const ReasonFacts base = sampleFacts();
    for (int p = 0; p < int(Problem::Count); ++p) {
        for (AddressRole role : {AddressRole::Recipient, AddressRole::Sender}) {
            for (Security security : {Security::Auto, Security::StartTls, Security::Tls, Security::None}) {
                SCOPED_TRACE("problem " + std::to_string(p));
                ReasonFacts facts = base;
                facts.role = role;
                facts.security = security;
                const QString reason = reasonText(Problem(p), facts);
                ASSERT_FALSE(reason.isEmpty());
                expectReasonForAPerson(reason, namesIn(facts),
                                       Problem(p) == Problem::AttachmentUnreadable ? korv::readErrorAdvice(ENOENT)
                                                                                   : QString());
            }
        }
    }
    // What the windows show for a cancel, word for word.
    EXPECT_EQ(reasonText(Problem::SendCancelled, base), kCancelledBeforeTheMessage);
    EXPECT_TRUE(reasonText(Problem::SendCancelledAfterTheMessage, base)
                    .startsWith(QStringLiteral("送信を中止しました。メールが届いたかどうかは分かりません。")));
    EXPECT_EQ(reasonText(Problem::TestCancelled, base), kCancelledTest);
}

// An attachment that cannot be read: the program's one table of reading errors gives the words
// and the advice; the system's own words go into the details, with the error number.
TEST(MailReasons, UnreadableAttachmentTakesTheProgramsTableOfReadingErrors) {
    for (int error = 1; error < 134; ++error) {
        SCOPED_TRACE(error);
        const ReasonFacts facts{.file = QStringLiteral("/home/taro/korvimag.gif"), .systemError = error};
        const korv::Failure f = problemFailure(Problem::AttachmentUnreadable, facts);
        EXPECT_TRUE(f.reason.contains(QStringLiteral("(%1)。").arg(korv::readErrorText(error))))
            << f.reason.toStdString();
        expectReasonForAPerson(f.reason, namesIn(facts), korv::readErrorAdvice(error));
        EXPECT_EQ(f.details, korv::systemErrorDetails(error));
        EXPECT_EQ(f.systemError, error);
    }
}

// Names typed by mistake at great length are quoted by their beginning only.
TEST(MailReasons, LongNamesAreQuotedShort) {
    const QString pasted = QStringLiteral("a").repeated(100'000) + QStringLiteral("@example.jp");
    for (Problem p : {Problem::AddressTooLong, Problem::RecipientRefused, Problem::ServerUnreadable,
                      Problem::LoginRefused}) {
        const QString reason =
            reasonText(p, {.server = pasted, .address = pasted, .login = pasted, .reply = QStringLiteral("550")});
        EXPECT_LT(reason.size(), 300) << reason.toStdString();
        EXPECT_TRUE(reason.contains(QStringLiteral("aaaa…"))) << reason.toStdString();
    }
}

// Whatever a session ran into, its explanation passes the same checks, and libcurl's words are
// in the details alone.
TEST(MailReasons, EverySessionOutcomeIsExplainedForAPerson) {
    QTemporaryDir dir;
    auto attachment = openAttachment(writeFile(dir, QStringLiteral("korvimag.gif"), wallpaperBytes()));
    ASSERT_TRUE(attachment);
    MessageStream message({"me@example.jp", "device@korvelin.example", kSubject, QString()},
                          std::move(attachment).value());
    const QString curlWords = QStringLiteral("SSL certificate problem: self-signed certificate");
    const std::optional<Reply> replies[] = {std::nullopt, Reply{250, {"OK"}}, Reply{354, {"End data with <CR><LF>.<CR><LF>"}},
                                            Reply{454, {"4.7.0 Try again later"}},
                                            Reply{554, {"5.7.1 Mailbox unavailable"}}, Reply{0, {"HTTP/1.1 400"}}};
    const QString commands[] = {QString(), "EHLO", "STARTTLS", "AUTH", "MAIL", "RCPT", "DATA", "NOOP"};
    const SessionOutcome::Stop stops[] = {SessionOutcome::Stop::None, SessionOutcome::Stop::Cancelled,
                                          SessionOutcome::Stop::ConnectTimeout, SessionOutcome::Stop::TotalTimeout};
    int explained = 0;
    for (bool sending : {true, false}) {
        for (Security security : {Security::Auto, Security::StartTls}) {
            SessionPlan plan;
            plan.server = {QStringLiteral("mail.example.jp"), false, 587, false};
            plan.security = security;
            plan.login = QStringLiteral("taro");
            plan.message = sending ? &message : nullptr;
            const ReasonContext context{plan, QStringLiteral("device@korvelin.example"),
                                        QStringLiteral("me@example.jp")};
            for (int code = 0; code < CURL_LAST; ++code) {
                for (SessionOutcome::Stop stop : stops) {
                    for (const auto& reply : replies) {
                        // Which command was refused matters only when one was.
                        const bool refused = reply && reply->code >= 400;
                        for (const QString& command : refused ? QList<QString>(std::begin(commands), std::end(commands))
                                                              : QList<QString>{QStringLiteral("DATA")}) {
                            for (int flags = 0; flags < 8; ++flags) {
                                SessionOutcome o;
                                o.curlCode = code;
                                o.curlText = code ? curlWords : QString();
                                o.stop = stop;
                                o.lastStep = flags & 4 ? Step::AwaitingReply : Step::Sending;
                                o.messageSent = sending && (flags & 4);
                                // No message goes before the greeting.
                                if (o.messageSent && stop == SessionOutcome::Stop::ConnectTimeout) continue;
                                o.lastCommand = command;
                                o.lastReply = reply;
                                o.loginSent = flags & 1;
                                o.startTlsSent = o.startTlsRefused = flags & 2;
                                o.loginMethods = {QStringLiteral("XOAUTH2")};
                                const auto result = explainOutcome(o, context);
                                if (!result) continue;
                                ++explained;
                                const MailFailure& f = result->failure;
                                SCOPED_TRACE("curl " + std::to_string(code) + ", " + command.toStdString());
                                expectReasonForAPerson(f.reason,
                                                       {context.recipient, context.sender, plan.login,
                                                        plan.server.display(), QStringLiteral("XOAUTH2"),
                                                        reply ? reply->summary() : QString()});
                                EXPECT_FALSE(f.reason.contains(QStringLiteral("certificate")));
                                if (code) EXPECT_TRUE(f.details.contains(QStringLiteral("libcurl: ") + curlWords));
                                EXPECT_EQ(f.kind == MailFailure::Kind::Cancelled,
                                          stop == SessionOutcome::Stop::Cancelled);
                                // Whether the mail may have arrived is said exactly when it may.
                                EXPECT_EQ(f.mayHaveArrived,
                                          o.messageSent && !(reply && reply->code >= 400));
                                EXPECT_EQ(f.mayHaveArrived,
                                          f.reason.contains(QStringLiteral("メールが届いたかどうかは分かりません。")));
                                if (f.kind == MailFailure::Kind::Cancelled && sending && !f.mayHaveArrived)
                                    EXPECT_EQ(f.reason, kCancelledBeforeTheMessage);
                                if (::testing::Test::HasFailure()) return;
                            }
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(explained, 0);
}

}  // namespace
