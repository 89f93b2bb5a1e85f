/*
 * Sends one mail or tests a connection over SMTP, refusing every bad setting, address or
 * attachment before any connection is made. Both methods parse the server setting, build a
 * SessionPlan from the account and the limits, run one session on the calling thread, and let
 * explainOutcome turn what the session saw into a MailFailure. send gives the plan a
 * MessageStream, and testConnection gives it none, so its session logs in, says NOOP and quits.
 */
#include "mail/smtp_mail_service.h"

#include "mail/addresses.h"
#include "mail/attachment.h"
#include "mail/message.h"
#include "mail/reason_texts.h"
#include "mail/reasons.h"
#include "mail/server_address.h"
#include "mail/smtp_session.h"

#include <curl/curl.h>

namespace korv::mail::detail {

namespace {

// Failures found before connecting keep their reason and details but carry Kind::Other and no
// further data.
MailFailure refused(const Failure& failure) {
    return MailFailure{MailFailure::Kind::Other, failure.reason, failure.details, std::nullopt};
}

MailFailure curlUnavailable() {
    return MailFailure{MailFailure::Kind::Other, reasonText(Problem::MailLibraryUnavailable, {}),
                       QStringLiteral("libcurl: curl_global_init failed"), std::nullopt};
}

// The keys the user trusts for this server: its name as the module reports it, and its port.
QList<QByteArray> pinnedKeysFor(const Account& account, const SmtpServer& server) {
    QList<QByteArray> keys;
    // A pin counts only when its port matches exactly, its host matches ignoring case, and its
    // digest is SHA-256 length: a pin for "Mail.Host" on 465 applies to "mail.host" on 465, not to
    // port 587.
    for (const PinnedKey& pin : account.pinnedKeys)
        if (pin.port == server.port && pin.host.compare(server.host, Qt::CaseInsensitive) == 0 &&
            pin.sha256.size() == 32)
            keys.append(pin.sha256);
    return keys;
}

// The envelope and message stay empty here; send fills them in, and testConnection leaves the
// message null.
SessionPlan planFor(const Account& account, const SmtpServer& server, const Limits& limits) {
    SessionPlan plan;
    plan.server = server;
    plan.security = account.security;
    plan.login = account.login;
    plan.password = account.password;
    plan.pinnedKeys = pinnedKeysFor(account, server);
    plan.limits = limits;
    return plan;
}

}  // namespace

// global cleanup runs in the destructor only when this init succeeded, keeping the two paired per
// instance.
SmtpMailService::SmtpMailService() : curlReady_(curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK) {}

SmtpMailService::~SmtpMailService() {
    if (curlReady_) curl_global_cleanup();
}

SendResult SmtpMailService::send(const Account& account, const Mail& mail, const Limits& limits, Progress* progress,
                                 const Cancellation& cancellation) {
    // Everything that can be refused is refused before a connection is made.
    const Result<SmtpServer> server = parseSmtpServer(account.server, account.security);
    // Checks run in a fixed order and the first failure is returned, so a bad server setting hides
    // a bad address.
    if (!server) return refused(server.failure());
    const Result<QByteArray> to = checkAddress(mail.recipient.text(), AddressRole::Recipient);
    if (!to) return refused(to.failure());
    const Result<QByteArray> from = checkAddress(account.sender.text(), AddressRole::Sender);
    if (!from) return refused(from.failure());
    Result<AttachmentFile> attachment = openAttachment(mail.attachmentPath);
    if (!attachment) return refused(attachment.failure());
    // The library is checked last, so errors in the user's input are still reported when libcurl
    // could not start.
    if (!curlReady_) return curlUnavailable();

    // The message lives in this frame; the plan holds only its address, which runSession uses
    // before returning.
    MessageStream message({*from, *to, mail.subject, mail.body}, std::move(attachment).value());
    SessionPlan plan = planFor(account, *server, limits);
    plan.envelopeFrom = *from;
    plan.envelopeTo = *to;
    plan.message = &message;

    const SessionOutcome outcome = runSession(plan, progress, cancellation);
    const ReasonContext context{plan, trimSpaces(mail.recipient.text()), trimSpaces(account.sender.text())};
    if (std::optional<ExplainedFailure> explained = explainOutcome(outcome, context))
        return std::move(explained->failure);
    // An empty SendResult means the server took the mail.
    return {};
}

ConnectionReport SmtpMailService::testConnection(const Account& account, const Limits& limits, Progress* progress,
                                                 const Cancellation& cancellation) {
    ConnectionReport report;
    const Result<SmtpServer> server = parseSmtpServer(account.server, account.security);
    if (!server) {
        report.failedStep = Step::Connecting;
        report.failure = refused(server.failure());
        return report;
    }
    if (!curlReady_) {
        report.failedStep = Step::Connecting;
        report.failure = curlUnavailable();
        return report;
    }

    const SessionPlan plan = planFor(account, *server, limits);
    const SessionOutcome outcome = runSession(plan, progress, cancellation);
    // These are recorded before the failure check, so the report shows how far the test got even
    // when a later step failed.
    if (outcome.greeting) report.greeting = outcome.greeting->summary();
    if (outcome.encrypted) report.tlsVersion = outcome.tlsVersion;
    report.loginMethods = outcome.loginMethods;
    report.loggedIn = outcome.loginAccepted;

    // A test has no addresses, so the reason context carries empty sender and recipient texts.
    if (std::optional<ExplainedFailure> explained = explainOutcome(outcome, {plan, {}, {}})) {
        report.failedStep = explained->step;
        report.failure = std::move(explained->failure);
    } else if (!account.login.isEmpty() && !outcome.loginSent) {
        // libcurl goes on without a login when the server offers none; a test must say so.
        report.failedStep = Step::LoggingIn;
        report.failure =
            MailFailure{MailFailure::Kind::Other, reasonText(Problem::LoginNotOffered, {.server = server->display()}),
                        detailsOf(outcome), std::nullopt};
    }
    return report;
}

}  // namespace korv::mail::detail
