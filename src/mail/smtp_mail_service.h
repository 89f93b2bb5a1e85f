#pragma once

// The mail module's MailService on libcurl. The module hands out one for the whole process
// (module_entry.cpp); the tests and benchmarks make their own.

#include "mail/mail_service.h"

namespace korv::mail::detail {

class SmtpMailService final : public MailService {
public:
    SmtpMailService();
    ~SmtpMailService() override;
    SmtpMailService(const SmtpMailService&) = delete;
    SmtpMailService& operator=(const SmtpMailService&) = delete;

    SendResult send(const Account& account, const Mail& mail, const Limits& limits, Progress* progress,
                    const Cancellation& cancellation) override;
    ConnectionReport testConnection(const Account& account, const Limits& limits, Progress* progress,
                                    const Cancellation& cancellation) override;

private:
    bool curlReady_ = false;
};

}  // namespace korv::mail::detail
