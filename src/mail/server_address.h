#pragma once

// Reading the SMTP server setting: "host", "host:port", "smtp://host[:port]",
// "smtps://host[:port]", with IPv6 addresses in brackets, together with the account's choice
// of how the connection is protected.

#include "base/result.h"
#include "mail/mail_service.h"

#include <QByteArray>
#include <QString>

namespace korv::mail::detail {

inline constexpr int kSmtpPort = 25;    // what the program has always used for a bare host name
inline constexpr int kSmtpsPort = 465;  // submissions: TLS from the first byte (RFC 8314)

struct SmtpServer {
    QString host;  // host name in ASCII form, or an IP address (IPv6 without brackets)
    bool ipv6 = false;
    int port = 0;
    bool implicitTls = false;  // TLS from the first byte (smtps)

    QByteArray url() const;   // what libcurl is given, e.g. "smtp://[::1]:2525"
    QString display() const;  // how the reasons name it, e.g. "mail.example.jp:25"
};

// How the setting and the security choice combine:
//   自動 (Auto): the setting decides; "smtps://" or a bare "host:465" is TLS from the first byte,
//                anything else starts plain and uses STARTTLS when the server offers it.
//   SSL/TLS (Tls): TLS from the first byte, port 465 unless one is given.
//   STARTTLS必須 (StartTls) and なし (None): start plain, port 25 unless one is given.
// A scheme that says the opposite of the choice ("smtps://" with STARTTLS必須 or なし,
// "smtp://" with SSL/TLS) is refused rather than one of them silently ignored.
Result<SmtpServer> parseSmtpServer(const QString& text, Security security = Security::Auto);

}  // namespace korv::mail::detail
