/*
 * Loads the mail module lazily and runs one send or connection test per MailJob on a worker
 * thread. Progress steps and the final result cross back to the job's thread as queued invocations
 * on the job, so its signals are emitted there. start() runs once; cancel() before start() starts
 * the job anyway so that the Cancelled result is still delivered, and the destructor cancels and
 * then joins the worker.
 */
#include "core/mail_client.h"

#include <QMetaObject>
#include <QPointer>

namespace korv {

// The lock is held through the whole load, so concurrent callers wait and the module is loaded
// once. Only success is cached; after a failure the next call tries again. module_ keeps the
// loaded module held next to the service pointer taken from it.
Result<mail::MailService*> MailModule::service() {
    std::lock_guard lock(mutex_);
    if (service_) return service_;
    auto module = automation::Module::load(fileName_);
    if (!module) return module.failure();
    auto entry = (*module)->function<mail::MailServiceFunction>(mail::kMailServiceSymbol);
    if (!entry) return entry.failure();
    mail::MailService* service = (*entry)();
    // An entry point that returns no service is a failure that names the file.
    if (!service) return fail(QStringLiteral("モジュール「%1」がメールの送信を始められませんでした。").arg(fileName_));
    module_ = *module;
    service_ = service;
    return service_;
}

// Hands each step over to the job's own thread.
class MailJob::Progress : public mail::Progress {
public:
    explicit Progress(MailJob* job) : job_(job) {}
    void stepReached(mail::Step step) override {
        // Called on the worker; the lambda runs in the job's thread because the job is the context
        // object of the queued invocation.
        QMetaObject::invokeMethod(job_, [job = job_, step] { emit job->stepReached(step); }, Qt::QueuedConnection);
    }

private:
    MailJob* job_;
};

MailJob::MailJob(MailModule& module, Kind kind, mail::Mail mail, mail::Limits limits)
    : module_(module), kind_(kind), mail_(std::move(mail)), limits_(std::move(limits)),
      progress_(std::make_unique<Progress>(this)) {}

void MailJob::deliver(mail::SendResult result) {
    // Result is moved into the lambda and the signal is emitted on the job's thread.
    QMetaObject::invokeMethod(
        this, [this, result = std::move(result)] { emit sent(result); }, Qt::QueuedConnection);
}

void MailJob::deliver(mail::ConnectionReport report) {
    QMetaObject::invokeMethod(
        this, [this, report = std::move(report)] { emit tested(report); }, Qt::QueuedConnection);
}

void MailJob::start(const mail::Account& account) {
    // A joinable worker means the job has already started, so a second call does nothing.
    if (worker_.joinable()) return;
    worker_ = std::thread([this, account] {
        // A job cancelled before its thread began does not load the module at all.
        const bool cancelled = cancellation_.cancelled();
        auto service = cancelled ? Result<mail::MailService*>(nullptr) : module_.service();
        if (cancelled || !service) {
            mail::MailFailure failure;
            if (cancelled) {
                failure.kind = mail::MailFailure::Kind::Cancelled;
                failure.reason = QStringLiteral("送信を中止しました。");
            } else {
                // A load failure keeps its reason and details; the failure's kind stays at its
                // default.
                failure.reason = service.failure().reason;
                failure.details = service.failure().details;
            }
            // The failure takes the shape the kind expects: a failed SendResult, or a report that
            // failed at the Connecting step.
            if (kind_ == Kind::Send) {
                deliver(mail::SendResult(failure));
            } else {
                mail::ConnectionReport report;
                report.failedStep = mail::Step::Connecting;
                report.failure = failure;
                deliver(report);
            }
            return;
        }
        if (kind_ == Kind::Send)
            deliver((*service)->send(account, mail_, limits_, progress_.get(), cancellation_));
        else
            deliver((*service)->testConnection(account, limits_, progress_.get(), cancellation_));
    });
}

void MailJob::cancel() {
    // Once signalled, the cancellation also reaches a send or test already running, since the
    // service is handed the same object.
    cancellation_.cancel();
    // Nothing runs yet (the password is still on its way): the answer is known now.
    if (!worker_.joinable()) start(mail::Account{});
}

MailJob::~MailJob() {
    cancellation_.cancel();
    // Cancelling first lets a running send end early, so the join waits only for it to wind down.
    if (worker_.joinable()) worker_.join();
}

}  // namespace korv
