#pragma once

// Checks on the addresses that go into the SMTP dialogue and the mail's headers. Anything that
// could end a command line or a header early (CR, LF, other control characters, "<", ">") is
// refused here, before a connection is made.

#include "base/result.h"
#include "mail/reason_texts.h"

#include <QByteArray>
#include <QString>

namespace korv::mail::detail {

// Spaces (ASCII and full-width) around a setting are a slip of the keyboard, not part of it.
QString trimSpaces(const QString& text);

// The address as written in the envelope: "local@domain", the domain in its ASCII (IDNA) form.
//
// The local part may hold the ASCII characters of RFC 5322's atext and dots anywhere: Japanese
// carriers handed out addresses such as "taro..yamada@docomo.ne.jp" and "abc.@ezweb.ne.jp" for
// years, their owners still use them, and the carriers' servers take them as they are.
//
// Lengths are SMTP's (RFC 5321 4.5.3.1): at most 64 octets before the "@" and 254 in all, as the
// envelope writes it (the path's 256 less its angle brackets), the domain counted in its ASCII
// form. A server may refuse anything longer, and libcurl gives up on it with no useful word.
inline constexpr qsizetype kMaxAddressOctets = 254;
inline constexpr qsizetype kMaxLocalPartOctets = 64;
Result<QByteArray> checkAddress(const QString& text, AddressRole role);

// The same address as a header must write it: a local part that is not a dot-atom goes in
// quotes ("taro..yamada"@docomo.ne.jp), which every reader takes for the very same mailbox,
// where the bare form is a syntax error that strict readers flag or mangle.
QByteArray headerAddress(const QByteArray& address);

}  // namespace korv::mail::detail
