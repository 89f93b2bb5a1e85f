#pragma once

// A real SMTP server for tests: tests/support/smtp_server.py (aiosmtpd) on a free loopback
// port, run by Debian's python3, and what it received read back through Python's email
// package (tests/support/read_mail.py).
//
//   korv::test::SmtpTestServer server({.login = "taro", .password = "secret"});
//   ASSERT_TRUE(server.start()) << server.errorString();
//   account.server = server.address();  // then send through the mail module
//   QList<ReceivedMail> mails = server.mails();

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "support/child_process.h"

#include <memory>

namespace korv::test {

// One message as the server received it.
struct ReceivedMail {
    QString envelopeFrom;               // MAIL FROM
    QStringList envelopeTo;             // RCPT TO, the accepted ones
    QString login;                      // who logged in before sending; empty without a login
    QMap<QString, QString> headers;     // top-level headers, decoded ("Subject" -> "壁紙")
    QMap<QString, QString> rawHeaders;  // the same as sent ("Subject" -> "=?ISO-2022-JP?B?…")
    double dateEpoch = 0;               // the Date header in seconds since 1970; NaN if unreadable
    QString contentType;                // of the whole message, e.g. "multipart/mixed"
    QStringList defects;                // what the MIME parser found wrong; empty when well formed
    bool asciiOnly = false;             // every octet below 0x80
    int maxLineLength = 0;              // longest line in octets, CRLF not counted
    bool bareLineFeed = false;          // an LF without its CR somewhere

    QString bodyText;     // the text/plain part, decoded, line ends as "\n"
    QString bodyCharset;  // lower case, e.g. "iso-2022-jp"
    QString bodyTransferEncoding;

    struct Attachment {
        QString fileName;
        QString contentType;  // e.g. "image/gif"
        QString disposition;  // "attachment"
        QString transferEncoding;
        QByteArray data;  // decoded bytes
    };
    QList<Attachment> attachments;
};

struct SmtpTestServerOptions {
    QString host = QStringLiteral("127.0.0.1");  // or "::1"
    QStringList rejectRecipients{};              // answered with "550 5.1.1 user unknown"
    QString startTlsCert{}, startTlsKey{};       // PEM files: offer STARTTLS
    bool requireStartTls = false;
    QString implicitTlsCert{}, implicitTlsKey{};  // PEM files: TLS from the first byte
    bool silent = false;                          // accept connections, never answer
    // Offer AUTH and require it before mail; only this pair is accepted, anything else is
    // answered "535 5.7.8 Authentication credentials invalid". AUTH is offered only once the
    // connection is encrypted unless authOverPlain.
    QString login{}, password{};
    bool authOverPlain = false;
    QStringList authMechanisms{};  // offer only these ("PLAIN", "LOGIN"); both when empty
    bool refuseStartTls = false;   // offer STARTTLS (needs startTlsCert) and answer it with 454
    bool stallInData = false;      // answer DATA with 354, then read nothing more of the message
    bool stallAfterData = false;   // never answer the final dot, and keep nothing
    bool stallAfterQuit = false;   // take the mail, then never answer QUIT
    int refusalLines = 0;          // answer the final dot with a 554 refusal this many lines long
};

class SmtpTestServer {
public:
    using Options = SmtpTestServerOptions;

    explicit SmtpTestServer(Options options = {});
    ~SmtpTestServer();  // stops the server
    SmtpTestServer(const SmtpTestServer&) = delete;
    SmtpTestServer& operator=(const SmtpTestServer&) = delete;

    // Starts the server and waits until it listens. False, with errorString(), when it
    // could not (no python3-aiosmtpd, address not available, ...).
    bool start();
    void stop();
    QString errorString() const { return error_; }

    quint16 port() const { return port_; }
    // The server as an account names it: "127.0.0.1:PORT" or "[::1]:PORT".
    QString address() const;

    // Every message received so far, oldest first (parsing failures land in errorString()).
    QList<ReceivedMail> mails();
    // TCP connections accepted since start().
    int connectionCount() const;
    // Every command the server has read since start(), oldest first, as "VERB tls" or
    // "VERB plain" (whether the connection was encrypted when it came); never its arguments.
    QStringList commands() const;

private:
    Options options_;
    QTemporaryDir store_;
    std::unique_ptr<ChildProcess> process_;
    quint16 port_ = 0;
    QString error_;
};

// Debian's interpreter, which has python3-aiosmtpd (the first python3 on PATH may not).
QString debianPython();
// A file in tests/support/.
QString supportFile(const QString& name);

}  // namespace korv::test
