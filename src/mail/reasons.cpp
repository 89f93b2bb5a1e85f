/*
 * Turns a finished SMTP session's outcome into the failure the user sees. explainOutcome returns
 * nothing when libcurl reported success and nothing stopped the session. Otherwise explain picks
 * one Problem, fills ReasonFacts from the session plan and the outcome, builds the MailFailure
 * through reasonText, and detailsOf then adds the transcript, libcurl's text and any
 * message-building details. explain checks in a fixed order: a stop (cancel or timeout), a failure
 * building the message, a message that may have arrived, a refused STARTTLS, specific libcurl
 * codes, a 4xx or 5xx reply, a lost connection, and finally a general send or test failure;
 * several of these can hold at once, so the first match wins.
 */
#include "mail/reasons.h"

#include <curl/curl.h>

namespace korv::mail::detail {

namespace {

using Kind = MailFailure::Kind;
using Stop = SessionOutcome::Stop;

// An empty string stands for no reply at all, as ReasonFacts::reply expects.
QString replyText(const SessionOutcome& outcome) {
    return outcome.lastReply ? outcome.lastReply->summary() : QString();
}

// Details start empty and explainOutcome fills them. Only the three problems about a message
// already sent mark the failure as one that may have arrived.
ExplainedFailure failure(Problem problem, const ReasonFacts& facts, Step step, Kind kind = Kind::Other,
                         std::optional<Certificate> certificate = std::nullopt) {
    MailFailure f{kind, reasonText(problem, facts), QString(), std::move(certificate)};
    f.mayHaveArrived = problem == Problem::SendCancelledAfterTheMessage || problem == Problem::TimeUpAfterTheMessage ||
                       problem == Problem::NoAnswerToTheMessage;
    return {std::move(f), step};
}

// A server that answered a command with 4xx (try again later) or 5xx (not like this).
Problem refusal(const SessionOutcome& outcome) {
    // Precondition: lastReply is set and its code is 400 or more, so below 500 means 4xx. For
    // example, 550 after RCPT gives RecipientRefused, and 451 after MAIL gives
    // SenderRefusedForNow.
    const bool forNow = outcome.lastReply->code < 500;
    const QString& command = outcome.lastCommand;
    if (command == u"MAIL") return forNow ? Problem::SenderRefusedForNow : Problem::SenderRefused;
    if (command == u"RCPT") return forNow ? Problem::RecipientRefusedForNow : Problem::RecipientRefused;
    if (command == u"DATA") return forNow ? Problem::MessageRefusedForNow : Problem::MessageRefused;
    // No command yet means the refusal came in place of the greeting.
    if (command.isEmpty()) return forNow ? Problem::ConnectionRefusedForNow : Problem::ConnectionRefused;
    return forNow ? Problem::CommandRefusedForNow : Problem::CommandRefused;
}

// The whole message and its final dot went out and the server did not refuse it: it may hold the
// mail, whatever ended the connection before its answer came.
bool mayHaveArrived(const SessionOutcome& outcome) {
    // A reply of 400 or more means the server refused the data. A missing reply, or one below 400,
    // leaves delivery possible.
    return outcome.messageSent && !(outcome.lastReply && outcome.lastReply->code >= 400);
}

ExplainedFailure explain(const SessionOutcome& outcome, const ReasonContext& context) {
    const SessionPlan& plan = context.plan;
    // A plan limit of zero or below is reported as the default's, so a reason never names a 0 ms
    // limit.
    const Limits defaults;
    ReasonFacts facts;
    facts.server = plan.server.display();
    facts.security = plan.security;
    facts.login = plan.login;
    facts.reply = replyText(outcome);
    facts.loginMethods = outcome.loginMethods;
    // Without a recorded step, the failure is placed at Connecting.
    const Step reached = outcome.lastStep.value_or(Step::Connecting);

    switch (outcome.stop) {
        case Stop::Cancelled:
            // A plan without a message is a connection test.
            if (!plan.message) return failure(Problem::TestCancelled, facts, reached, Kind::Cancelled);
            return failure(mayHaveArrived(outcome) ? Problem::SendCancelledAfterTheMessage : Problem::SendCancelled,
                           facts, reached, Kind::Cancelled);
        case Stop::ConnectTimeout:
            facts.limit = plan.limits.connect.count() > 0 ? plan.limits.connect : defaults.connect;
            return failure(Problem::NoGreeting, facts, Step::Connecting);
        case Stop::TotalTimeout:
            facts.limit = plan.limits.total.count() > 0 ? plan.limits.total : defaults.total;
            return failure(mayHaveArrived(outcome) ? Problem::TimeUpAfterTheMessage : Problem::TimeUp, facts, reached);
        case Stop::None:
            break;
    }

    // A failure building the message keeps its own reason text and is placed at Sending. It is
    // checked before any libcurl code, so its reason wins over whatever code the session ended
    // with.
    if (outcome.messageFailure)
        return {MailFailure{Kind::Other, outcome.messageFailure->reason, QString(), std::nullopt}, Step::Sending};

    // Checked before the libcurl codes, so a connection lost after the final dot is told as
    // NoAnswerToTheMessage rather than ConnectionLost.
    if (mayHaveArrived(outcome)) return failure(Problem::NoAnswerToTheMessage, facts, Step::AwaitingReply);
    if (outcome.startTlsRefused) return failure(Problem::StartTlsRefused, facts, Step::Encrypting);

    switch (outcome.curlCode) {
        case CURLE_USE_SSL_FAILED:
            // Only when STARTTLS was never sent does this code mean the server did not offer it.
            // Otherwise the break leaves the outcome to the reply and connection checks below.
            if (outcome.startTlsSent) break;
            return failure(
                plan.security == Security::StartTls ? Problem::StartTlsMissing : Problem::StartTlsMissingForLogin,
                facts, Step::Encrypting);
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
            return failure(Problem::CertificateChanged, facts, Step::Encrypting, Kind::CertificateChanged,
                           outcome.certificate);
        case CURLE_PEER_FAILED_VERIFICATION:
            // The kind is CertificateUntrusted only when a certificate was captured; without one
            // it is Other.
            return failure(Problem::CertificateUnverified, facts, Step::Encrypting,
                           outcome.certificate ? Kind::CertificateUntrusted : Kind::Other, outcome.certificate);
        case CURLE_LOGIN_DENIED:
            // Login denied before any login went out means there was no usable method: either none
            // was offered, or only unsupported ones were.
            if (!outcome.loginSent)
                return failure(
                    outcome.loginMethods.isEmpty() ? Problem::LoginNotOffered : Problem::LoginMethodsUnsupported, facts,
                    Step::LoggingIn);
            // Only a 4xx reply to the login makes it temporary. A 5xx reply or no reply at all
            // gives LoginRefused.
            return failure(outcome.lastReply && outcome.lastReply->code >= 400 && outcome.lastReply->code < 500
                               ? Problem::LoginRefusedForNow
                               : Problem::LoginRefused,
                           facts, Step::LoggingIn);
        case CURLE_COULDNT_RESOLVE_HOST:
            return failure(Problem::ServerNotFound, facts, Step::Connecting);
        case CURLE_COULDNT_CONNECT:
            return failure(Problem::ConnectFailed, facts, Step::Connecting);
        case CURLE_OPERATION_TIMEDOUT:
            return failure(Problem::ServerTimedOut, facts, reached);
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CRL_BADFILE:
            return failure(Problem::CaListUnreadable, facts, Step::Encrypting);
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ENGINE_INITFAILED:
            return failure(Problem::TlsFailed, facts, Step::Encrypting);
        case CURLE_OUT_OF_MEMORY:
        case CURLE_FAILED_INIT:
            return failure(Problem::NotReady, facts, reached);
        default:
            break;
    }

    // A refusal under a general libcurl code lands here. The address quoted is the sender's for
    // MAIL refusals and the recipient's for every other refusal.
    if (outcome.lastReply && outcome.lastReply->code >= 400) {
        const Problem problem = refusal(outcome);
        facts.address = problem == Problem::SenderRefused || problem == Problem::SenderRefusedForNow
                            ? context.sender
                            : context.recipient;
        return failure(problem, facts, reached);
    }

    // Reached only when no reply was a refusal.
    switch (outcome.curlCode) {
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
            return failure(Problem::ConnectionLost, facts, reached);
        case CURLE_WEIRD_SERVER_REPLY:
            return failure(Problem::ReplyNotUnderstood, facts, reached);
        default:
            break;
    }
    // The fallback for anything not matched above.
    return failure(plan.message ? Problem::SendFailed : Problem::TestFailed, facts, reached);
}

}  // namespace

// The transcript comes first, then libcurl's text prefixed with "libcurl: ", then the message
// failure's details. Each is added only when it is non-empty.
QString detailsOf(const SessionOutcome& outcome) {
    QString details = outcome.transcript;
    if (!outcome.curlText.isEmpty()) details += QStringLiteral("libcurl: ") + outcome.curlText + u'\n';
    if (outcome.messageFailure && !outcome.messageFailure->details.isEmpty())
        details += outcome.messageFailure->details + u'\n';
    return details;
}

std::optional<ExplainedFailure> explainOutcome(const SessionOutcome& outcome, const ReasonContext& context) {
    // Success needs both CURLE_OK and no stop, so a cancel or timeout reported alongside CURLE_OK
    // still counts as a failure.
    if (outcome.curlCode == CURLE_OK && outcome.stop == Stop::None) return std::nullopt;
    ExplainedFailure explained = explain(outcome, context);
    // Replaces the empty details that failure() left, including for a message-building failure,
    // whose own details reach the user through detailsOf.
    explained.failure.details = detailsOf(outcome);
    return explained;
}

}  // namespace korv::mail::detail
