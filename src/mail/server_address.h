#pragma once

// Reading the SMTP server setting: "host", "host:port", "smtp://host[:port]",
// "smtps://host[:port]", with IPv6 addresses in brackets.

#include <QByteArray>
#include <QString>

namespace korv::mail::detail {

inline constexpr int kSmtpPort = 25;    // what the program has always used for a bare host name
inline constexpr int kSmtpsPort = 465;  // submissions: TLS from the first byte (RFC 8314)

struct SmtpServer {
    QString host;  // host name in ASCII form, or an IP address (IPv6 without brackets)
    bool ipv6 = false;
    int port = 0;
    bool implicitTls = false;

    QByteArray url() const;   // what libcurl is given, e.g. "smtp://[::1]:2525"
    QString display() const;  // how the reasons name it, e.g. "mail.example.jp:25"
};

struct ParsedServer {
    SmtpServer server;
    QString error;  // the reason the setting is refused, in Japanese; empty when usable
};

ParsedServer parseSmtpServer(const QString& text);

}  // namespace korv::mail::detail
