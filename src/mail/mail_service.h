#pragma once

// The mail module as the program sees it: a shared library, loaded by its file name at the first
// transfer, that sends one mail with its attachment through an SMTP server, or tries a server
// without sending anything. libcurl lives inside the module; nothing of it shows here.

#include "base/result.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <optional>

namespace korv::mail {

inline const QString kMailModuleFile = QStringLiteral("korvimag-mail.so");
// The module exports `MailService* korvimag_mail_service()` with C linkage: one service that
// lives as long as the process and may be used from any thread.
inline constexpr char kMailServiceSymbol[] = "korvimag_mail_service";

// The two addresses are types of their own, so a sender can never be passed where the recipient
// belongs, or the other way round.
class RecipientAddress {
public:
    RecipientAddress() = default;
    explicit RecipientAddress(QString text) : text_(std::move(text)) {}
    const QString& text() const { return text_; }

private:
    QString text_;
};

class SenderAddress {
public:
    SenderAddress() = default;
    explicit SenderAddress(QString text) : text_(std::move(text)) {}
    const QString& text() const { return text_; }

private:
    QString text_;
};

// How the connection is protected. The account file stores these by name ("auto", "starttls", …)
// in a type of its own; the core maps one onto the other, so neither the numbers nor the order
// here mean anything outside the module.
enum class Security {
    Auto = 0,      // 自動: STARTTLS when the server offers it
    StartTls = 1,  // STARTTLS必須: refused when the server does not encrypt
    Tls = 2,       // SSL/TLS: TLS from the first byte (port 465 unless one is given)
    None = 3,      // なし: plain, even when STARTTLS is offered
};

// A server's public key that the user chose to trust although its certificate could not be
// verified: the SHA-256 of the key (SubjectPublicKeyInfo, DER), for one server name and port.
//
// With a pin for the server being connected to, that key alone decides, in place of the CA
// chain: the certificate's issuer, the names it holds and its dates are not looked at, since a
// self-signed certificate (the usual reason for a pin) rarely names the server the way the
// account does, and what the user accepted was the key. The pin is used only for the name and
// port it was made for (the name compared without regard to case, in the ASCII form the module
// reports), so it can never vouch for another server. A server that shows any other key, even
// one a trusted CA signed, is refused as CertificateChanged.
struct PinnedKey {
    QString host{};  // as the module reports it in Certificate::host
    int port = 0;
    QByteArray sha256{};  // 32 bytes
    bool operator==(const PinnedKey&) const = default;
};

// Where and as whom to send. How `server` and `security` combine: 自動 follows the text
// ("smtps://…" or a bare "host:465" is TLS from the first byte, anything else STARTTLS when the
// server offers it); the other choices decide alone, and a scheme that says the opposite of the
// choice is refused before connecting. A password goes only over an encrypted connection unless
// the security is None: with 自動 and a login, a server without STARTTLS is refused.
struct Account {
    QString server{};  // as typed: "host", "host:port", "smtp://host[:port]", "smtps://host[:port]"
    SenderAddress sender{};
    QString login{};  // empty: no login
    QString password{};
    Security security = Security::Auto;
    QList<PinnedKey> pinnedKeys{};
};

// What to send.
struct Mail {
    RecipientAddress recipient{};
    QString subject{};
    QString body{};
    QString attachmentPath{};  // a regular file of at most kMaxAttachmentBytes
};

inline constexpr qint64 kMaxAttachmentBytes = 10 * 1024 * 1024;

// A limit of zero or less is taken as its default.
struct Limits {
    std::chrono::milliseconds connect{30'000};  // to reach the server and hear its greeting
    std::chrono::milliseconds total{120'000};   // the whole send, QUIT included
    QString extraCaFile{};                      // PEM trusted besides the system's store (tests)
};

// The steps a send goes through, as the progress window names them.
enum class Step { Connecting, Encrypting, LoggingIn, Sending, AwaitingReply };

// Told of each step as it begins; called on the sending thread.
class Progress {
public:
    virtual ~Progress() = default;
    virtual void stepReached(Step step) = 0;
};

// Set from any thread to stop a send; the module ends the connection within a fraction of a
// second and reports Cancelled. Between the final dot and the server's answer to it, the server
// holds the whole mail and may deliver it whatever happens to the connection: a cancel then is
// still Cancelled, with mayHaveArrived set and a reason that says so. Once the server has
// accepted the mail, the send is over but for the goodbye: a cancel then only cuts QUIT short,
// and the mail is reported sent, as it was.
class Cancellation {
public:
    void cancel() { cancelled_.store(true); }
    bool cancelled() const { return cancelled_.load(); }

private:
    std::atomic<bool> cancelled_{false};
};

// A server's certificate, as shown to the user before they decide to trust it.
struct Certificate {
    QString host{};  // the server name and port it was presented for
    int port = 0;
    QString subject{};
    QString issuer{};
    QDateTime validFrom{};
    QDateTime validTo{};
    QByteArray publicKeySha256{};  // 32 bytes; what a PinnedKey holds
};

struct MailFailure {
    enum class Kind {
        Other,                 // the reason says it all
        CertificateUntrusted,  // verification failed; `certificate` may be pinned and the send retried
        CertificateChanged,    // a pinned server showed another key; `certificate` is the new one
        Cancelled,             // Cancellation::cancel() was called
    };
    Kind kind = Kind::Other;
    // Japanese, a few lines at most, ready for a message box; it ends with what the user can do.
    // For Cancelled it is the whole of what to show: "送信を中止しました。メールは送られていません。"
    // before the final dot, and after it "送信を中止しました。メールが届いたかどうかは分かりません。"
    // and what to do before sending again.
    QString reason{};
    QString details{};  // the whole of what the server said and the library's own words
    std::optional<Certificate> certificate{};
    // The whole message and its final dot had gone out, and no answer came from the server
    // before the connection ended (a cancel, the time limit, a broken connection): the server may
    // have taken the mail, and sending it again may deliver it twice.
    bool mayHaveArrived = false;
};

using SendResult = Result<void, MailFailure>;

// What 接続テスト found.
struct ConnectionReport {
    QString greeting{};                // the server's first reply, e.g. "220 mail.example.jp ESMTP"
    QString tlsVersion{};              // e.g. "TLSv1.3"; empty when the connection was not encrypted
    QStringList loginMethods{};        // as the server offered them, e.g. {"PLAIN", "LOGIN"}
    bool loggedIn = false;             // a login was given and the server accepted it
    std::optional<Step> failedStep{};  // empty when every step succeeded
    std::optional<MailFailure> failure{};
};

class MailService {
public:
    virtual ~MailService() = default;

    // Sends `mail` from account.sender. Everything that can be refused (the server text, the
    // addresses, the attachment) is refused before connecting. Success means the server
    // accepted the message (its reply to the final dot).
    virtual SendResult send(const Account& account, const Mail& mail, const Limits& limits, Progress* progress,
                            const Cancellation& cancellation) = 0;

    // Connects, greets, encrypts and logs in as the account says, sends no mail and quits.
    virtual ConnectionReport testConnection(const Account& account, const Limits& limits, Progress* progress,
                                            const Cancellation& cancellation) = 0;
};

using MailServiceFunction = MailService*();

}  // namespace korv::mail
