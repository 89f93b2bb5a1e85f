/*
 * Converts the program's account, limits and outgoing mail into the mail module's types, runs one
 * send or connection test on a thread held by MailJob::Work, and converts the module's results
 * back into the program's TransferResult and ConnectionReport. Work owns the module types, the
 * cancellation and the thread, and is itself the progress sink handed to the service. The thread
 * uses a raw pointer to Work, which MailJob owns, so the destructor cancels and joins before that
 * Work goes. Every signal is emitted on the job's thread through queued invocations.
 */
#include "core/mail_job.h"

#include "automation/module.h"
#include "core/mail_module.h"
#include "core/reasons.h"

#include <QMetaObject>

#include <thread>

namespace korv {

// Loads once under the lock and caches only success, so a failed load is retried on the next call.
Result<mail::MailService*> MailModule::service() {
    std::lock_guard lock(mutex_);
    if (service_) return service_;
    auto module = automation::Module::load(fileName_);
    if (!module) return module.failure();
    auto entry = (*module)->function<mail::MailServiceFunction>(mail::kMailServiceSymbol);
    if (!entry) return entry.failure();
    mail::MailService* service = (*entry)();
    // An entry point that yields no service becomes mailServiceNotStarted, naming the file.
    if (!service) return reasons::mailServiceNotStarted(fileName_);
    module_ = *module;
    service_ = service;
    return service_;
}

namespace {

// The one place where the account file's choice becomes the mail module's.
mail::Security securityFor(ConnectionSecurity security) {
    // Maps one to one; a value outside the four enumerators falls through to Auto below.
    switch (security) {
        case ConnectionSecurity::Auto:
            return mail::Security::Auto;
        case ConnectionSecurity::StartTls:
            return mail::Security::StartTls;
        case ConnectionSecurity::Tls:
            return mail::Security::Tls;
        case ConnectionSecurity::None:
            return mail::Security::None;
    }
    return mail::Security::Auto;
}

mail::Account accountFor(const MailAccount& a) {
    mail::Account account;
    account.server = a.server;
    account.sender = mail::SenderAddress(a.sender);
    account.login = a.login;
    // The password is dropped when there is no login: login "" with password "x" sends an empty
    // password.
    account.password = a.login.isEmpty() ? QString() : a.password;
    account.security = securityFor(a.security);
    // Each trusted key becomes a pinned key with its host, port and SHA-256 value, in the file's
    // order.
    for (const TrustedKey& key : a.trustedKeys)
        account.pinnedKeys.append(mail::PinnedKey{key.host, key.port, key.sha256});
    return account;
}

mail::Limits limitsFor(const MailLimits& l) {
    // Only the connect and total limits and the extra CA file are carried over.
    mail::Limits limits;
    limits.connect = l.connect;
    limits.total = l.total;
    limits.extraCaFile = l.extraCaFile;
    return limits;
}

TransferStep stepFor(mail::Step step) {
    // A step outside the five enumerators falls back to Connecting.
    switch (step) {
        case mail::Step::Connecting:
            return TransferStep::Connecting;
        case mail::Step::Encrypting:
            return TransferStep::Encrypting;
        case mail::Step::LoggingIn:
            return TransferStep::LoggingIn;
        case mail::Step::Sending:
            return TransferStep::Sending;
        case mail::Step::AwaitingReply:
            return TransferStep::AwaitingReply;
    }
    return TransferStep::Connecting;
}

TransferFailure failureFor(const mail::MailFailure& f) {
    TransferFailure failure;
    switch (f.kind) {
        case mail::MailFailure::Kind::Other:
            failure.kind = TransferFailure::Kind::Other;
            break;
        case mail::MailFailure::Kind::CertificateUntrusted:
            failure.kind = TransferFailure::Kind::CertificateUntrusted;
            break;
        case mail::MailFailure::Kind::CertificateChanged:
            failure.kind = TransferFailure::Kind::CertificateChanged;
            break;
        case mail::MailFailure::Kind::Cancelled:
            failure.kind = TransferFailure::Kind::Cancelled;
            break;
    }
    failure.reason = f.reason;
    failure.details = f.details;
    failure.mayHaveArrived = f.mayHaveArrived;
    // The certificate is copied only when the module reported one; otherwise the program's failure
    // has none.
    if (f.certificate) {
        const mail::Certificate& c = *f.certificate;
        failure.certificate =
            ServerCertificate{c.host, c.port, c.subject, c.issuer, c.validFrom, c.validTo, c.publicKeySha256};
    }
    return failure;
}

ConnectionReport reportFor(const mail::ConnectionReport& r) {
    ConnectionReport report;
    report.greeting = r.greeting;
    report.tlsVersion = r.tlsVersion;
    report.loginMethods = r.loginMethods;
    report.loggedIn = r.loggedIn;
    // The failed step and the failure are set only when the module gave them, so a clean report
    // carries neither.
    if (r.failedStep) report.failedStep = stepFor(*r.failedStep);
    if (r.failure) report.failure = failureFor(*r.failure);
    return report;
}

}  // namespace

// What runs on the job's thread, and how its news reaches the job's own thread.
struct MailJob::Work : public mail::Progress {
    // The limits are converted once here; only the recipient, subject, body and attachment path of
    // the outgoing mail are kept.
    Work(MailJob* owner, MailModule& mailModule, Kind what, OutgoingMail outgoing, MailLimits given)
        : job(owner), module(mailModule), kind(what), limits(limitsFor(given)) {
        mail.recipient = mail::RecipientAddress(outgoing.recipient);
        mail.subject = outgoing.subject;
        mail.body = outgoing.body;
        mail.attachmentPath = outgoing.attachmentPath;
    }

    void stepReached(mail::Step step) override {
        // The service calls this on the worker; the step is converted and emitted on the job's
        // thread.
        QMetaObject::invokeMethod(
            job, [job = job, step] { emit job->stepReached(stepFor(step)); }, Qt::QueuedConnection);
    }
    void deliver(mail::SendResult result) {
        // A successful send becomes a default TransferResult; a failed one carries its converted
        // failure.
        TransferResult delivered = result ? TransferResult() : TransferResult(failureFor(result.failure()));
        QMetaObject::invokeMethod(
            job, [job = job, delivered = std::move(delivered)] { emit job->sent(delivered); }, Qt::QueuedConnection);
    }
    void deliver(const mail::ConnectionReport& report) {
        // The report is converted on the worker, before it is queued to the job's thread.
        QMetaObject::invokeMethod(
            job, [job = job, report = reportFor(report)] { emit job->tested(report); }, Qt::QueuedConnection);
    }

    void run(const mail::Account& account) {
        const bool cancelled = cancellation.cancelled();
        // Cancellation is checked before the module is loaded, so a job cancelled before its
        // thread began never loads it.
        auto service = cancelled ? Result<mail::MailService*>(nullptr) : module.service();
        if (cancelled || !service) {
            mail::MailFailure failure;
            if (cancelled) {
                failure.kind = mail::MailFailure::Kind::Cancelled;
                // The same sentences as the mail module's own for a cancel before anything was sent.
                failure.reason =
                    kind == Kind::Send ? reasons::sendCancelled().reason : reasons::connectionTestCancelled().reason;
            } else {
                // A load failure keeps its reason and details; its kind stays at the default.
                failure.reason = service.failure().reason;
                failure.details = service.failure().details;
            }
            // The failure takes the shape the kind expects: a failed SendResult, or a report that
            // failed at the Connecting step.
            if (kind == Kind::Send) {
                deliver(mail::SendResult(failure));
            } else {
                mail::ConnectionReport report;
                report.failedStep = mail::Step::Connecting;
                report.failure = failure;
                deliver(report);
            }
            return;
        }
        if (kind == Kind::Send)
            deliver((*service)->send(account, mail, limits, this, cancellation));
        else
            deliver((*service)->testConnection(account, limits, this, cancellation));
    }

    MailJob* job;
    MailModule& module;
    const Kind kind;
    mail::Mail mail;
    const mail::Limits limits;
    mail::Cancellation cancellation;
    std::thread worker;
};

MailJob::MailJob(MailModule& module, Kind kind, OutgoingMail mail, MailLimits limits)
    : work_(std::make_unique<Work>(this, module, kind, std::move(mail), std::move(limits))) {}

void MailJob::start(const MailAccount& account) {
    // A joinable worker means the job has already started, so a second start does nothing.
    if (work_->worker.joinable()) return;
    // The account is converted on the calling thread and captured by value; the thread reaches the
    // rest of the job through the Work pointer.
    work_->worker = std::thread([work = work_.get(), account = accountFor(account)] { work->run(account); });
}

void MailJob::cancel() {
    // The flag also reaches a send already under way, because the service holds the same
    // cancellation.
    work_->cancellation.cancel();
    // Nothing runs yet (the password is still on its way): the answer is known now.
    if (!work_->worker.joinable()) start(MailAccount{});
}

MailJob::~MailJob() {
    // Cancel first so a running send can end early, then join before work_ is destroyed, since the
    // thread still uses that Work.
    work_->cancellation.cancel();
    if (work_->worker.joinable()) work_->worker.join();
}

}  // namespace korv
