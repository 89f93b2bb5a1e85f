#pragma once

// One send, or one connection test, on a thread of its own so that the windows stay alive.

#include "core/transfer_types.h"

#include <QObject>

#include <memory>

namespace korv {

class MailModule;

// Its signals arrive on the thread that made it. Destroying it cancels the work and waits for the
// thread, which takes a fraction of a second.
class MailJob : public QObject {
    Q_OBJECT
public:
    enum class Kind { Send, ConnectionTest };
    // `mail` is only used by a send.
    MailJob(MailModule& module, Kind kind, OutgoingMail mail, MailLimits limits);
    ~MailJob() override;

    // Starts the work with `account` as it is now; once only.
    void start(const MailAccount& account);

    // Ends the connection; the result then is a failure of kind Cancelled. A job cancelled before
    // it started reports that at once.
    void cancel();

signals:
    void stepReached(korv::TransferStep step);
    // After a send: success or the failure.
    void sent(const korv::TransferResult& result);
    // After a connection test: what it found.
    void tested(const korv::ConnectionReport& report);

private:
    struct Work;
    std::unique_ptr<Work> work_;
};

}  // namespace korv
