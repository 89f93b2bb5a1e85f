// The SMTP server setting as the user types it, with each choice of 接続の保護. Whatever is
// typed, the module either hands libcurl a URL it reads as one host and port, or refuses it with
// a reason for a person.
//
// Input: one byte (its low two bits the security choice, bit 2: the text is UTF-16), then the
// setting.

#include "fuzz_text.h"
#include "mail/reason_checks.h"
#include "mail/server_address.h"

#include <arpa/inet.h>

using namespace korv::mail;
using namespace korv::mail::detail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const QByteArrayView bytes(data, qsizetype(size));
    const auto security = Security(data[0] & 3);
    const QString typed = korv::fuzz::text(bytes.sliced(1), data[0] & 4);

    const korv::Result<SmtpServer> server = parseSmtpServer(typed, security);
    if (!server) {
        const QString wrong = korv::test::wrongWithReason(server.failure().reason, {typed});
        if (!wrong.isEmpty()) korv::fuzz::broken(qPrintable(wrong), server.failure().reason);
        return 0;
    }

    // One host, one port, nothing libcurl could read as more: no user, path, query or space.
    const SmtpServer& s = *server;
    if (s.port < 1 || s.port > 65535) korv::fuzz::broken("port", QString::number(s.port));
    if (s.host.isEmpty() || s.host.size() > 253) korv::fuzz::broken("host length", s.host);
    for (QChar c : s.host) {
        const bool allowed = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                             c == u'-' || c == u'.' || c == u'_' || (s.ipv6 && c == u':');
        if (!allowed) korv::fuzz::broken("host character", s.host);
    }
    if (s.ipv6) {
        in6_addr parsed{};
        if (::inet_pton(AF_INET6, s.host.toLatin1().constData(), &parsed) != 1) korv::fuzz::broken("IPv6", s.host);
    }
    if (security == Security::Tls && !s.implicitTls) korv::fuzz::broken("SSL/TLS without TLS", typed);
    if ((security == Security::StartTls || security == Security::None) && s.implicitTls)
        korv::fuzz::broken("TLS from the first byte against the choice", typed);

    // The URL read again names the very same server.
    const korv::Result<SmtpServer> again = parseSmtpServer(QString::fromLatin1(s.url()), security);
    if (!again || again->url() != s.url()) korv::fuzz::broken("URL read again", QString::fromLatin1(s.url()));
    return 0;
}
