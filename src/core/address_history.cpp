/*
 * Keeps the address list in memory and in a file. load records the file's path and fills the list
 * from it; add and forget change the list and then rewrite that file through save. Until load has
 * run, file_ is empty and save writes nothing.
 */
#include "core/address_history.h"

#include "base/read_file.h"
#include "base/safe_write.h"
#include "base/text.h"

#include <QStringDecoder>

namespace korv {
namespace {

// Ten addresses of at most 254 characters each, and room to spare.
constexpr qint64 kLargestFile = 64 * 1024;

QString cleaned(const QString& address) {
    return withoutControlCharacters(address).trimmed();
}

}  // namespace

void AddressHistory::load(const QString& file) {
    file_ = file;
    addresses_.clear();
    const auto read = readWholeFile(file, kLargestFile);
    // A read that fails, or gives back nothing, leaves the history empty.
    if (!read || !*read) return;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(**read);
    if (utf8.hasError() || text.contains(QChar(0))) return;  // damaged: start afresh
    for (const QString& line : text.split(u'\n')) {
        const QString address = cleaned(line);
        // File order is kept, so eleven distinct lines give the first ten; blank lines and repeats
        // are skipped.
        if (!address.isEmpty() && !addresses_.contains(address) && addresses_.size() < kMaxAddresses)
            addresses_.append(address);
    }
}

void AddressHistory::add(const QString& address) {
    const QString kept = cleaned(address);
    if (kept.isEmpty()) return;
    addresses_.removeAll(kept);
    // Removing first means an address already third moves to the front instead of appearing twice.
    addresses_.prepend(kept);
    while (addresses_.size() > kMaxAddresses) addresses_.removeLast();
    save();
}

void AddressHistory::forget(const QString& address) {
    // The address is matched as given, without cleaning, and the file is rewritten only when
    // something was removed.
    if (addresses_.removeAll(address) > 0) save();
}

void AddressHistory::save() const {
    if (file_.isEmpty()) return;
    QByteArray bytes;
    // Each address ends in a newline; load drops the empty piece this leaves after the last one.
    for (const QString& address : addresses_) bytes += address.toUtf8() + '\n';
    (void)replaceFile(file_, bytes);
}

}  // namespace korv
