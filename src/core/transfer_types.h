#pragma once

// What the windows need to know of a transfer and of a connection test, in the core's own terms.
// The mail module's own types stay inside the core: the windows never see them.

#include "base/result.h"
#include "settings/account_file.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace korv {

// The steps a send goes through, as the progress window names them.
enum class TransferStep { Connecting, Encrypting, LoggingIn, Sending, AwaitingReply };

// A server's certificate, as shown to the user before they decide to trust it.
struct ServerCertificate {
    QString host{};  // the server name and port it was presented for
    int port = 0;
    QString subject{};
    QString issuer{};
    QDateTime validFrom{};
    QDateTime validTo{};
    QByteArray publicKeySha256{};  // 32 bytes: what a trusted key holds
};

struct TransferFailure {
    enum class Kind {
        Other,                 // the reason says it all
        CertificateUntrusted,  // the certificate could not be verified: it may be trusted and the send made again
        CertificateChanged,    // a trusted server showed another key; `certificate` is the new one
        Cancelled,             // the user stopped it
    };
    Kind kind = Kind::Other;
    QString reason{};   // Japanese, complete, ready for a message box
    QString details{};  // what the server said in full, and the mail library's own words
    std::optional<ServerCertificate> certificate{};
    // Stopped after the server had the whole message: the mail may have arrived.
    bool mayHaveArrived = false;
};

using TransferResult = Result<void, TransferFailure>;

// What 接続テスト found.
struct ConnectionReport {
    QString greeting{};                        // the server's first reply, e.g. "220 mail.example.jp ESMTP"
    QString tlsVersion{};                      // e.g. "TLSv1.3"; empty when the connection was not encrypted
    QStringList loginMethods{};                // as the server offered them, e.g. {"PLAIN", "LOGIN"}
    bool loggedIn = false;                     // a login was given and the server accepted it
    std::optional<TransferStep> failedStep{};  // empty when every step succeeded
    std::optional<TransferFailure> failure{};
};

// The mail a transfer sends: the wallpaper to the device's address.
struct OutgoingMail {
    QString recipient{};
    QString subject{};
    QString body{};
    QString attachmentPath{};
};

// Where and as whom a mail goes: the account as stored, or as edited in the account window.
struct MailAccount {
    QString server{};
    QString sender{};
    QString login{};  // empty: no login
    QString password{};
    ConnectionSecurity security = ConnectionSecurity::Auto;
    QList<TrustedKey> trustedKeys{};
};

// How long a send may take, and what it trusts besides the system's certificates (tests). A limit
// of zero or less is taken as its default.
struct MailLimits {
    std::chrono::milliseconds connect{30'000};  // to reach the server and hear its greeting
    std::chrono::milliseconds total{120'000};   // the whole send, goodbye included
    QString extraCaFile{};                      // PEM trusted besides the system's store
};

}  // namespace korv
