#include "settings/account_file.h"

#include "base/text.h"

#include <QList>

namespace korv {
namespace {

const char* const kSecurityNames[] = {"auto", "starttls", "tls", "none"};

QByteArray securityName(ConnectionSecurity security) {
    return kSecurityNames[static_cast<int>(security)];
}

// "host:port sha256//base64" (an IPv6 host keeps its colons: the port follows the last one).
bool parseTrustedKey(const QByteArray& text, TrustedKey& key) {
    const QList<QByteArray> parts = text.split(' ');
    if (parts.size() != 2 || !parts[1].startsWith("sha256//")) return false;
    const qsizetype colon = parts[0].lastIndexOf(':');
    // A server's name never holds a blank or a control character; one that does would be written
    // back as another name (the writer leaves them out), so the key is not taken at all.
    if (colon <= 0 || hasControlCharacter(QString::fromUtf8(parts[0]))) return false;
    bool ok = false;
    const int port = parts[0].mid(colon + 1).toInt(&ok);
    const auto decoded = QByteArray::fromBase64Encoding(parts[1].mid(8), QByteArray::AbortOnBase64DecodingErrors);
    if (!ok || port < 1 || port > 65535 || !decoded || decoded.decoded.size() != 32) return false;
    key = TrustedKey{QString::fromUtf8(parts[0].left(colon)), port, decoded.decoded};
    return true;
}

}  // namespace

QByteArray formatAccountFile(const AccountFileValues& values) {
    QByteArray out = "KorvimagAccount=1\n";
    out += "Login=" + withoutControlCharacters(values.login).toUtf8() + '\n';
    out += "Security=" + securityName(values.security) + '\n';
    for (const TrustedKey& key : values.trustedKeys)
        out += "TrustedKey=" + withoutControlCharacters(key.host).remove(u' ').toUtf8() + ':' +
               QByteArray::number(key.port) + " sha256//" + key.sha256.toBase64() + '\n';
    return out;
}

AccountFileValues parseAccountFile(const QByteArray& data) {
    AccountFileValues values;
    for (QByteArray line : data.split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        const qsizetype eq = line.indexOf('=');
        if (eq < 0) continue;
        const QByteArray key = line.left(eq);
        const QByteArray value = line.mid(eq + 1);
        if (key == "Login") {
            // As the writer writes it: a control character in a hand-edited file is left out.
            values.login = withoutControlCharacters(QString::fromUtf8(value));
        } else if (key == "Security") {
            for (int i = 0; i < 4; ++i)
                if (value == kSecurityNames[i]) values.security = static_cast<ConnectionSecurity>(i);
        } else if (key == "TrustedKey") {
            TrustedKey trusted;
            if (parseTrustedKey(value, trusted)) values.trustedKeys.append(trusted);
        }
    }
    return values;
}

}  // namespace korv
