#pragma once

// The korvimag.ini format: six CP932 lines of a key padded to 15 characters, "=" and a value,
// each ended by CR LF. Older copies of the program read this file, so it stays byte for byte
// what it has always been. Only the format lives here; the core reads and writes the file.

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace korv {

// The three mail settings.
struct MailSettings {
    QString deviceAddress;  // the device's mail address: the recipient of the wallpaper
    QString senderAddress;  // the sender's mail address
    QString smtpServer;     // the SMTP server, as typed
    bool operator==(const MailSettings&) const = default;
};

// Whether the converter's own settings dialog is shown before converting. Only the settings file
// can make it greyed; a click never does.
enum class SettingsDialogChoice : std::int16_t { Unticked = 0, Ticked = 1, Greyed = 2 };

enum class WallpaperKind { Gif, Jpeg };

// The two choices of the main window that outlive a run.
struct StoredChoices {
    SettingsDialogChoice settingsDialog = SettingsDialogChoice::Unticked;
    WallpaperKind wallpaperKind = WallpaperKind::Gif;
    bool operator==(const StoredChoices&) const = default;
};

// Everything korvimag.ini holds.
struct SettingsFileValues {
    MailSettings mail;
    StoredChoices choices;
    bool operator==(const SettingsFileValues&) const = default;
};

// The six lines exactly as written. A control character inside a value (a pasted line end, a
// tab) is left out, so that a value can never spill into the lines after it.
QByteArray formatSettingsFile(const SettingsFileValues& values);

// Reads the lines the way the program always has, starting from `start` (the values in force
// before reading). Lines are taken by position; a short file keeps what it could read; a file
// version other than 0 changes nothing. A text value comes without control characters and outer
// blanks, so that writing what was read gives a file that reads back the same.
SettingsFileValues parseSettingsFile(const QByteArray& data, const SettingsFileValues& start);

// The leading number of a text, read leniently: blanks, tabs and line feeds are skipped wherever
// they stand; sign, digits, "." and an exponent with E or D; "&H" hex and "&O" octal. A text that
// does not begin with a number is 0. Overflow gives an infinity.
double lenientNumber(QStringView text);

// Rounds to the nearest integer, halves to the even neighbour; nothing when out of 16-bit range.
std::optional<std::int16_t> roundToInt16(double value);

// CP932 as the program has always written it: a character the code page cannot hold becomes "?"
// (ICU's own substitute would be the two bytes FC FC).
QByteArray encodeCp932(QStringView text);
QString decodeCp932(const QByteArray& bytes);

}  // namespace korv
