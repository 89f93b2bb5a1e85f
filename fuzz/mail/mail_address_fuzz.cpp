// An address as the user types it, the device's or their own. Whatever is typed, the module
// either gives an address that can go in the envelope and the headers as it is, or refuses it
// with a reason for a person.
//
// Input: one byte (bit 0: the sender rather than the recipient, bit 2: the text is UTF-16),
// then the address.

#include "fuzz_text.h"
#include "mail/addresses.h"
#include "mail/reason_checks.h"

using namespace korv::mail::detail;

namespace {

bool isAtext(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           QByteArrayView("!#$%&'*+-/=?^_`{|}~").contains(c);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const QByteArrayView bytes(data, qsizetype(size));
    const AddressRole role = data[0] & 1 ? AddressRole::Sender : AddressRole::Recipient;
    const QString typed = korv::fuzz::text(bytes.sliced(1), data[0] & 4);

    const korv::Result<QByteArray> address = checkAddress(typed, role);
    if (!address) {
        const QString wrong = korv::test::wrongWithReason(address.failure().reason, {typed});
        if (!wrong.isEmpty()) korv::fuzz::broken(qPrintable(wrong), address.failure().reason);
        return 0;
    }

    // Nothing that could end an SMTP command or a header, or make two addresses of one, and no
    // more than SMTP allows.
    const QByteArray& a = *address;
    const qsizetype at = a.lastIndexOf('@');
    if (at < 1 || at == a.size() - 1 || a.indexOf('@') != at)
        korv::fuzz::broken("not local@domain", QString::fromLatin1(a));
    if (a.size() > kMaxAddressOctets || at > kMaxLocalPartOctets)
        korv::fuzz::broken("too long", QString::fromLatin1(a));
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char c = a[i];
        const bool allowed = i < at ? (c == '.' || isAtext(c))
                                    : (i == at || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                       (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_');
        if (!allowed) korv::fuzz::broken("character", QString::fromLatin1(a));
    }

    // The header form is the same mailbox: the envelope's, or its local part quoted.
    const QByteArray header = headerAddress(a);
    if (header != a && header != '"' + a.first(at) + '"' + a.sliced(at))
        korv::fuzz::broken("header form", QString::fromLatin1(header));

    // What was given back is taken back unchanged.
    const korv::Result<QByteArray> again = checkAddress(QString::fromLatin1(a), role);
    if (!again || *again != a) korv::fuzz::broken("address read again", QString::fromLatin1(a));
    return 0;
}
