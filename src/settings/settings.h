#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <optional>

class QCheckBox;
class QRadioButton;

namespace korv {

// The three mail settings. They start empty; ReadSettings fills them, the main window's
// address box keeps MailAddress current, the account window changes the other two.
struct SettingsRecord {
    QString MailAddress;  // the device's address, the recipient of the wallpaper
    QString FromAddress;  // the sender's address
    QString SMTPAddress;  // the SMTP server
};

extern SettingsRecord Settings;

// The folder of every working file (settings, wallpapers, log), without a trailing separator.
// Empty when the program lies in the root folder, so "/korvimag.ini" still follows.
extern QString AppFolder;

// Whether a file can be created in folder now (tried, not guessed from permission bits).
bool FolderIsWritable(const QString& folder);

// The folder for the working files of a program that lies in programFolder: that folder without
// its trailing separator when the program can write there, as a copy run from its own folder or
// the build tree does (the root folder gives ""); otherwise, as for a program installed under
// /usr, the user's own data folder for the program, which is created then.
QString ChooseAppFolder(const QString& programFolder,
                        const std::function<bool(const QString&)>& canWrite = FolderIsWritable);

// AppFolder joined with a working file's name: AppFolder + "/" + name.
QString AppFile(const QString& name);

// The two choices that live in the main window's controls: Check1 (0 unticked, 1 ticked,
// 2 greyed) and the pair Option1(0) GIF / Option1(1) JPEG. The settings routines read and set
// these controls directly, so the main window hands them over once at start-up.
struct StoredChoiceControls {
    QCheckBox* check1 = nullptr;
    QRadioButton* option0 = nullptr;
    QRadioButton* option1 = nullptr;
};
void BindStoredChoices(const StoredChoiceControls& controls);

// True when path names a file that can be opened for reading right now. A trailing separator is
// cut off the caller's own variable first. Folders, missing files and unreadable files are false;
// nothing is ever reported.
bool FileExists(QString& path);

// Loads korvimag.ini, when it can be opened, into Settings and the bound controls.
void ReadSettings();

// Replaces korvimag.ini with the current Settings and control states. The file is written to a
// temporary file beside it and renamed into place, so a failure leaves the old file as it was.
// Returns false and sets *reason (the system's own words) when it cannot be written.
bool WriteSettings(QString* reason = nullptr);

// --- The pieces below are the file format itself, kept apart so they can be tested alone. ---

struct SettingsFileValues {
    SettingsRecord settings;
    std::int16_t check1 = 0;
    bool option0Selected = true;
};

// The six lines exactly as written: CP932 text, CR LF after every line.
QByteArray FormatSettingsFile(const SettingsFileValues& values);

// Reads the lines the way the program always has, starting from `start` (the values in force
// before reading). Lines are taken by position; a short file keeps what it could read.
SettingsFileValues ParseSettingsFile(const QByteArray& data, const SettingsFileValues& start);

// The leading number of a text, read leniently: blanks, tabs and line feeds are skipped
// wherever they stand; sign, digits, "." and an exponent with E or D; "&H" hex and "&O" octal.
// A text that does not begin with a number is 0. Overflow gives an infinity.
double LenientNumber(QStringView text);

// Rounds to the nearest integer, halves to the even neighbour; nothing when out of 16-bit range.
std::optional<std::int16_t> RoundToInt16(double value);

// CP932 as the program has always written it: a character the code page cannot hold becomes
// "?" (ICU's own substitute would be the two bytes FC FC).
QByteArray EncodeCp932(const QString& text);
QString DecodeCp932(const QByteArray& bytes);

// Leading and trailing U+0020 spaces removed; other blanks stay.
QString TrimSpaces(const QString& text);

}  // namespace korv
