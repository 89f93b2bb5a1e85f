#pragma once

// The account file: what the mail account needs beyond korvimag.ini, which must keep its six
// lines for older copies of the program. UTF-8 lines of "key=value":
//
//   KorvimagAccount=1
//   Login=taro@example.jp
//   Security=auto                      auto | starttls | tls | none
//   TrustedKey=mail.example.lan:587 sha256//hnHc…=   one line per server the user chose to trust
//
// The password is never in it. Only the format lives here; the core reads and writes the file.

#include <QByteArray>
#include <QList>
#include <QString>

namespace korv {

// How the connection to the SMTP server is protected.
enum class ConnectionSecurity {
    Auto,      // STARTTLS when the server offers it
    StartTls,  // STARTTLS or nothing
    Tls,       // TLS from the first byte
    None,      // plain
};

// A server's public key that the user chose to trust although its certificate could not be
// verified: the SHA-256 of the key, for one server name and port.
struct TrustedKey {
    QString host;
    int port = 0;
    QByteArray sha256;  // 32 bytes
    bool operator==(const TrustedKey&) const = default;
};

struct AccountFileValues {
    QString login;
    ConnectionSecurity security = ConnectionSecurity::Auto;
    QList<TrustedKey> trustedKeys;
    bool operator==(const AccountFileValues&) const = default;
};

QByteArray formatAccountFile(const AccountFileValues& values);
// Lines it does not know, and values it cannot read, are passed over: the rest still counts.
// What it reads is written back by formatAccountFile as it was read: a login comes without control
// characters, and a trusted key whose server name holds one is passed over.
AccountFileValues parseAccountFile(const QByteArray& data);

}  // namespace korv
