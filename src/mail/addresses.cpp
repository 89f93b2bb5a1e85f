#include "mail/addresses.h"

#include "base/text.h"

#include <QUrl>

#include <optional>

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

    // The reason names the first character that may not be there, whole even when it takes two
    // UTF-16 units (an emoji).
    const auto forbidden = [&](const QString& part, bool (*allowed)(QChar)) -> std::optional<Failure> {
        for (qsizetype i = 0; i < part.size(); ++i) {
            if (allowed(part[i])) continue;
            const bool pair = part[i].isHighSurrogate() && i + 1 < part.size() && part[i + 1].isLowSurrogate();
            ReasonFacts withCharacter = facts;
            withCharacter.character = part.mid(i, pair ? 2 : 1);
            return problemFailure(Problem::AddressForbiddenCharacter, withCharacter);
        }
        return std::nullopt;
    };
    if (auto refusal = forbidden(local, isLocalPartChar)) return *refusal;
    if (auto refusal = forbidden(domain, isHostChar)) return *refusal;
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
