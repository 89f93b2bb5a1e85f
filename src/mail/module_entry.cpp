// The mail module's one export: the service the program loads it for.

#include "mail/smtp_mail_service.h"

extern "C" __attribute__((visibility("default"))) korv::mail::MailService* korvimag_mail_service() {
    // One service for the process, made on first use; it holds nothing that changes, so any
    // number of threads may send through it at once.
    static korv::mail::detail::SmtpMailService service;
    return &service;
}
