#include "mail/input_checks.h"

#include <QUrl>

namespace korv::mail::detail {

namespace {

QString roleName(AddressRole role) {
    return role == AddressRole::Recipient ? QStringLiteral("宛先") : QStringLiteral("送信元");
}

bool isSpace(QChar c) {
    return c == u' ' || c == QChar(0x3000);
}

// atext of RFC 5322 plus the dots of a dot-atom.
bool isLocalPartChar(QChar c) {
    if (c.unicode() >= 0x80) return false;
    if (c.isLetterOrNumber()) return true;
    return QStringView(u"!#$%&'*+-/=?^_`{|}~.").contains(c);
}

bool isHostChar(QChar c) {
    return c.isLetterOrNumber() || c == u'-' || c == u'.' || c == u'_';
}

}  // namespace

bool hasControlCharacter(const QString& text) {
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u <= 0x9F) || u == 0x2028 || u == 0x2029) return true;
    }
    return false;
}

QString trimSpaces(const QString& text) {
    qsizetype begin = 0, end = text.size();
    while (begin < end && isSpace(text[begin])) ++begin;
    while (end > begin && isSpace(text[end - 1])) --end;
    return text.mid(begin, end - begin);
}

CheckedAddress checkAddress(const QString& text, AddressRole role) {
    const QString who = roleName(role);
    if (hasControlCharacter(text))
        return {{}, QStringLiteral("%1のメールアドレスに改行や制御文字が含まれています").arg(who)};
    const QString address = trimSpaces(text);
    if (address.isEmpty()) return {{}, QStringLiteral("%1のメールアドレスが設定されていません").arg(who)};

    const qsizetype at = address.lastIndexOf(u'@');
    const QString local = at < 0 ? QString() : address.left(at);
    const QString domain = at < 0 ? QString() : address.mid(at + 1);
    if (local.isEmpty() || domain.isEmpty())
        return {{},
                QStringLiteral("%1のメールアドレス「%2」が正しくありません (名前@ドメイン の形になっていません)")
                    .arg(who, address)};

    for (QChar c : local) {
        if (!isLocalPartChar(c))
            return {
                {},
                QStringLiteral("%1のメールアドレス「%2」に使えない文字「%3」があります").arg(who, address, QString(c))};
    }
    if (local.startsWith(u'.') || local.endsWith(u'.') || local.contains(QStringLiteral("..")))
        return {{}, QStringLiteral("%1のメールアドレス「%2」の @ より前の部分が正しくありません").arg(who, address)};
    for (QChar c : domain) {
        if (!isHostChar(c))
            return {
                {},
                QStringLiteral("%1のメールアドレス「%2」に使えない文字「%3」があります").arg(who, address, QString(c))};
    }
    const QByteArray asciiDomain = QUrl::toAce(domain);
    if (asciiDomain.isEmpty() || asciiDomain.startsWith('.') || asciiDomain.endsWith('.') || asciiDomain.contains(".."))
        return {{}, QStringLiteral("%1のメールアドレス「%2」のドメイン名が正しくありません").arg(who, address)};

    return {local.toLatin1() + '@' + asciiDomain, {}};
}

}  // namespace korv::mail::detail
