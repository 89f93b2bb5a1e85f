#pragma once

// Checks on the texts that go into the SMTP dialogue and the mail's headers. Anything that
// could end a command line or a header early (CR, LF, other control characters) is refused
// here, before a connection is made.

#include <QByteArray>
#include <QString>

namespace korv::mail::detail {

bool hasControlCharacter(const QString& text);

// Spaces (ASCII and full-width) around a setting are a slip of the keyboard, not part of it.
QString trimSpaces(const QString& text);

enum class AddressRole { Recipient, Sender };

struct CheckedAddress {
    QByteArray ascii;  // the address as written on the wire, its domain in ASCII (IDNA) form
    QString error;     // the reason it is refused, in Japanese; empty when the address is usable
};

// Accepts "local@domain" with a dot-atom local part of ASCII characters and a domain of
// letters, digits, "-", "." and "_" (international names are converted to their ASCII form).
CheckedAddress checkAddress(const QString& text, AddressRole role);

}  // namespace korv::mail::detail
