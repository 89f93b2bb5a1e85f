#pragma once

#include <QString>

namespace korv::mail {

// Sends one mail through an SMTP server and waits until the server has taken it or the
// attempt has failed.
//
// smtpServer: "host" (port 25), "host:port", "smtp://host[:port]" or "smtps://host[:port]"
// (TLS from the first byte, port 465 by default; a bare "host:465" is taken the same way).
// IPv6 addresses go in brackets: "[::1]:2525". STARTTLS is used whenever the server offers
// it, and every TLS connection checks the certificate and the host name against the
// system's trust store.
//
// The mail goes from `sender` to `recipient` (envelope and headers alike), carries
// `subject`, `body` as its text and the file at `attachmentPath` as its attachment.
//
// Returns "" when the server accepted the mail, otherwise the reason in Japanese, ready
// to be shown to the user; it names what failed and quotes curl's error text and the
// server's last reply. The arguments are only read. Safe to call from any thread; each
// call makes its own connection.
QString SendMail(const QString& smtpServer, const QString& recipient, const QString& sender, const QString& subject,
                 const QString& body, const QString& attachmentPath);

}  // namespace korv::mail
