// What a server says, however it says it, explained to the user: the dialogue as the module
// reads it from libcurl's hook, then the reason for the session's outcome. A hostile or broken
// server must never get a control character, a broken character, libcurl's words or the
// password into a reason, nor make one of unreasonable size.
//
// Input: four bytes (libcurl's result; how the session stopped and what it had done; the command
// the server answered; the size of the pieces the server's bytes arrive in), then the server's
// bytes: its greeting, its answer to EHLO, then its answer to that command.

#include "fuzz_text.h"
#include "mail/dialogue.h"
#include "mail/reason_checks.h"
#include "mail/reasons.h"

#include <QFile>
#include <QTemporaryDir>

#include <curl/curl.h>

using namespace korv::mail;
using namespace korv::mail::detail;

namespace {

const QByteArray kSecret = "nami-no-oto-99";
const QByteArray kSecretLogin = QByteArray('\0' + QByteArray("taro") + '\0' + kSecret).toBase64();

const QByteArray kCommands[] = {"STARTTLS",
                                "AUTH PLAIN " + kSecretLogin,
                                "MAIL FROM:<me@example.jp> SIZE=1000",
                                "RCPT TO:<device@korvelin.example>",
                                "DATA",
                                "NOOP"};

// A message for the plan to point at: only whether there is one matters to the reasons.
MessageStream* someMessage() {
    static QTemporaryDir dir;
    static MessageStream* message = [] {
        const QString path = dir.filePath(QStringLiteral("korvimag.gif"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write("GIF89a") != 6) korv::fuzz::broken("set-up", path);
        file.close();
        auto attachment = openAttachment(path);
        if (!attachment) korv::fuzz::broken("set-up", attachment.failure().reason);
        return new MessageStream({"me@example.jp", "device@korvelin.example", QString(), QString()},
                                 std::move(attachment).value());
    }();
    return message;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const QByteArrayView server(data + 4, qsizetype(size - 4));
    const int chunk = data[3] % 16 + 1;

    SessionOutcome outcome;
    outcome.curlCode = data[0] % CURL_LAST;
    outcome.curlText =
        outcome.curlCode ? QStringLiteral("SSL certificate problem: self-signed certificate") : QString();
    outcome.stop = SessionOutcome::Stop(data[1] & 3);
    outcome.loginSent = data[1] & 4;
    outcome.startTlsSent = data[1] & 8;
    outcome.startTlsRefused = data[1] & 16;
    const bool sending = data[1] & 64;
    outcome.messageSent = sending && (data[1] & 32);
    outcome.lastStep = outcome.messageSent ? Step::AwaitingReply : Step::Sending;

    // The dialogue as the session keeps it: the greeting, EHLO and its answer, one more command
    // and its answer (a login's 334 challenges aside).
    Dialogue dialogue;
    enum class Awaiting { Greeting, Capabilities, Answer } awaiting = Awaiting::Greeting;
    QStringList summaries;
    const auto received = [&](const Reply& reply) {
        summaries.append(reply.summary());
        if (reply.code == 334 && awaiting == Awaiting::Answer) return;
        outcome.lastReply = reply;
        switch (awaiting) {
            case Awaiting::Greeting:
                outcome.greeting = reply;
                outcome.lastCommand = dialogue.commandSent("EHLO korvimag");
                outcome.lastReply.reset();
                awaiting = Awaiting::Capabilities;
                break;
            case Awaiting::Capabilities:
                for (const QString& line : reply.lines.mid(1))
                    if (line.startsWith(QStringLiteral("AUTH "), Qt::CaseInsensitive))
                        outcome.loginMethods += line.mid(5).split(u' ', Qt::SkipEmptyParts);
                outcome.lastCommand = dialogue.commandSent(kCommands[data[2] % std::size(kCommands)]);
                outcome.lastReply.reset();
                awaiting = Awaiting::Answer;
                break;
            case Awaiting::Answer:
                break;
        }
    };
    for (qsizetype at = 0; at < server.size(); at += chunk)
        for (const Reply& reply :
             dialogue.bytesReceived(server.sliced(at, std::min<qsizetype>(chunk, server.size() - at))))
            received(reply);
    if (std::optional<Reply> last = dialogue.unfinished()) received(*last);
    outcome.transcript = dialogue.transcript();

    SessionPlan plan;
    plan.server = {QStringLiteral("mail.example.jp"), false, 587, false};
    plan.security = data[1] & 128 ? Security::StartTls : Security::Auto;
    plan.login = QStringLiteral("taro");
    plan.password = QString::fromLatin1(kSecret);
    static MessageStream* const message = someMessage();
    plan.message = sending ? message : nullptr;
    const ReasonContext context{plan, QStringLiteral("device@korvelin.example"), QStringLiteral("me@example.jp")};

    const std::optional<ExplainedFailure> explained = explainOutcome(outcome, context);
    if (!explained) return 0;
    const MailFailure& f = explained->failure;
    QStringList names = summaries + outcome.loginMethods;
    names << plan.server.display() << context.recipient << context.sender << plan.login;
    if (const QString wrong = korv::test::wrongWithReason(f.reason, names); !wrong.isEmpty())
        korv::fuzz::broken(qPrintable(wrong), f.reason);
    for (const QByteArray& secret : {kSecret, kSecretLogin})
        if (f.reason.contains(QLatin1StringView(secret)) || f.details.contains(QLatin1StringView(secret)))
            korv::fuzz::broken("the password shows", f.details);
    if (f.details.size() > 600 * 1024) korv::fuzz::broken("details too long", QString::number(f.details.size()));
    return 0;
}
