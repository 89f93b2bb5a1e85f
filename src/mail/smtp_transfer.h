#pragma once

// The SMTP dialogue itself, on libcurl: one connection, one message, one recipient.

#include <QByteArray>
#include <QString>

#include <chrono>

namespace korv::mail::detail {

struct TransferLimits {
    std::chrono::milliseconds connect{30'000};
    std::chrono::milliseconds total{120'000};
    QString extraCaFile;  // PEM file trusted besides the system's store; empty for none
};

// Process-wide limits in force (see testing.h for who changes them).
TransferLimits currentLimits();

struct TransferOutcome {
    int curlCode = 0;       // CURLE_OK when the server took the mail
    QString curlText;       // curl's own description of the failure
    QString lastCommand;    // verb of the last SMTP command sent ("MAIL", "RCPT", "DATA", ...)
    int lastReplyCode = 0;  // status of the server's last reply, 0 if it never said anything
    QString lastReply;      // that reply as text, e.g. "550 5.1.1 user unknown"
};

// The url comes from SmtpServer::url(); from and to are checked addresses.
TransferOutcome transfer(const QByteArray& url, const QByteArray& from, const QByteArray& to, const QByteArray& message,
                         const TransferLimits& limits);

}  // namespace korv::mail::detail
