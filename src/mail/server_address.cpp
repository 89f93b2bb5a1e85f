#include "mail/server_address.h"

#include "mail/addresses.h"
#include "mail/reason_texts.h"

#include "base/text.h"

#include <QUrl>

#include <arpa/inet.h>

namespace korv::mail::detail {

namespace {

// DNS's limit on a whole name (RFC 1035 2.3.4, without the root's dot).
constexpr qsizetype kMaxHostOctets = 253;

// Letters and digits of any script pass, so internationalized names reach toAce.
bool isHostChar(QChar c) {
    return c.isLetterOrNumber() || c == u'-' || c == u'.' || c == u'_';
}

bool isIpv6Char(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F') || c == u':' || c == u'.';
}

}  // namespace

QByteArray SmtpServer::url() const {
    // Brackets keep an IPv6 address's colons apart from the port's colon. toLatin1 suffices
    // because the host is ASCII after toAce or the IPv6 character check.
    const QByteArray h = ipv6 ? '[' + host.toLatin1() + ']' : host.toLatin1();
    return (implicitTls ? "smtps://" : "smtp://") + h + ':' + QByteArray::number(port);
}

QString SmtpServer::display() const {
    const QString h = ipv6 ? u'[' + host + u']' : host;
    // Only smtps shows a scheme. For example, a plain server shows mail.example.jp:587, and an
    // IPv6 one shows [::1]:2525.
    return (implicitTls ? QStringLiteral("smtps://") : QString()) + h + u':' + QString::number(port);
}

Result<SmtpServer> parseSmtpServer(const QString& text, Security security) {
    // Checked before trimming, and the facts stay empty so the reason does not quote the offending
    // text.
    if (hasControlCharacter(text)) return problemFailure(Problem::ServerHasControlCharacter, {});
    const QString given = trimSpaces(text);
    if (given.isEmpty()) return problemFailure(Problem::ServerMissing, {});
    const ReasonFacts facts{.server = given, .security = security};

    QString rest = given;
    enum class Scheme { None, Smtp, Smtps } scheme = Scheme::None;
    SmtpServer server;
    if (rest.startsWith(QStringLiteral("smtp://"), Qt::CaseInsensitive)) {
        rest = rest.mid(7);
        scheme = Scheme::Smtp;
    } else if (rest.startsWith(QStringLiteral("smtps://"), Qt::CaseInsensitive)) {
        rest = rest.mid(8);
        scheme = Scheme::Smtps;
    } else if (rest.contains(QStringLiteral("://"))) {
        return problemFailure(Problem::ServerSchemeUnknown, facts);
    }
    if (scheme != Scheme::None && rest.endsWith(u'/')) rest.chop(1);

    // An explicit scheme must agree with 接続の保護; under 自動 either scheme is accepted.
    if (scheme == Scheme::Smtps && (security == Security::StartTls || security == Security::None))
        return problemFailure(Problem::ServerSchemeWantsTls, facts);
    if (scheme == Scheme::Smtp && security == Security::Tls)
        return problemFailure(Problem::ServerSchemeWantsPlain, facts);

    QString host, port;
    bool portGiven = false;
    if (rest.startsWith(u'[')) {
        // The first ']' closes the address, and anything after it must be ":port".
        const qsizetype close = rest.indexOf(u']');
        if (close < 0) return problemFailure(Problem::ServerUnreadable, facts);
        host = rest.mid(1, close - 1);
        const QString after = rest.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(u':')) return problemFailure(Problem::ServerUnreadable, facts);
            port = after.mid(1);
            portGiven = true;
        }
        // Requires at least one colon and only hex digits, colons and dots before inet_pton sees
        // the text, so [localhost] fails here.
        bool ok = host.contains(u':');
        for (QChar c : host) ok = ok && isIpv6Char(c);
        in6_addr parsed{};
        if (!ok || ::inet_pton(AF_INET6, host.toLatin1().constData(), &parsed) != 1)
            return problemFailure(Problem::ServerIpv6Invalid, facts);
        server.ipv6 = true;
        server.host = host;
    } else {
        const qsizetype colons = rest.count(u':');
        // Two or more colons without brackets can only be an IPv6 address, such as ::1:25.
        if (colons > 1) return problemFailure(Problem::ServerIpv6NotBracketed, facts);
        const qsizetype colon = rest.indexOf(u':');
        host = colon < 0 ? rest : rest.left(colon);
        if (colon >= 0) {
            port = rest.mid(colon + 1);
            portGiven = true;
        }
        bool ok = !host.isEmpty();
        for (QChar c : host) ok = ok && isHostChar(c);
        if (!ok) return problemFailure(Problem::ServerUnreadable, facts);
        // Qt gives up on a label over 63 octets; a name that long would not do anyway.
        const QByteArray ascii = QUrl::toAce(host);
        // toAce returns empty when it fails. An empty result from a name over 253 characters
        // counts as too long, and any other empty result as invalid.
        if (ascii.size() > kMaxHostOctets || (ascii.isEmpty() && host.size() > kMaxHostOctets))
            return problemFailure(Problem::ServerHostTooLong, facts);
        // A leading dot or an empty label between two dots makes the name invalid.
        if (ascii.isEmpty() || ascii.startsWith('.') || ascii.contains(".."))
            return problemFailure(Problem::ServerHostInvalid, facts);
        // The host is stored in its ASCII form.
        server.host = QString::fromLatin1(ascii);
    }

    if (portGiven) {
        // Allowing at most five digits keeps toInt in range before the 1–65535 check. "0" and
        // "70000" fail, and "00025" gives 25.
        bool digits = !port.isEmpty() && port.size() <= 5;
        for (QChar c : port) digits = digits && c >= u'0' && c <= u'9';
        const int number = digits ? port.toInt() : 0;
        if (number < 1 || number > 65535) {
            ReasonFacts withPort = facts;
            withPort.port = port;
            return problemFailure(Problem::ServerPortInvalid, withPort);
        }
        server.port = number;
    }

    switch (security) {
        case Security::Tls:
            server.implicitTls = true;
            break;
        case Security::StartTls:
        case Security::None:
            server.implicitTls = false;
            break;
        case Security::Auto:
            // Port 465 speaks TLS from the first byte; talking plain SMTP to it would only wait
            // for a greeting that never comes.
            server.implicitTls = scheme == Scheme::Smtps || (scheme == Scheme::None && server.port == kSmtpsPort);
            break;
    }
    if (!portGiven) server.port = server.implicitTls ? kSmtpsPort : kSmtpPort;
    return server;
}

}  // namespace korv::mail::detail
