#include "mail/server_address.h"

#include "mail/addresses.h"

#include "base/text.h"

#include <QUrl>

namespace korv::mail::detail {

namespace {

QString unreadable(const QString& text) {
    return QStringLiteral(
               "SMTPサーバーの指定「%1」を読み取れません "
               "(ホスト名、ホスト名:ポート番号、smtp://… または smtps://… の形で指定してください)")
        .arg(text);
}

bool isHostChar(QChar c) {
    return c.isLetterOrNumber() || c == u'-' || c == u'.' || c == u'_';
}

bool isIpv6Char(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F') || c == u':' || c == u'.';
}

}  // namespace

QByteArray SmtpServer::url() const {
    const QByteArray h = ipv6 ? '[' + host.toLatin1() + ']' : host.toLatin1();
    return (implicitTls ? "smtps://" : "smtp://") + h + ':' + QByteArray::number(port);
}

QString SmtpServer::display() const {
    const QString h = ipv6 ? u'[' + host + u']' : host;
    return (implicitTls ? QStringLiteral("smtps://") : QString()) + h + u':' + QString::number(port);
}

Result<SmtpServer> parseSmtpServer(const QString& text, Security security) {
    if (hasControlCharacter(text)) {
        return fail(QStringLiteral("SMTPサーバーの指定に改行や制御文字が含まれています"));
    }
    const QString given = trimSpaces(text);
    if (given.isEmpty()) {
        return fail(QStringLiteral("SMTPサーバーが設定されていません"));
    }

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
        return fail(QStringLiteral("SMTPサーバーの指定「%1」の形式には対応していません "
                                   "(smtp:// または smtps:// を使ってください)")
                        .arg(given));
    }
    if (scheme != Scheme::None && rest.endsWith(u'/')) rest.chop(1);

    if (scheme == Scheme::Smtps && (security == Security::StartTls || security == Security::None))
        return fail(QStringLiteral("SMTPサーバーの指定「%1」は最初から暗号化する (smtps) 指定ですが、"
                                   "接続の保護が「%2」になっています。どちらかに合わせてください")
                        .arg(given, securityName(security)));
    if (scheme == Scheme::Smtp && security == Security::Tls)
        return fail(QStringLiteral("SMTPサーバーの指定「%1」は暗号化せずに始める (smtp) 指定ですが、"
                                   "接続の保護が「%2」になっています。どちらかに合わせてください")
                        .arg(given, securityName(security)));

    QString host, port;
    bool portGiven = false;
    if (rest.startsWith(u'[')) {
        const qsizetype close = rest.indexOf(u']');
        if (close < 0) {
            return fail(unreadable(given));
        }
        host = rest.mid(1, close - 1);
        const QString after = rest.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(u':')) {
                return fail(unreadable(given));
            }
            port = after.mid(1);
            portGiven = true;
        }
        bool ok = host.contains(u':');
        for (QChar c : host) ok = ok && isIpv6Char(c);
        if (!ok) {
            return fail(QStringLiteral("SMTPサーバーの指定「%1」の IPv6 アドレスが正しくありません").arg(given));
        }
        server.ipv6 = true;
        server.host = host;
    } else {
        const qsizetype colons = rest.count(u':');
        if (colons > 1) {
            return fail(QStringLiteral("SMTPサーバーの指定「%1」を読み取れません "
                                       "(IPv6 アドレスは [ ] で囲んでください。例: [::1]:25)")
                            .arg(given));
        }
        const qsizetype colon = rest.indexOf(u':');
        host = colon < 0 ? rest : rest.left(colon);
        if (colon >= 0) {
            port = rest.mid(colon + 1);
            portGiven = true;
        }
        bool ok = !host.isEmpty();
        for (QChar c : host) ok = ok && isHostChar(c);
        if (!ok) {
            return fail(unreadable(given));
        }
        const QByteArray ascii = QUrl::toAce(host);
        if (ascii.isEmpty() || ascii.startsWith('.') || ascii.contains("..")) {
            return fail(QStringLiteral("SMTPサーバーの指定「%1」のホスト名が正しくありません").arg(given));
        }
        server.host = QString::fromLatin1(ascii);
    }

    if (portGiven) {
        bool digits = !port.isEmpty() && port.size() <= 5;
        for (QChar c : port) digits = digits && c >= u'0' && c <= u'9';
        const int number = digits ? port.toInt() : 0;
        if (number < 1 || number > 65535) {
            return fail(QStringLiteral("SMTPサーバーの指定「%1」のポート番号「%2」が正しくありません "
                                       "(1 から 65535 までの数字で指定してください)")
                            .arg(given, port));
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

QString securityName(Security security) {
    switch (security) {
        case Security::Auto:
            return QStringLiteral("自動");
        case Security::StartTls:
            return QStringLiteral("STARTTLS必須");
        case Security::Tls:
            return QStringLiteral("SSL/TLS");
        case Security::None:
            return QStringLiteral("なし");
    }
    return QString();
}

}  // namespace korv::mail::detail
