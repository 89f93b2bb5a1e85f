#include "mail/addresses.h"

#include "base/text.h"

#include <QUrl>

namespace korv::mail::detail {

namespace {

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
    if (hasControlCharacter(text)) return problemFailure(Problem::AddressHasControlCharacter, {.role = role});
    const QString address = trimSpaces(text);
    if (address.isEmpty()) return problemFailure(Problem::AddressMissing, {.role = role});
    const ReasonFacts facts{.role = role, .address = address};

    const qsizetype at = address.lastIndexOf(u'@');
    const QString local = at < 0 ? QString() : address.left(at);
    const QString domain = at < 0 ? QString() : address.mid(at + 1);
    if (local.isEmpty() || domain.isEmpty()) return problemFailure(Problem::AddressNotNameAtDomain, facts);

    for (QChar c : local) {
        if (!isLocalPartChar(c)) {
            ReasonFacts withCharacter = facts;
            withCharacter.character = c;
            return problemFailure(Problem::AddressForbiddenCharacter, withCharacter);
        }
    }
    for (QChar c : domain) {
        if (!isHostChar(c)) {
            ReasonFacts withCharacter = facts;
            withCharacter.character = c;
            return problemFailure(Problem::AddressForbiddenCharacter, withCharacter);
        }
    }
    // Counted as the envelope will write it: the local part is ASCII by now, the domain in its
    // ASCII form. Qt gives none for a label over 63 octets; the domain then counts as typed.
    const QByteArray asciiDomain = QUrl::toAce(domain);
    const qsizetype octets = local.size() + 1 + (asciiDomain.isEmpty() ? domain.size() : asciiDomain.size());
    if (octets > kMaxAddressOctets) return problemFailure(Problem::AddressTooLong, facts);
    if (local.size() > kMaxLocalPartOctets) return problemFailure(Problem::AddressLocalPartTooLong, facts);
    if (asciiDomain.isEmpty() || asciiDomain.startsWith('.') || asciiDomain.endsWith('.') || asciiDomain.contains(".."))
        return problemFailure(Problem::AddressDomainInvalid, facts);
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
