#pragma once

// One connection to an SMTP server on libcurl: greeting, STARTTLS or TLS, login, and either one
// mail or a NOOP, then QUIT. It runs on the calling thread; a Cancellation from any other
// thread, or the end of the time allowed, ends it within a few hundredths of a second, wherever
// it is, the goodbye included.

#include "base/result.h"
#include "mail/dialogue.h"
#include "mail/mail_service.h"
#include "mail/message.h"
#include "mail/server_address.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace korv::mail::detail {

struct SessionPlan {
    SmtpServer server;
    Security security = Security::Auto;
    QString login;  // empty: no login
    QString password;
    QList<QByteArray> pinnedKeys;  // SHA-256 of the keys trusted for this very server
    Limits limits;
    // The mail to send; without a message the session logs in, says NOOP and quits.
    QByteArray envelopeFrom;
    QByteArray envelopeTo;
    MessageStream* message = nullptr;
};

// What the session saw, for the reasons and the connection report.
struct SessionOutcome {
    int curlCode = 0;  // CURLE_OK: the server took the mail (or, without one, the NOOP)
    QString curlText;  // libcurl's own words when it failed

    enum class Stop { None, Cancelled, ConnectTimeout, TotalTimeout };
    Stop stop = Stop::None;  // why the module itself cut the connection
    std::optional<Step> lastStep;

    std::optional<Reply> greeting;
    QString lastCommand;             // verb of the last command before QUIT
    std::optional<Reply> lastReply;  // the server's answer to it
    QStringList loginMethods;        // offered in the last EHLO reply
    bool startTlsOffered = false;    // before encryption
    bool startTlsSent = false;
    bool startTlsRefused = false;
    bool loginSent = false;
    bool loginAccepted = false;
    bool messageSent = false;  // every byte of the message went out, and libcurl sent the final dot
    bool encrypted = false;                  // TLS was set up and the dialogue went on inside it
    QString tlsVersion;                      // "TLSv1.3"; only when encrypted
    std::optional<Certificate> certificate;  // the server's own, whenever TLS got as far as seeing it
    std::optional<Failure> messageFailure;   // the attachment could not be read to its end

    QString transcript;
};

SessionOutcome runSession(const SessionPlan& plan, Progress* progress, const Cancellation& cancellation);

}  // namespace korv::mail::detail
