#pragma once

// The program's side of the mail module: it is loaded by its file name at the first send, and
// each send or connection test runs on a thread of its own so that the windows stay alive.

#include "automation/module.h"
#include "base/result.h"
#include "mail/mail_service.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace korv {

// Loads the mail module once, when first asked; safe from any thread.
class MailModule {
public:
    explicit MailModule(QString fileName = mail::kMailModuleFile) : fileName_(std::move(fileName)) {}
    // The module's service, or why the module could not be loaded (the reason names the file).
    Result<mail::MailService*> service();

private:
    QString fileName_;
    std::mutex mutex_;
    std::shared_ptr<automation::Module> module_;
    mail::MailService* service_ = nullptr;
};

// One send or one connection test, on a thread of its own from the moment it is started. Its
// signals arrive on the thread that made it. Destroying it cancels the work and waits for the
// thread, which takes a fraction of a second.
class MailJob : public QObject {
    Q_OBJECT
public:
    enum class Kind { Send, ConnectionTest };
    // `mail` is only used by a send.
    MailJob(MailModule& module, Kind kind, mail::Mail mail, mail::Limits limits);
    ~MailJob() override;

    // Starts the work with the account as it is now; once only.
    void start(const mail::Account& account);

    // Ends the connection; the result then is a MailFailure of kind Cancelled. A job cancelled
    // before it started reports that at once.
    void cancel();

signals:
    void stepReached(korv::mail::Step step);
    // After a send: success or the failure.
    void sent(const korv::mail::SendResult& result);
    // After a connection test: what it found.
    void tested(const korv::mail::ConnectionReport& report);

private:
    class Progress;
    void deliver(mail::SendResult result);
    void deliver(mail::ConnectionReport report);

    MailModule& module_;
    const Kind kind_;
    const mail::Mail mail_;
    const mail::Limits limits_;
    mail::Cancellation cancellation_;
    std::unique_ptr<Progress> progress_;
    std::thread worker_;
};

}  // namespace korv
