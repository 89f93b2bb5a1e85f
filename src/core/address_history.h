#pragma once

// The device addresses a wallpaper was sent to, most recent first: a family has more than one
// device. Kept in a file of the program's own in the working folder, never in korvimag.ini.

#include <QString>
#include <QStringList>

namespace korv {

class AddressHistory {
public:
    static constexpr int kMaxAddresses = 10;

    // Reads the file: UTF-8, one address a line. A file that is missing, damaged (not UTF-8 text,
    // or far larger than ten addresses take) or unreadable is an empty history, never a failure.
    void load(const QString& file);

    const QStringList& addresses() const { return addresses_; }

    // `address` to the front (moved there when it is in already), the oldest going past ten, and
    // the file written. Control characters never go into it; an empty address is not kept.
    // The history is a convenience: a file that cannot be written leaves it for this run only.
    void add(const QString& address);
    // Forgets `address`, and writes the file.
    void forget(const QString& address);

private:
    void save() const;

    QString file_;
    QStringList addresses_;
};

}  // namespace korv
