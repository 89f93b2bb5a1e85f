#include "mail/addresses.h"

#include "base/text.h"

#include <QUrl>

namespace korv::mail::detail {

namespace {

QString roleName(AddressRole role) {
    return role == AddressRole::Recipient ? QStringLiteral("宛先") : QStringLiteral("送信元");
}

bool isSpace(QChar c) {
    return c == u' ' || c == QChar(0x3000);
}

// atext of RFC 5322.
bool isAtext(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           QByteArrayView("!#$%&'*+-/=?^_`{|}~").contains(c);
}

bool isLocalPartChar(QChar c) {
    return c.unicode() < 0x80 && (c == u'.' || isAtext(char(c.unicode())));
}

bool isHostChar(QChar c) {
    return c.isLetterOrNumber() || c == u'-' || c == u'.' || c == u'_';
}

bool isDotAtom(QByteArrayView local) {
    if (local.isEmpty() || local.startsWith('.') || local.endsWith('.') || local.contains("..")) return false;
    for (char c : local)
        if (c != '.' && !isAtext(c)) return false;
    return true;
}

}  // namespace

QString trimSpaces(const QString& text) {
    qsizetype begin = 0, end = text.size();
    while (begin < end && isSpace(text[begin])) ++begin;
    while (end > begin && isSpace(text[end - 1])) --end;
    return text.mid(begin, end - begin);
}

Result<QByteArray> checkAddress(const QString& text, AddressRole role) {
    const QString who = roleName(role);
    if (hasControlCharacter(text))
        return fail(QStringLiteral("%1のメールアドレスに改行や制御文字が含まれています").arg(who));
    const QString address = trimSpaces(text);
    if (address.isEmpty()) return fail(QStringLiteral("%1のメールアドレスが設定されていません").arg(who));

    const qsizetype at = address.lastIndexOf(u'@');
    const QString local = at < 0 ? QString() : address.left(at);
    const QString domain = at < 0 ? QString() : address.mid(at + 1);
    if (local.isEmpty() || domain.isEmpty())
        return fail(QStringLiteral("%1のメールアドレス「%2」が正しくありません (名前@ドメイン の形になっていません)")
                        .arg(who, address));

    for (QChar c : local) {
        if (!isLocalPartChar(c))
            return fail(QStringLiteral("%1のメールアドレス「%2」に使えない文字「%3」があります").arg(who, address, c));
    }
    for (QChar c : domain) {
        if (!isHostChar(c))
            return fail(QStringLiteral("%1のメールアドレス「%2」に使えない文字「%3」があります").arg(who, address, c));
    }
    const QByteArray asciiDomain = QUrl::toAce(domain);
    if (asciiDomain.isEmpty() || asciiDomain.startsWith('.') || asciiDomain.endsWith('.') || asciiDomain.contains(".."))
        return fail(QStringLiteral("%1のメールアドレス「%2」のドメイン名が正しくありません").arg(who, address));

    return local.toLatin1() + '@' + asciiDomain;
}

QByteArray headerAddress(const QByteArray& address) {
    const qsizetype at = address.lastIndexOf('@');
    const QByteArrayView local = QByteArrayView(address).first(at);
    if (isDotAtom(local)) return address;
    // The local part holds atext and dots only (checkAddress), so nothing in it needs a backslash.
    return '"' + local.toByteArray() + '"' + address.mid(at);
}

}  // namespace korv::mail::detail
