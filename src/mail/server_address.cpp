#include "mail/server_address.h"

#include "mail/input_checks.h"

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

ParsedServer parseSmtpServer(const QString& text) {
    ParsedServer result;
    if (hasControlCharacter(text)) {
        result.error = QStringLiteral("SMTPサーバーの指定に改行や制御文字が含まれています");
        return result;
    }
    const QString given = trimSpaces(text);
    if (given.isEmpty()) {
        result.error = QStringLiteral("SMTPサーバーが設定されていません");
        return result;
    }

    QString rest = given;
    bool schemeGiven = false;
    SmtpServer& server = result.server;
    if (rest.startsWith(QStringLiteral("smtp://"), Qt::CaseInsensitive)) {
        rest = rest.mid(7);
        schemeGiven = true;
    } else if (rest.startsWith(QStringLiteral("smtps://"), Qt::CaseInsensitive)) {
        rest = rest.mid(8);
        schemeGiven = true;
        server.implicitTls = true;
    } else if (rest.contains(QStringLiteral("://"))) {
        result.error = QStringLiteral(
                           "SMTPサーバーの指定「%1」の形式には対応していません "
                           "(smtp:// または smtps:// を使ってください)")
                           .arg(given);
        return result;
    }
    if (schemeGiven && rest.endsWith(u'/')) rest.chop(1);

    QString host, port;
    bool portGiven = false;
    if (rest.startsWith(u'[')) {
        const qsizetype close = rest.indexOf(u']');
        if (close < 0) {
            result.error = unreadable(given);
            return result;
        }
        host = rest.mid(1, close - 1);
        const QString after = rest.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(u':')) {
                result.error = unreadable(given);
                return result;
            }
            port = after.mid(1);
            portGiven = true;
        }
        bool ok = host.contains(u':');
        for (QChar c : host) ok = ok && isIpv6Char(c);
        if (!ok) {
            result.error = QStringLiteral("SMTPサーバーの指定「%1」の IPv6 アドレスが正しくありません").arg(given);
            return result;
        }
        server.ipv6 = true;
        server.host = host;
    } else {
        const qsizetype colons = rest.count(u':');
        if (colons > 1) {
            result.error = QStringLiteral(
                               "SMTPサーバーの指定「%1」を読み取れません "
                               "(IPv6 アドレスは [ ] で囲んでください。例: [::1]:25)")
                               .arg(given);
            return result;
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
            result.error = unreadable(given);
            return result;
        }
        const QByteArray ascii = QUrl::toAce(host);
        if (ascii.isEmpty() || ascii.startsWith('.') || ascii.contains("..")) {
            result.error = QStringLiteral("SMTPサーバーの指定「%1」のホスト名が正しくありません").arg(given);
            return result;
        }
        server.host = QString::fromLatin1(ascii);
    }

    if (portGiven) {
        bool digits = !port.isEmpty() && port.size() <= 5;
        for (QChar c : port) digits = digits && c >= u'0' && c <= u'9';
        const int number = digits ? port.toInt() : 0;
        if (number < 1 || number > 65535) {
            result.error = QStringLiteral(
                               "SMTPサーバーの指定「%1」のポート番号「%2」が正しくありません "
                               "(1 から 65535 までの数字で指定してください)")
                               .arg(given, port);
            return result;
        }
        server.port = number;
        // Port 465 speaks TLS from the first byte; talking plain SMTP to it would only wait
        // for a greeting that never comes.
        if (!schemeGiven && number == kSmtpsPort) server.implicitTls = true;
    } else {
        server.port = server.implicitTls ? kSmtpsPort : kSmtpPort;
    }
    return result;
}

}  // namespace korv::mail::detail
