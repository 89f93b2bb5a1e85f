// Every reason the module can give, built in process: each ends with a sentence that tells the
// user what to do, and holds no Latin-letter word but a name (the server's, the user's addresses
// and files, SMTP and its kin) or the server's own reply, quoted. libcurl's words stay in the
// details.

#include "mail/addresses.h"
#include "mail/dialogue.h"
#include "mail/message.h"
#include "mail/reason_texts.h"
#include "mail/reasons.h"
#include "mail/server_address.h"

#include "base/system_errors.h"
#include "mail_fixture.h"
#include "reason_checks.h"

#include <curl/curl.h>

using namespace korv::test;
using namespace korv::mail::detail;
using korv::mail::MailFailure;
using korv::mail::Security;
using korv::mail::Step;

namespace {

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

QStringList namesIn(const ReasonFacts& f) {
    return QStringList{f.server, f.address, f.file, f.login, f.reply, f.character, f.port} + f.loginMethods;
}

void expectReasonForAPerson(const QString& reason, const QStringList& names, const QString& extraAdvice = {}) {
    EXPECT_EQ(wrongWithReason(reason, names, extraAdvice), QString()) << reason.toStdString();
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
                expectReasonForAPerson(
                    reason, namesIn(facts),
                    Problem(p) == Problem::AttachmentUnreadable ? korv::readErrorAdvice(ENOENT) : QString());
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
    for (Problem p :
         {Problem::AddressTooLong, Problem::RecipientRefused, Problem::ServerUnreadable, Problem::LoginRefused}) {
        const QString reason =
            reasonText(p, {.server = pasted, .address = pasted, .login = pasted, .reply = QStringLiteral("550")});
        EXPECT_LT(reason.size(), 300) << reason.toStdString();
        EXPECT_TRUE(reason.contains(QStringLiteral("aaaa…"))) << reason.toStdString();
    }
}

// What comes from outside is quoted so that it cannot break the reason around it: half a
// surrogate pair in a typed setting (found by the server setting's fuzz target), and likewise a
// line separator, a C1 control or a mark that turns the text around in a server's reply, a long
// reply line cut inside a character, and a character an address may not hold that takes two
// UTF-16 units.
TEST(MailReasons, TextFromOutsideIsQuotedReadably) {
    const QString loneHigh(QChar(0xD83C));
    const QString rightToLeft(QChar(0x202E));
    const QStringList typedServers{QStringLiteral("mail") + loneHigh + QStringLiteral(".example.jp"),
                                   QStringLiteral("mail") + rightToLeft + QStringLiteral("pj.elpmaxe"),
                                   loneHigh.repeated(100)};
    for (const QString& typed : typedServers) {
        const auto parsed = parseSmtpServer(typed);
        ASSERT_FALSE(parsed);
        EXPECT_EQ(wrongWithReason(parsed.failure().reason, {typed}), QString())
            << parsed.failure().reason.toStdString();
    }

    const auto emoji = checkAddress(QStringLiteral("🌊@example.jp"), AddressRole::Recipient);
    ASSERT_FALSE(emoji);
    EXPECT_TRUE(emoji.failure().reason.contains(QStringLiteral("使えない文字「🌊」")))
        << emoji.failure().reason.toStdString();

    // A server's reply with a line separator, a C1 control, a turning mark, and a long line of
    // characters outside the BMP, cut where a reason quotes it.
    Dialogue dialogue;
    QList<Reply> replies =
        dialogue.bytesReceived(QStringLiteral("550-5.1.1 no\u2028such\u0085user\u202Eresu\r\n550 %1\r\n")
                                   .arg(QStringLiteral("🌊").repeated(150))
                                   .toUtf8());
    ASSERT_EQ(replies.size(), 1);
    const QString summary = replies[0].summary();
    EXPECT_EQ(wrongWithReason(reasonText(Problem::RecipientRefused, {.address = kRecipient, .reply = summary}),
                              {kRecipient, summary}),
              QString())
        << summary.toStdString();
    EXPECT_FALSE(dialogue.transcript().contains(QChar(0x2028)));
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
    const std::optional<Reply> replies[] = {std::nullopt,
                                            Reply{250, {"OK"}},
                                            Reply{354, {"End data with <CR><LF>.<CR><LF>"}},
                                            Reply{454, {"4.7.0 Try again later"}},
                                            Reply{554, {"5.7.1 Mailbox unavailable"}},
                                            Reply{0, {"HTTP/1.1 400"}}};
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
                                expectReasonForAPerson(
                                    f.reason, {context.recipient, context.sender, plan.login, plan.server.display(),
                                               QStringLiteral("XOAUTH2"), reply ? reply->summary() : QString()});
                                EXPECT_FALSE(f.reason.contains(QStringLiteral("certificate")));
                                if (code) {
                                    EXPECT_TRUE(f.details.contains(QStringLiteral("libcurl: ") + curlWords));
                                }
                                EXPECT_EQ(f.kind == MailFailure::Kind::Cancelled,
                                          stop == SessionOutcome::Stop::Cancelled);
                                // Whether the mail may have arrived is said exactly when it may.
                                EXPECT_EQ(f.mayHaveArrived, o.messageSent && !(reply && reply->code >= 400));
                                EXPECT_EQ(f.mayHaveArrived,
                                          f.reason.contains(QStringLiteral("メールが届いたかどうかは分かりません。")));
                                if (f.kind == MailFailure::Kind::Cancelled && sending && !f.mayHaveArrived) {
                                    EXPECT_EQ(f.reason, kCancelledBeforeTheMessage);
                                }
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
